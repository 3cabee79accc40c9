/*
 * Holds the fixed curriculum tables (stages, modules, practice profiles, path messages) and the
 * lookups over them. Tables are function-local statics, built on first use and returned by
 * reference, so pointers and references into them stay valid while the program runs. They refer to
 * one another by plain strings: semantic fields link words to modules and stages, module ids link
 * profiles to modules, and exercise types link stages and profiles. Those strings are compared
 * exactly, so a rename must reach every table. Several lookups fall back to a particular row,
 * which makes row order part of the behaviour.
 */
#include "content/curriculum.h"

#include "common/text.h"
#include "content/text_case.h"

#include <algorithm>

namespace nomeva {

namespace {

// Rows hold type, id, label, description, semantic fields and preferred levels. Within a type, row
// order is the stage order callers see. Each type must be one of `kExerciseTypes`, because
// `getCurriculumStages` turns its position there into an index without testing for a miss.
// Repeated levels, as in {1, 1, 2}, are kept and exported as written.
const std::vector<CurriculumStage>& stageTable()
{
    static const std::vector<CurriculumStage> table{
    {"naming", "core-everyday", "Casa e tavola",
     "Parole essenziali per casa, cucina, tavola e routine di base.",
     {"cibo", "ambienti", "oggetti_domestici", "casa"}, {1, 1, 2}},
    {"naming", "living-world", "Mondo vicino e relazioni",
     "Animali, natura, arte, abbigliamento e oggetti familiari con più variabilità lessicale.",
     {"animali", "natura", "arte", "abbigliamento", "tecnologia", "relazioni"}, {1, 2, 2}},
    {"naming", "extended-contexts", "Servizi e spostamenti",
     "Trasporti, viaggio, lettura utile e parole meno immediate ma ancora funzionali.",
     {"trasporti", "viaggio", "cura_persona", "lettura", "servizi"}, {2, 2, 3}},
    {"comprehension", "clear-contrast", "Contrasti di casa e tavola",
     "Scelta tra stimoli molto distinti per consolidare riconoscimento e sicurezza nelle routine più vicine.",
     {"cibo", "animali", "ambienti", "oggetti_domestici"}, {1, 1, 2}},
    {"comprehension", "near-categories", "Categorie vicine",
     "Distrattori più competitivi dentro categorie simili o confinanti della quotidianità.",
     {"natura", "arte", "abbigliamento", "tecnologia", "casa", "relazioni"}, {1, 2, 2}},
    {"comprehension", "functional-variation", "Servizi e contesti utili",
     "Prompt più ricchi e alternative meno ovvie in spostamenti, cura e lettura utile.",
     {"trasporti", "viaggio", "cura_persona", "lettura", "servizi"}, {2, 2, 3}},
    {"reading", "written-core", "Lettura di casa",
     "Parole scritte ad alta familiarità con associazione immediata allo stimolo corretto.",
     {"cibo", "animali", "ambienti", "oggetti_domestici"}, {1, 1, 2}},
    {"reading", "written-context", "Contesto scritto",
     "Parole e frasi brevi con più interferenza visiva e semantica nella vita quotidiana.",
     {"natura", "arte", "abbigliamento", "tecnologia", "casa", "relazioni"}, {1, 2, 2}},
    {"reading", "functional-reading", "Lettura funzionale",
     "Frasi brevi, cartelli e lessico utile in servizi, spostamenti e messaggi.",
     {"trasporti", "viaggio", "cura_persona", "lettura", "servizi"}, {2, 2, 3}},
    {"functional", "basic-needs", "Tavola e bisogni immediati",
     "Richieste brevi e orientamento quotidiano per casa, tavola e bisogni immediati.",
     {"cibo", "ambienti", "casa", "oggetti_domestici"}, {1, 1, 2}},
    {"functional", "guided-routines", "Spesa, cura e servizi",
     "Frasi funzionali legate a negozio, farmacia, cura personale, famiglia, animali e quartiere.",
     {"cura_persona", "abbigliamento", "cibo", "servizi", "relazioni", "animali", "natura"}, {1, 2, 2}},
    {"functional", "extended-communication", "Mobilità e comunicazione utile",
     "Situazioni di viaggio, trasporti, tecnologia, lettura e luoghi d'arte con richieste più mirate.",
     {"tecnologia", "viaggio", "trasporti", "lettura", "arte"}, {2, 2, 3}},
    {"writing", "copy-core", "Copia e completamento",
     "Parole ad alta frequenza da copiare o completare con supporto visivo.",
     {"cibo", "ambienti", "oggetti_domestici", "casa"}, {1, 1, 2}},
    {"writing", "guided-writing", "Scrittura guidata",
     "Scrittura della parola a partire dallo stimolo visivo, con piccoli aiuti sui suoni iniziali.",
     {"natura", "animali", "abbigliamento", "relazioni", "tecnologia", "arte"}, {1, 2, 2}},
    {"writing", "functional-writing", "Scrittura funzionale",
     "Parole e brevi espressioni utili nella vita quotidiana con meno supporto.",
     {"trasporti", "viaggio", "servizi", "cura_persona", "lettura"}, {2, 2, 3}},
    {"sfa", "sfa-core", "Analisi semantica — base",
     "Parole quotidiane molto familiari, esplorate su sei aspetti del significato.",
     {"cibo", "ambienti", "oggetti_domestici", "casa"}, {1, 1, 2}},
    {"sfa", "sfa-extended", "Analisi semantica — ampliata",
     "Analisi su parole di contesti più vari con maggiore autonomia.",
     {"natura", "animali", "abbigliamento", "relazioni", "tecnologia"}, {1, 2, 2}},
    {"sfa", "sfa-functional", "Analisi semantica — quotidiana",
     "Analisi su parole di servizi, trasporti e contesti di vita attiva.",
     {"trasporti", "viaggio", "servizi", "cura_persona", "arte", "lettura"}, {2, 2, 3}},
    };
    return table;
}

} // namespace

// Ids follow the order of `kExerciseTypes`, but the two lists are separate: `isExerciseType` reads
// the array and `findExerciseTypeLabel` reads this table. A type added to just one of them would
// be valid without a label, or labelled but not valid.
const std::vector<ExerciseTypeInfo>& getExerciseTypes()
{
    static const std::vector<ExerciseTypeInfo> table{
        {"naming", "Denominazione"}, {"comprehension", "Comprensione"}, {"reading", "Lettura"},
        {"functional", "Routine Quotidiana"}, {"writing", "Scrittura"}, {"sfa", "Analisi Semantica"},
    };
    return table;
}

bool isExerciseType(std::string_view type)
{
    return std::find(kExerciseTypes.begin(), kExerciseTypes.end(), type) != kExerciseTypes.end();
}

std::optional<std::string> findExerciseTypeLabel(std::string_view type)
{
    for (const auto& entry : getExerciseTypes())
        if (entry.id == type)
            return entry.label;
    return std::nullopt;
}

// The stage, module and practice profile tables use these same keys. A field added here belongs to
// no module until a row of `getContentModules` lists it too.
const std::vector<std::string>& getSemanticFields()
{
    static const std::vector<std::string> fields{
        "cibo",     "animali",   "casa",    "oggetti_domestici", "abbigliamento", "cura_persona", "servizi", "relazioni",
        "trasporti", "viaggio",  "natura",  "arte",              "lettura",       "tecnologia",   "ambienti",
    };
    return fields;
}

std::string getLevelName(long long level)
{
    switch (level) {
    case 2:
        return "intermedio";
    case 3:
        return "avanzato";
    default:
        return "base";
    }
}

// Splits at underscores and raises the first character of each piece. For "cura_persona" the first
// underscore is at 4, so "cura" becomes "Cura", `start` moves to 5, and the last piece adds "
// Persona".
std::string formatFieldName(std::string_view field)
{
    if (field.empty())
        return "Area non definita";
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto end = field.find('_', start);
        const auto piece = field.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // `start` is 0 just for the first piece, so each underscore turns into one blank. Empty
        // pieces add no text but keep their blank: "a__b" gives "A", two blanks, then "B".
        if (start > 0)
            out.push_back(' ');
        if (!piece.empty()) {
            // The first code point may take several bytes; the rest of the piece is kept as written.
            std::size_t firstLength = 1;
            // UTF-8 continuation bytes have the top bits 10, which is what the mask tests. "è" is
            // the bytes C3 A8, so the length grows to 2 and the whole character reaches
            // `firstCharacterUpper`, not half of it.
            while (firstLength < piece.size() && (static_cast<unsigned char>(piece[firstLength]) & 0xC0) == 0x80)
                ++firstLength;
            out += firstCharacterUpper(piece.substr(0, firstLength));
            out.append(piece.substr(firstLength));
        }
        if (end == std::string_view::npos)
            break;
        // With a trailing underscore `start` equals the field's size. `substr` accepts that
        // position and gives an empty piece, and the next `find` reports no match, which ends the
        // loop.
        start = end + 1;
    }
    return out;
}

