/*
 * Holds two fixed tables, thematic tracks and territory preferences, and the rules that test
 * catalogue items against them. A session starts from a module and an exercise type, which resolve
 * to one narrowed track; items are then checked against its semantic fields and module. Territory
 * works separately: a stored value resolves to a known focus id, and that id decides whether an
 * item matches by tag or is boosted by word or module. Both tables are built on first use and not
 * changed afterwards, so references and pointers into them stay valid. Ids are compared exactly,
 * including case.
 */
#include "content/tracks.h"

#include "common/text.h"
#include "content/curriculum.h"
#include "content/text_case.h"

#include <algorithm>

namespace nomeva {

const std::vector<ThematicTrack>& getThematicTracks()
{
    // The fields can differ between types of one track. In "daily-essentials" naming takes four
    // fields, while comprehension leaves out "casa" and reading leaves out "ambienti". In the
    // other tracks the six types share the same fields.
    static const std::vector<ThematicTrack> table{
    {"daily-essentials-track", "daily-essentials", "Casa, tavola e bisogni immediati",
     {
         {"naming", "Nomi di casa e tavola", {"cibo", "casa", "ambienti", "oggetti_domestici"}},
         {"comprehension", "Riconoscimento di oggetti quotidiani", {"cibo", "ambienti", "oggetti_domestici"}},
         {"reading", "Lettura di parole domestiche", {"cibo", "casa", "oggetti_domestici"}},
         {"functional", "Richieste di base in casa", {"cibo", "casa", "ambienti"}},
         {"writing", "Scrittura di parole domestiche", {"cibo", "casa", "oggetti_domestici"}},
         {"sfa", "Caratteristiche di casa e tavola", {"cibo", "ambienti", "oggetti_domestici"}},
     }},
    {"services-track", "neighborhood-services", "Spesa, farmacia e servizi di quartiere",
     {
         {"naming", "Lessico dei servizi vicini", {"servizi"}},
         {"comprehension", "Riconoscere luoghi e strumenti di servizio", {"servizi"}},
         {"reading", "Lettura utile di quartiere", {"servizi"}},
         {"functional", "Frasi per bar, farmacia e sportello", {"servizi"}},
         {"writing", "Scrittura di parole di quartiere", {"servizi"}},
         {"sfa", "Caratteristiche di luoghi e strumenti di servizio", {"servizi"}},
     }},
    {"family-track", "family-relations", "Famiglia, aiuto e relazioni vicine",
     {
         {"naming", "Persone e relazioni vicine", {"relazioni"}},
         {"comprehension", "Comprensione di richieste familiari", {"relazioni"}},
         {"reading", "Lettura di messaggi e nomi utili", {"relazioni"}},
         {"functional", "Chiedere aiuto e contattare qualcuno", {"relazioni"}},
         {"writing", "Scrittura di nomi di persone vicine", {"relazioni"}},
         {"sfa", "Caratteristiche di persone e relazioni vicine", {"relazioni"}},
     }},
    {"care-track", "personal-care", "Cura personale e salute pratica",
     {
         {"naming", "Oggetti e parole di cura", {"cura_persona", "abbigliamento"}},
         {"comprehension", "Comprendere bisogni di cura", {"cura_persona", "abbigliamento"}},
         {"reading", "Lettura di parole sanitarie quotidiane", {"cura_persona", "abbigliamento"}},
         {"functional", "Frasi per farmacia e visita", {"cura_persona", "abbigliamento"}},
         {"writing", "Scrittura di parole per la cura personale", {"cura_persona", "abbigliamento"}},
         {"sfa", "Caratteristiche di oggetti per la cura personale", {"cura_persona", "abbigliamento"}},
     }},
    {"mobility-track", "mobility-contexts", "Fermate, treni e orientamento",
     {
         {"naming", "Lessico di spostamento", {"trasporti", "viaggio"}},
         {"comprehension", "Comprendere luoghi e mezzi", {"trasporti", "viaggio"}},
         {"reading", "Lettura di orari e spostamenti", {"trasporti", "viaggio"}},
         {"functional", "Domande per orientarsi", {"trasporti", "viaggio"}},
         {"writing", "Scrittura di parole per spostarsi", {"trasporti", "viaggio"}},
         {"sfa", "Caratteristiche di mezzi e luoghi di spostamento", {"trasporti", "viaggio"}},
     }},
    {"world-orientation-track", "world-orientation", "Animali, natura e mondo vicino",
     {
         {"naming", "Nomi di animali e natura", {"animali", "natura"}},
         {"comprehension", "Riconoscere animali e ambienti naturali", {"animali", "natura"}},
         {"reading", "Lettura di parole del mondo vicino", {"animali", "natura"}},
         {"functional", "Frasi su animali, tempo e ambiente", {"animali", "natura"}},
         {"writing", "Scrittura di parole di animali e natura", {"animali", "natura"}},
         {"sfa", "Caratteristiche di animali e natura", {"animali", "natura"}},
     }},
    {"reading-tools-track", "tools-symbols", "Lettura utile, messaggi e strumenti",
     {
         {"naming", "Oggetti di lettura e comunicazione", {"lettura", "tecnologia"}},
         {"comprehension", "Riconoscere messaggi e strumenti", {"lettura", "tecnologia"}},
         {"reading", "Lettura funzionale estesa", {"lettura", "tecnologia"}},
         {"functional", "Frasi per leggere, capire, chiamare", {"lettura", "tecnologia"}},
         {"writing", "Scrittura di parole di messaggi e strumenti", {"lettura", "tecnologia"}},
         {"sfa", "Caratteristiche di strumenti per leggere e comunicare", {"lettura", "tecnologia"}},
     }},
    {"art-heritage-track", "art-heritage", "Arte, piazze e patrimonio visivo",
     {
         {"naming", "Lessico visivo di arte e patrimonio", {"arte"}},
         {"comprehension", "Riconoscere luoghi e oggetti d'arte", {"arte"}},
         {"reading", "Lettura di parole culturali vicine", {"arte"}},
         {"functional", "Frasi per museo, piazza e orientamento culturale", {"arte"}},
         {"writing", "Scrittura di parole d'arte e patrimonio", {"arte"}},
         {"sfa", "Caratteristiche di luoghi e opere d'arte", {"arte"}},
     }},
    };
    return table;
}

const ThematicTrack* findThematicTrackForModule(std::string_view moduleId)
{
    // Returns the address of the table's own element, which is why the loop variable must stay a
    // reference.
    for (const auto& track : getThematicTracks())
        if (track.moduleId == moduleId)
            return &track;
    return nullptr;
}

std::optional<ResolvedThematicTrack> resolveTrackForModule(std::string_view moduleId, std::string_view type)
{
    const auto* track = findThematicTrackForModule(moduleId);
    if (track == nullptr)
        return std::nullopt;
    // For "mobility-contexts" and "reading" this gives pathId "mobility-track", label "Lettura di
    // orari e spostamenti" and the fields "trasporti" and "viaggio". The result is filled by
    // position and its first four members are all strings, so a swapped pair would still compile.
    // It holds copies, so changing it leaves the table alone.
    for (const auto& entry : track->exerciseTracks)
        if (entry.type == type)
            return ResolvedThematicTrack{track->id, track->moduleId, track->label, entry.label, entry.semanticFields};
    return std::nullopt;
}

bool belongsToTrack(const Json& item, const ResolvedThematicTrack& track)
{
    // The field alone is not enough, nor is the module. An item of field "casa" fails the
    // comprehension track of "daily-essentials" even when its module matches.
    if (!listContains(track.semanticFields, jsonString(item, "semantic_field")))
        return false;
    // The module may be absent, and an item without one belongs to no track.
    const auto module = getItemModuleId(item);
    return module && *module == track.moduleId;
}

Json toJson(const ThematicTrack& track)
{
    // The list becomes an object keyed by type, so each type may appear only once in a track. With
    // a duplicate, the later entry would win here while resolveTrackForModule would take the
    // first.
    Json exerciseTracks = Json::object();
    for (const auto& entry : track.exerciseTracks)
        exerciseTracks[entry.type] = Json{{"label", entry.label}, {"semanticFields", Json(entry.semanticFields)}};
    return Json{{"id", track.id},
                {"moduleId", track.moduleId},
                {"label", track.label},
                {"exerciseTracks", std::move(exerciseTracks)}};
}

// Here the id and label of the track go out as "pathId" and "pathLabel", because "label" is the
// label of the exercise type.
Json toJson(const ResolvedThematicTrack& track)
{
    return Json{{"pathId", track.pathId},
                {"moduleId", track.moduleId},
                {"pathLabel", track.pathLabel},
                {"label", track.label},
                {"semanticFields", Json(track.semanticFields)}};
}

const std::vector<TerritoryFocus>& getTerritoryFoci()
{
    // The "none" row must stay first, since getTerritoryFocus falls back to front(), and its lists
    // must stay empty, since that is what turns matching and boosting off. The three lists are
    // tags, boost words and boost modules, in that order. Boost words must be in lower case,
    // because isBoostedByTerritory lowers the item's word before comparing. Boost modules are
    // module ids such as "art-heritage", not track ids such as "art-heritage-track".
    static const std::vector<TerritoryFocus> table{
    {"none", "Nessuna preferenza", {},
     {}, {}},
    {"abruzzo", "Abruzzo", {"abruzzo"},
     {"trabocco", "castello", "borgo", "montagna", "chiesa"}, {"art-heritage", "mobility-contexts"}},
    {"basilicata", "Basilicata", {"basilicata"},
     {"sassi", "borgo", "vicolo", "chiesa", "museo"}, {"art-heritage", "tools-symbols"}},
    {"calabria", "Calabria", {"calabria"},
     {"bronzi", "statua", "mare", "spiaggia", "museo"}, {"art-heritage"}},
    {"campania", "Campania", {"campania"},
     {"vesuvio", "mare", "vicolo", "mosaico", "piazza", "chiesa"}, {"art-heritage", "mobility-contexts"}},
    {"emilia-romagna", "Emilia-Romagna", {"emilia-romagna"},
     {"portico", "torre", "piazza", "mercato", "galleria"}, {"art-heritage", "tools-symbols"}},
    {"friuli-venezia-giulia", "Friuli-Venezia Giulia", {"friuli-venezia-giulia"},
     {"castello", "ponte", "collina", "piazza", "museo"}, {"art-heritage", "mobility-contexts"}},
    {"lazio", "Lazio", {"lazio", "roma"},
     {"colosseo", "colonna", "cupola", "monumento", "fontana", "piazza"}, {"art-heritage", "mobility-contexts"}},
    {"liguria", "Liguria", {"liguria"},
     {"lanterna", "porto", "molo", "vicolo", "mare"}, {"art-heritage", "mobility-contexts"}},
    {"lombardia", "Lombardia", {"lombardia"},
     {"duomo", "galleria", "lago", "palazzo", "museo"}, {"art-heritage", "tools-symbols"}},
    {"marche", "Marche", {"marche"},
     {"teatro", "borgo", "collina", "mare", "piazza"}, {"art-heritage", "tools-symbols"}},
    {"molise", "Molise", {"molise"},
     {"borgo", "campanile", "montagna", "chiesa", "fontana"}, {"art-heritage", "daily-essentials"}},
    {"piemonte", "Piemonte", {"piemonte"},
     {"mole", "castello", "collina", "montagna", "galleria"}, {"art-heritage", "mobility-contexts"}},
    {"puglia", "Puglia", {"puglia"},
     {"trullo", "cattedrale", "mare", "spiaggia", "borgo"}, {"art-heritage", "daily-essentials"}},
    {"sardegna", "Sardegna", {"sardegna"},
     {"nuraghe", "mare", "spiaggia", "isola", "museo"}, {"art-heritage"}},
    {"sicilia", "Sicilia", {"sicilia"},
     {"teatro", "duomo", "mosaico", "mercato", "isola", "mare"}, {"art-heritage", "mobility-contexts"}},
    {"toscana", "Toscana", {"toscana", "pisa", "firenze"},
     {"torre", "duomo", "affresco", "collina", "borgo", "piazza"}, {"art-heritage", "tools-symbols"}},
    {"trentino-alto-adige", "Trentino-Alto Adige", {"trentino-alto-adige"},
     {"castello", "montagna", "neve", "lago", "bosco"}, {"art-heritage", "mobility-contexts"}},
    {"umbria", "Umbria", {"umbria"},
     {"basilica", "affresco", "borgo", "collina", "piazza"}, {"art-heritage", "tools-symbols"}},
    {"valle-d-aosta", "Valle d Aosta", {"valle-d-aosta"},
     {"castello", "montagna", "neve", "fontana"}, {"art-heritage", "mobility-contexts"}},
    {"veneto", "Veneto", {"veneto", "venezia"},
     {"gondola", "ponte", "isola", "galleria", "piazza"}, {"art-heritage", "mobility-contexts"}},
    };
    return table;
}

// An unknown id cannot be told apart from "none" by the result; use isTerritoryFocusId where that
// matters.
const TerritoryFocus& getTerritoryFocus(std::string_view id)
{
    for (const auto& focus : getTerritoryFoci())
        if (focus.id == id)
            return focus;
    return getTerritoryFoci().front();
}

// "none" is a table entry and so counts as a valid id, while an empty string does not.
bool isTerritoryFocusId(std::string_view id)
{
    const auto& foci = getTerritoryFoci();
    return std::any_of(foci.begin(), foci.end(), [&](const TerritoryFocus& f) { return f.id == id; });
}

std::string resolveTerritoryFocus(const Json& value)
{
    // The type is tested before get_ref, which throws on a value that is not a string. A string
    // with an unknown id is not an object either, so it drops through to "none".
    if (value.is_string() && isTerritoryFocusId(value.get_ref<const std::string&>()))
        return value.get<std::string>();
    // The record's value must pass the same check as a plain id: a territoryFocus of "lazio" is
    // returned, but "Lazio" gives "none" because it is the label and not the id.
    if (value.is_object()) {
        const auto chosen = jsonString(value, "territoryFocus");
        if (isTerritoryFocusId(chosen))
            return chosen;
    }
    return "none";
}

// For "none" and for unknown ids the list is empty, which matchesTerritoryFocus reads as no
// preference.
const std::vector<std::string>& getTerritoryTags(std::string_view focusId)
{
    return getTerritoryFocus(focusId).territoryTags;
}

bool matchesTerritoryFocus(const Json& item, std::string_view focusId)
{
    // A focus can accept more than its own region: with "lazio", an item tagged "roma" matches as
    // well as one tagged "lazio".
    const auto& wanted = getTerritoryTags(focusId);
    const auto tags = item.is_object() ? item.find("territory_tags") : item.end();
    // With no wanted tags the answer is false, so "none" matches nothing rather than everything.
    // The checks on the item come before tags is dereferenced.
    if (wanted.empty() || !item.is_object() || tags == item.end() || !tags->is_array())
        return false;
    // One shared tag is enough. Entries that are not strings are skipped, because get would throw
    // on them.
    return std::any_of(tags->begin(), tags->end(),
                       [&](const Json& tag) { return tag.is_string() && listContains(wanted, tag.get<std::string>()); });
}

bool isBoostedByTerritory(const Json& item, std::string_view focusId)
{
    const auto& focus = getTerritoryFocus(focusId);
    // Without boost lists no item can qualify, so "none" returns before the word and module of the
    // item are looked up.
    if (focus.boostWords.empty() && focus.boostModules.empty())
        return false;
    // The lemma stands in only for an empty word. With focus "toscana", an item with word "torri"
    // and lemma "torre" gets no boost from its word, because the lemma is not tried once a word is
    // present.
    auto word = jsonString(item, "word");
    if (word.empty())
        word = jsonString(item, "lemma");
    // Lowering lets "Vesuvio" match the boost word "vesuvio" of "campania". Accents are kept,
    // unlike in normalizeAnswer, so a boost word with an accent must be written with it.
    if (!word.empty() && listContains(focus.boostWords, toLowerText(word)))
        return true;
    // The module is a second, much broader way in. Every focus except "none" lists "art-heritage",
    // so an item of that module is boosted under any region, whatever its word.
    const auto module = getItemModuleId(item);
    return module && listContains(focus.boostModules, *module);
}

// Empty lists are written as empty arrays, so "none" has the same five members as a region.
Json toJson(const TerritoryFocus& focus)
{
    return Json{{"id", focus.id},
                {"label", focus.label},
                {"territoryTags", Json(focus.territoryTags)},
                {"boostWords", Json(focus.boostWords)},
                {"boostModules", Json(focus.boostModules)}};
}

} // namespace nomeva
