/*
 * Supplies hint texts for six fixed dimensions of a word, such as its group, use or place. The
 * dimension table gives ids, labels and prompts. The field sets are built from it by position, so
 * the two tables must keep the same order. A lookup by word goes from the most specific source to
 * the most general: the word's catalogue entry, then its field's set, then one fixed household
 * set, so it has something to return even for an unknown word and field. Each table is a
 * function-local static built on first use, and callers get references into it rather than copies.
 */
#include "content/features.h"

#include "content/catalog_file.h"

#include <array>

namespace nomeva {

// The order of this table is part of its contract: getFieldFeatureSets pairs entry i with text i
// of each of its rows, so reordering the entries here would attach the texts there to the wrong
// ids.
const std::vector<SfaDimension>& getSfaDimensions()
{
    // Holds literals only, so the source table can be constexpr; the strings that callers see are
    // built once from it.
    struct Row {
        const char* id;
        const char* label;
        const char* icon;
        const char* stem;
    };
    // The lambda runs once, on the first call, and C++ makes that initialization thread-safe.
    // Later calls only return the finished table.
    static const std::vector<SfaDimension> table = [] {
        static constexpr Row rows[] = {
            {"gruppo", "A che gruppo appartiene?", "📦", "Prova a pensare alla categoria"},
            {"uso", "A cosa serve?", "🔧", "Prova a pensare a come si usa"},
            {"azione", "Cosa fa? Cosa ci fai?", "⚡", "Prova a pensare a un'azione"},
            {"proprietà", "Com'è fatto?", "🎨", "Prova a pensare all'aspetto"},
            {"luogo", "Dove si trova?", "📍", "Prova a pensare a un posto"},
            {"associazione", "A cosa ti fa pensare?", "💭", "Prova a pensare a qualcosa di collegato"},
        };
        std::vector<SfaDimension> out;
        // The prompt is the stem plus a shared ending, so a stem carries no final punctuation. For
        // "uso" it becomes: Prova a pensare a come si usa, poi premi "Mostra risposta".
        for (const auto& row : rows)
            out.push_back({row.id, row.label, row.icon, std::string(row.stem) + ", poi premi \"Mostra risposta\""});
        return out;
    }();
    return table;
}

Json toJson(const SfaDimension& dimension)
{
    return Json{{"id", dimension.id}, {"label", dimension.label}, {"icon", dimension.icon}, {"prompt", dimension.prompt}};
}

const Json& getFieldFeatureSets()
{
    struct Row {
        const char* field;
        // One text per dimension, in the order of getSfaDimensions: index 0 is "gruppo", index 5
        // is "associazione". A seventh text does not compile, but a row with fewer does and leaves
        // null pointers at its end.
        std::array<const char*, 6> texts;
    };
    static const Json sets = [] {
        static const Row rows[] = {
            {"cibo", {"È qualcosa che si mangia o si beve.", "Serve per nutrirsi o dissetarsi.", "Si mangia, si beve, si cucina.", "Può essere caldo, freddo, dolce, salato.", "Si trova in cucina, al supermercato, a tavola.", "Fa pensare ai pasti, alla fame, alla cucina."}},
            {"animali", {"È un essere vivente, un animale.", "Può essere un animale domestico o selvatico.", "Si muove, mangia, fa un verso.", "Ha un corpo, zampe o ali, un colore.", "Si trova in casa, in campagna, nel bosco, in acqua.", "Fa pensare alla natura, agli animali."}},
            {"casa", {"È una parte della casa o un elemento domestico.", "Serve per vivere, dormire, cucinare, lavarsi.", "Si apre, si chiude, si usa ogni giorno.", "È fatto di legno, metallo, vetro o plastica.", "Si trova in casa, in una stanza specifica.", "Fa pensare a casa, alla vita quotidiana."}},
            {"oggetti_domestici", {"È un oggetto che si usa in casa.", "Serve per cucinare, pulire, o la vita di tutti i giorni.", "Si prende, si usa, si mette a posto.", "Ha una forma, un materiale, una dimensione.", "Si trova in cucina, in bagno, in una stanza.", "Fa pensare alle faccende, alla routine."}},
            {"abbigliamento", {"È qualcosa che si indossa.", "Serve per coprirsi, proteggersi, vestirsi.", "Si indossa, si toglie, si lava.", "È di tessuto, ha un colore, una taglia.", "Si trova nell'armadio, nel cassetto, addosso.", "Fa pensare a vestirsi, al freddo, alle occasioni."}},
            {"cura_persona", {"È un oggetto per la cura del corpo o della salute.", "Serve per lavarsi, curarsi, stare meglio.", "Si usa, si applica, si prende.", "Può essere liquido, solido, piccolo.", "Si trova in bagno, in farmacia, nel mobiletto.", "Fa pensare all'igiene, alla salute, al benessere."}},
            {"servizi", {"È un luogo o un servizio del quartiere.", "Serve per comprare, curarsi, fare operazioni.", "Ci si va, si entra, si chiede.", "Ha un'insegna, un ingresso, degli orari.", "Si trova in città, nel quartiere, in una via.", "Fa pensare a uscire, a fare commissioni."}},
            {"relazioni", {"È una persona, qualcuno che conosci.", "Ha un ruolo nella famiglia, nel lavoro, nella vita.", "Parla, aiuta, lavora, sta vicino.", "Ha un aspetto, un'età, un modo di fare.", "Si trova a casa, al lavoro, nel quartiere.", "Fa pensare alla famiglia, all'aiuto, ai legami."}},
            {"trasporti", {"È un mezzo di trasporto o un elemento del traffico.", "Serve per spostarsi, viaggiare, regolare il traffico.", "Si guida, si prende, si aspetta.", "Ha ruote, un motore, dei colori.", "Si trova per strada, alla fermata, in garage.", "Fa pensare a viaggiare, muoversi, uscire."}},
            {"viaggio", {"È qualcosa legato al viaggio o allo spostamento.", "Serve per viaggiare, orientarsi, partire.", "Si usa quando si parte o si arriva.", "Ha una funzione pratica per il viaggio.", "Si trova in stazione, all'aeroporto, in viaggio.", "Fa pensare a partire, esplorare, muoversi."}},
            {"natura", {"È un elemento della natura.", "Fa parte del mondo naturale intorno a noi.", "Cresce, brilla, cade, soffia.", "Ha un colore, una forma, una temperatura.", "Si trova fuori, nel cielo, nel paesaggio.", "Fa pensare all'aria aperta, alle stagioni."}},
            {"arte", {"È un elemento artistico o architettonico.", "Serve per la bellezza, la cultura, la storia.", "Si guarda, si visita, si ammira.", "Ha una forma, uno stile, dei materiali.", "Si trova in città, nelle piazze, nei musei.", "Fa pensare alla storia, alla bellezza, all'Italia."}},
            {"lettura", {"È qualcosa che si legge o si scrive.", "Serve per comunicare, ricordare, informarsi.", "Si legge, si scrive, si spedisce.", "È fatto di carta o è sullo schermo.", "Si trova a casa, in ufficio, in edicola.", "Fa pensare a leggere, scrivere, comunicare."}},
            {"tecnologia", {"È un dispositivo tecnologico.", "Serve per comunicare, guardare, ascoltare.", "Si accende, si usa, si carica.", "Ha uno schermo, dei tasti, un cavo.", "Si trova a casa, in tasca, sulla scrivania.", "Fa pensare a comunicare, informarsi."}},
            {"ambienti", {"È una stanza o uno spazio della casa.", "Serve per una funzione specifica in casa.", "Ci si va, ci si sta, ci si vive.", "Ha pareti, una porta, dei mobili.", "Si trova dentro la casa.", "Fa pensare a vivere, stare in casa."}},
        };
        Json out = Json::object();
        // This call builds the dimension table if nothing has asked for it yet, so the ids are
        // there whichever function is called first.
        const auto& dimensions = getSfaDimensions();
        for (const auto& row : rows) {
            Json set = Json::object();
            // The bound is the number of dimensions, not the length of texts, so a new dimension
            // also needs a larger array and one more text in every row. In the "cibo" row, i = 1
            // stores "Serve per nutrirsi o dissetarsi." under "uso".
            for (std::size_t i = 0; i < dimensions.size(); ++i)
                set[dimensions[i].id] = row.texts[i];
            out[row.field] = std::move(set);
        }
        return out;
    }();
    return sets;
}

const Json& getWordFeatureSets()
{
    // The catalogue is loaded on the first call and kept for the life of the process, so later
    // edits to it show only after a restart.
    static const Json sets = detail::loadCatalogFile("catalog/word_features.json", Json::object());
    return sets;
}

const Json& getFeatureSet(std::string_view word, std::string_view field)
{
    const auto& words = getWordFeatureSets();
    // This is the one spelling that is mapped. Any other word must equal its catalogue key
    // exactly, accents and case included, or the lookup moves on to the field.
    const std::string key = word == "caffe" ? std::string("caffè") : std::string(word);
    // An entry that exists but is not an object counts as absent, so callers do not receive a bare
    // string or null from the word catalogue.
    if (const auto it = words.find(key); it != words.end() && it->is_object())
        return *it;
    const auto& fields = getFieldFeatureSets();
    if (const auto it = fields.find(std::string(field)); it != fields.end())
        return *it;
    // On a const object at() throws for a missing key, so this last resort relies on the
    // "oggetti_domestici" row above; renaming that row means changing this line too.
    return fields.at("oggetti_domestici");
}

} // namespace nomeva