const std::vector<CurriculumStage>& getAllCurriculumStages()
{
    return stageTable();
}

// Groups the flat stage table by type once, on the first call, and afterwards just picks a group.
// The groups hold copies, so these stages are different objects from those of
// `getAllCurriculumStages`; compare them by id, not by address.
const std::vector<CurriculumStage>& getCurriculumStages(std::string_view type)
{
    static const auto byType = [] {
        // One group per exercise type, at the type's position in `kExerciseTypes`: "naming" is 0,
        // "sfa" is 5. The lookup below uses the same positions.
        std::vector<std::vector<CurriculumStage>> out(kExerciseTypes.size());
        for (const auto& stage : stageTable()) {
            const auto it = std::find(kExerciseTypes.begin(), kExerciseTypes.end(), stage.type);
            out[static_cast<std::size_t>(it - kExerciseTypes.begin())].push_back(stage);
        }
        return out;
    }();
    // A static empty list gives the reference something lasting to point to when the type is
    // unknown.
    static const std::vector<CurriculumStage> none;
    const auto it = std::find(kExerciseTypes.begin(), kExerciseTypes.end(), type);
    if (it == kExerciseTypes.end())
        return none;
    return byType[static_cast<std::size_t>(it - kExerciseTypes.begin())];
}

// Leaves out `type`. The "stages" table of the catalogue dump carries it as the object key, so a
// stage exported alone doesn't say which exercise it belongs to.
Json toJson(const CurriculumStage& stage)
{
    Json levels = Json::array();
    for (const int level : stage.preferredLevels)
        levels.push_back(level);
    return Json{{"id", stage.id},
                {"label", stage.label},
                {"description", stage.description},
                {"semanticFields", Json(stage.semanticFields)},
                {"preferredLevels", levels}};
}

// The first row is also the answer of `getContentModule` for an unknown id, so moving it changes
// that fallback. Each semantic field stands in exactly one row; if a field were listed twice,
// `findModuleForField` would take the earlier row while `getModuleCoverage` would count its words
// in both.
const std::vector<ContentModule>& getContentModules()
{
    static const std::vector<ContentModule> table{
    {"daily-essentials", "Casa, tavola e spesa vicina",
     "Pane, acqua, cucina, tavola e oggetti di casa per le routine quotidiane più tipiche del contesto italiano.",
     {"cibo", "ambienti", "oggetti_domestici", "casa"}},
    {"neighborhood-services", "Bar, mercato e servizi di quartiere",
     "Luoghi e parole utili per muoversi tra bar, farmacia, posta, mercato e piccoli servizi di prossimità.",
     {"servizi"}},
    {"family-relations", "Famiglia e relazioni vicine",
     "Persone di famiglia, vicinato e richieste brevi legate all'aiuto quotidiano e ai contatti essenziali.",
     {"relazioni"}},
    {"personal-care", "Cura personale e farmacia",
     "Igiene, abbigliamento, medicine, piccoli sintomi e bisogni pratici di cura nella vita di tutti i giorni.",
     {"abbigliamento", "cura_persona"}},
    {"mobility-contexts", "Quartiere, fermate e spostamenti",
     "Autobus, treno, orientamento e piccoli movimenti tra casa, servizi e centro abitato.",
     {"trasporti", "viaggio"}},
    {"world-orientation", "Mondo vicino e stagioni",
     "Animali, natura e elementi familiari dell'ambiente quotidiano per ampliare il lessico senza perdere concretezza.",
     {"animali", "natura"}},
    {"art-heritage", "Arte, piazze e patrimonio visivo",
     "Quadri, statue, musei, chiese, fontane e luoghi visivi che fanno parte del paesaggio culturale italiano.",
     {"arte"}},
    {"tools-symbols", "Lettura utile, messaggi e strumenti",
     "Parole scritte, oggetti per leggere e piccoli strumenti tecnologici della quotidianità italiana.",
     {"lettura", "tecnologia"}},
    };
    return table;
}

// The fallback hides a wrong id from the caller. Where the difference matters, ask
// `isContentModule` first.
const ContentModule& getContentModule(std::string_view id)
{
    for (const auto& module : getContentModules())
        if (module.id == id)
            return module;
    return getContentModules().front();
}

bool isContentModule(std::string_view id)
{
    const auto& modules = getContentModules();
    return std::any_of(modules.begin(), modules.end(), [&](const ContentModule& m) { return m.id == id; });
}

Json toJson(const ContentModule& module)
{
    return Json{{"id", module.id},
                {"label", module.label},
                {"description", module.description},
                {"semanticFields", Json(module.semanticFields)}};
}

// The pointer leads into the static module table: the caller doesn't own it and must test it for
// null.
const ContentModule* findModuleForField(std::string_view field)
{
    if (field.empty())
        return nullptr;
    for (const auto& module : getContentModules())
        if (listContains(module.semanticFields, field))
            return &module;
    return nullptr;
}

std::optional<std::string> getItemModuleId(const Json& item)
{
    // The item's own id is returned without checking that such a module exists. If it doesn't,
    // passing it on to `getContentModule` gives the first module, not the one that matches the
    // item's field.
    const auto own = jsonString(item, "moduleId");
    if (!own.empty())
        return own;
    if (const auto* module = findModuleForField(jsonString(item, "semantic_field")))
        return module->id;
    return std::nullopt;
}

// Goes through the whole word list once per module, so entries come out in module table order.
// Words with fields "cibo", "casa", "cibo" give one entry, daily-essentials, with `totalWords` 3
// and `fieldsCovered` ["cibo", "casa"]. Anything but an array gives an empty list.
Json getModuleCoverage(const Json& words)
{
    Json out = Json::array();
    if (!words.is_array())
        return out;
    for (const auto& module : getContentModules()) {
        long long total = 0;
        std::vector<std::string> covered;
        for (const auto& word : words) {
            const auto field = jsonString(word, "semantic_field");
            // A word whose field is empty or unknown matches no module and is counted nowhere, so
            // the totals can add up to less than the number of words.
            if (!listContains(module.semanticFields, field))
                continue;
            ++total;
            // Keeps each field once, in the order the words first bring it up, not in the module's
            // own order.
            if (!listContains(covered, field))
                covered.push_back(field);
        }
        if (total == 0)
            continue;
        Json entry = toJson(module);
        entry["totalWords"] = total;
        entry["fieldsCovered"] = Json(covered);
        out.push_back(std::move(entry));
    }
    return out;
}

// After the semantic fields come the preferred module ids, which must exist in
// `getContentModules`, and the default exercise type. `casa-bisogni` has to stay first:
// `getPracticeProfile` falls back to the first row, while `resolvePracticeProfileId` falls back to
// that id by name, and the two agree only in this order.
const std::vector<PracticeProfile>& getPracticeProfiles()
{
    static const std::vector<PracticeProfile> table{
    {"casa-bisogni", "Casa e bisogni di base",
     "Acqua, pane, bagno, chiavi, porta, cucina e richieste essenziali della routine domestica italiana.",
     {"cibo", "casa", "ambienti", "oggetti_domestici", "relazioni"}, {"daily-essentials", "family-relations"}, "naming"},
    {"spesa-servizi", "Spesa e servizi",
     "Panetteria, supermercato, farmacia, posta e piccole richieste di quartiere nella quotidianità italiana.",
     {"cibo", "cura_persona", "lettura", "oggetti_domestici", "servizi"}, {"daily-essentials", "neighborhood-services", "personal-care", "tools-symbols"}, "comprehension"},
    {"salute-cura", "Salute e cura personale",
     "Igiene, abbigliamento, medicine e richieste brevi legate alla cura di se nella vita di tutti i giorni.",
     {"cura_persona", "abbigliamento", "casa", "servizi"}, {"personal-care", "neighborhood-services", "daily-essentials"}, "naming"},
    {"mobilita-orientamento", "Mobilità e orientamento",
     "Autobus, fermata, stazione, centro, numeri utili e richieste brevi per muoversi nel territorio.",
     {"trasporti", "viaggio", "ambienti", "lettura", "servizi"}, {"mobility-contexts", "tools-symbols", "neighborhood-services"}, "naming"},
    {"lettura-funzionale", "Lettura funzionale italiana",
     "Cartelli, numeri, messaggi semplici, oggetti di lettura e piccoli supporti scritti utili nella quotidianità italiana.",
     {"lettura", "tecnologia", "casa", "servizi"}, {"tools-symbols", "neighborhood-services", "daily-essentials"}, "reading"},
    {"arte-patrimonio", "Arte e patrimonio visivo",
     "Quadri, statue, musei, chiese, fontane e richieste brevi legate al paesaggio culturale italiano.",
     {"arte", "lettura", "servizi", "ambienti"}, {"art-heritage", "tools-symbols", "neighborhood-services"}, "comprehension"},
    {"mondo-vicino", "Mondo vicino e natura",
     "Animali, paesaggi, tempo atmosferico e riferimenti naturali familiari per ampliare il lessico concreto senza perdere immediatezza visiva.",
     {"animali", "natura", "ambienti"}, {"world-orientation", "daily-essentials"}, "naming"},
    };
    return table;
}

const PracticeProfile& getPracticeProfile(std::string_view id)
{
    for (const auto& profile : getPracticeProfiles())
        if (profile.id == id)
            return profile;
    return getPracticeProfiles().front();
}

bool isPracticeProfileId(std::string_view id)
{
    const auto& profiles = getPracticeProfiles();
    return std::any_of(profiles.begin(), profiles.end(), [&](const PracticeProfile& p) { return p.id == id; });
}

namespace {

// Maps an exercise type to a profile. The two types with a profile of their own are tested before
// the general check, which would otherwise catch them as well; naming, functional, writing and sfa
// all end at `casa-bisogni`. Text that is no exercise type gives nothing, so the caller can go on
// to its own fallback.
std::optional<std::string> practiceProfileForType(std::string_view type)
{
    if (type == "comprehension")
        return std::string("spesa-servizi");
    if (type == "reading")
        return std::string("lettura-funzionale");
    if (isExerciseType(type))
        return std::string("casa-bisogni");
    return std::nullopt;
}

// Tries the accented spelling, then profile ids, then exercise types. The accented form needs its
// own case because the table id is written without the accent and ids are compared exactly.
std::optional<std::string> resolveText(std::string_view value)
{
    if (value == "mobilità-orientamento")
        return std::string("mobilita-orientamento");
    if (isPracticeProfileId(value))
        return std::string(value);
    return practiceProfileForType(value);
}

} // namespace

// Gives an id from the profile table for any input, including null, numbers and arrays. The text
// "reading" gives `lettura-funzionale`. A record with only `initialFocus` "reading" gives the
// same, but with an unknown `practiceProfile` beside it the result is `casa-bisogni`.
std::string resolvePracticeProfileId(const Json& value)
{
    if (value.is_string())
        return resolveText(value.get_ref<const std::string&>()).value_or("casa-bisogni");
    if (value.is_object()) {
        const auto chosen = jsonString(value, "practiceProfile");
        // A record names its profile first; a stale name still falls through to the fallback, not to initialFocus.
        if (!chosen.empty())
            return resolveText(chosen).value_or("casa-bisogni");
        // `initialFocus` is read as an exercise type only; a profile id placed there isn't
        // recognised and ends at the fallback.
        if (auto fromFocus = practiceProfileForType(jsonString(value, "initialFocus")))
            return *fromFocus;
    }
    return "casa-bisogni";
}

// Resolves to a profile first and then reads that profile's type, so an exercise type passed in
// doesn't always come back: "writing" resolves to `casa-bisogni`, whose default is "naming".
std::string getDefaultExerciseType(const Json& practiceProfile)
{
    const auto& profile = getPracticeProfile(resolvePracticeProfileId(practiceProfile));
    return profile.defaultExerciseType.empty() ? std::string("naming") : profile.defaultExerciseType;
}

Json toJson(const PracticeProfile& profile)
{
    return Json{{"id", profile.id},
                {"label", profile.label},
                {"description", profile.description},
                {"semanticFields", Json(profile.semanticFields)},
                {"preferredModules", Json(profile.preferredModules)},
                {"defaultExerciseType", profile.defaultExerciseType}};
}

bool isUserPath(std::string_view path)
{
    return std::find(kUserPaths.begin(), kUserPaths.end(), path) != kUserPaths.end();
}

// The path picks the row and the key picks the column. Rows are kept apart from `kUserPaths`, so a
// path added only there passes `isUserPath` but gets the `general` messages.
std::string getPathMessage(std::string_view userPath, std::string_view key)
{
    struct Row {
        std::string_view path;
        std::string_view pauseSuggested;
        std::string_view sessionComplete;
    };
    static constexpr std::array<Row, 4> rows{{
        {"word-retrieval", "Momento di pausa. Riprendi quando vuoi.",
         "Sessione completata. Ogni sessione è un passo avanti."},
        {"cognitive-fitness", "Una pausa fa bene. Riprendi quando vuoi.", "Allenamento completato."},
        {"reading-practice", "Pausa consigliata. Riprendi quando vuoi.",
         "Sessione completata. La lettura migliora con la pratica."},
        {"general", "Pausa consigliata. Riprendi quando vuoi.", "Sessione completata."},
    }};
    // Starts from the last row and replaces it when a path matches, so `general` must remain last
    // to serve as the fallback.
    const Row* row = &rows.back();
    for (const auto& candidate : rows)
        if (candidate.path == userPath)
            row = &candidate;
    return std::string(key == "sessionComplete" ? row->sessionComplete : row->pauseSuggested);
}

} // namespace nomeva
