/*
 * Checks the Italian feature texts: the six dimensions, one table of sets per semantic field, one
 * per word, and the lookup that picks between them. Keys are compared as ordered lists, so both
 * tables must hold their entries in the order given by getSemanticFields, featureWords and
 * getSfaDimensions. The lookup tries the word, then the field, then the oggetti_domestici set, so
 * it gives a set even for input that neither table knows. The tests only read the tables and do
 * not depend on each other.
 */
#include "content/curriculum.h"
#include "content/features.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;

// The expected keys of the word table, in table order; a word added to that table has to be added
// here at the same place. Keys are lower case, keep their accents, as caffè does, and may contain
// blanks, as vigile del fuoco does.
const std::vector<std::string>& featureWords()
{
    static const std::vector<std::string> words{
        "casa", "coltello", "ombrello", "ascensore", "giardino", "vesuvio", "gondola", "foto", "password",
        "wifi", "dolore", "febbre", "tosse", "pressione", "infermiere", "dentista", "ottico", "parrucchiere",
        "fioraio", "pagamento", "appuntamento", "prenotazione", "visita", "ticket", "analisi", "coda",
        "prezzo", "resto", "vigile del fuoco", "famiglia", "pane", "acqua", "cane", "gatto", "telefono",
        "medicina", "scarpe", "porta", "macchina", "letto", "mela", "caffè", "latte", "olio", "uovo", "pasta",
        "forchetta", "cucchiaio", "piatto", "bottiglia", "bicchiere", "tazza", "sedia", "divano", "cucina",
        "bagno", "doccia", "spazzolino", "dentifricio", "asciugamano", "camicia", "pantaloni", "cappello",
        "treno", "autobus", "farmacia", "mercato", "bar", "medico", "figlia", "figlio", "moglie", "marito",
        "madre", "padre", "libro", "penna", "computer", "tablet", "messaggio", "cartello", "numero",
        "orologio", "specchio", "cuscino", "lampada", "finestra", "sole", "fiore", "albero", "luna",
        "montagna", "fiume", "pioggia", "neve", "vento", "mare", "nuvola", "arcobaleno", "lago", "bosco",
        "prato", "collina", "spiaggia", "isola", "valigia", "binario", "centro", "stazione", "zaino",
        "aeroporto", "porto", "molo", "albergo", "passaporto", "partenza", "arrivo", "pesce", "uccello",
        "cavallo", "gallina", "coniglio", "pecora", "mucca", "farfalla", "ape", "topo", "tartaruga",
        "cammello", "leone", "elefante", "rana", "delfino", "aquila", "quadro", "statua", "museo", "fontana",
        "chiesa", "torre", "castello", "teatro", "ponte", "piazza", "palazzo", "monumento", "bicicletta",
        "fermata", "taxi", "semaforo", "parcheggio", "metro", "nave", "aereo", "elicottero", "motorino",
        "furgone", "rotonda", "marciapiede", "incrocio", "strisce pedonali", "senso unico",
    };
    return words;
}

std::vector<std::string> dimensionIds()
{
    std::vector<std::string> ids;
    for (const auto& dimension : getSfaDimensions())
        ids.push_back(dimension.id);
    return ids;
}

// Keeps the order in which the Json object yields its members. Callers compare the result with
// lists that are not alphabetical, gruppo before azione for one, so they hold only if Json keeps
// insertion order and does not sort its keys.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(SfaDimensions, SixInOrderWithTheirPrompts)
{
    const auto& dimensions = getSfaDimensions();
    EXPECT_THAT(dimensionIds(), ElementsAre("gruppo", "uso", "azione", "proprietà", "luogo", "associazione"));
    // ASSERT guards the indexing below, which goes up to entry 5.
    ASSERT_EQ(dimensions.size(), 6u);
    EXPECT_EQ(dimensions[0].label, "A che gruppo appartiene?");
    EXPECT_EQ(dimensions[0].icon, "📦");
    EXPECT_EQ(dimensions[0].prompt, "Prova a pensare alla categoria, poi premi \"Mostra risposta\"");
    EXPECT_EQ(dimensions[3].label, "Com'è fatto?");
    EXPECT_EQ(dimensions[5].prompt, "Prova a pensare a qualcosa di collegato, poi premi \"Mostra risposta\"");
}

TEST(FeatureSets, FieldTableCoversEveryFieldWithSixTexts)
{
    const auto& sets = getFieldFeatureSets();
    // Names and order are compared in one step, so a field without a set, a set for an unknown
    // field and a swapped pair all fail.
    EXPECT_EQ(keysOf(sets), getSemanticFields());
    for (const auto& [field, set] : sets.items()) {
        EXPECT_EQ(keysOf(set), dimensionIds()) << field;
        for (const auto& [dimension, text] : set.items())
            EXPECT_FALSE(text.get<std::string>().empty()) << field << " " << dimension;
    }
    EXPECT_EQ(sets.at("cibo").at("proprietà"), "Può essere caldo, freddo, dolce, salato.");
    EXPECT_EQ(sets.at("ambienti").at("luogo"), "Si trova dentro la casa.");
}

TEST(FeatureSets, WordTableHasEveryListedWordWithSixTexts)
{
    const auto& sets = getWordFeatureSets();
    // EXPECT lets the test go on after a mismatch, so that the loop can name the missing word;
    // ASSERT in the loop then stops before at() is called for it.
    EXPECT_EQ(keysOf(sets), featureWords());
    for (const auto& word : featureWords()) {
        ASSERT_TRUE(sets.contains(word)) << word;
        const auto& set = sets.at(word);
        EXPECT_EQ(keysOf(set), dimensionIds()) << word;
        for (const auto& [dimension, text] : set.items()) {
            // Reading a value of another type as a string would end in an exception, so the type
            // is asserted first.
            ASSERT_TRUE(text.is_string()) << word << " " << dimension;
            EXPECT_FALSE(text.get<std::string>().empty()) << word << " " << dimension;
        }
    }
}

TEST(FeatureSets, WordSetsAreSpecificToTheWord)
{
    // A word set copied from a field set would teach nothing about the word itself.
    const auto& fields = getFieldFeatureSets();
    // Whole sets are compared, so a word may share single sentences with a field; only a set with
    // all its texts equal fails.
    for (const auto& [word, set] : getWordFeatureSets().items()) {
        for (const auto& [field, fieldSet] : fields.items())
            EXPECT_NE(set, fieldSet) << word << " repeats the set of " << field;
    }
}

TEST(FeatureSets, RowsGivenInFull)
{
    const auto& sets = getWordFeatureSets();
    // Full rows fix the exact wording, accents and apostrophes included, where the test over the
    // whole word table only asks for texts that are not empty.
    EXPECT_EQ(sets.at("casa"), Json::parse(R"({
        "gruppo": "È un edificio, un'abitazione.",
        "uso": "Serve per viverci, ripararsi, stare con la famiglia.",
        "azione": "Ci si abita, ci si torna, si arreda.",
        "proprietà": "Ha i muri, il tetto, le finestre, le stanze.",
        "luogo": "Si trova in città, in paese, in campagna.",
        "associazione": "Fa pensare alla famiglia, al focolare, al tornare a casa."
    })"));
    EXPECT_EQ(sets.at("caffè"), Json::parse(R"({
        "gruppo": "È una bevanda, un cibo.",
        "uso": "Si beve al mattino o dopo i pasti per svegliarsi.",
        "azione": "Si beve, si zucchera, si mescola.",
        "proprietà": "È nero, caldo, amaro, profumato.",
        "luogo": "Si fa in cucina, si compra al bar.",
        "associazione": "Fa pensare alla colazione, al bar, alla pausa."
    })"));
    EXPECT_EQ(sets.at("vigile del fuoco"), Json::parse(R"({
        "gruppo": "È una persona, chi spegne gli incendi e aiuta in emergenza.",
        "uso": "Spegne gli incendi e soccorre le persone.",
        "azione": "Spegne il fuoco, salva le persone, interviene nelle emergenze.",
        "proprietà": "È una persona in divisa, con casco ed elmetto.",
        "luogo": "Lavora alla caserma dei pompieri, interviene dove serve.",
        "associazione": "Fa pensare al fuoco, all'emergenza, ai pompieri."
    })"));
}

TEST(FeatureSets, LookupFallsBackFromWordToFieldToHousehold)
{
    const auto& words = getWordFeatureSets();
    const auto& fields = getFieldFeatureSets();
    struct Case {
        std::string word;
        std::string field;
        // Points into the tables bound above, so each row says which entry must be found without
        // repeating its six texts.
        const Json* expected;
    };
    // The word beats the field: caffe with arte still gives the caffè set. A missing accent is
    // forgiven but a capital is not, so Casa misses the word table and gets the set of the field
    // casa. With neither word nor field known, the oggetti_domestici set is used.
    const Case cases[] = {
        {"caffe", "cibo", &words.at("caffè")},
        {"caffe", "arte", &words.at("caffè")},
        {"caffè", "", &words.at("caffè")},
        {"casa", "casa", &words.at("casa")},
        {"vigile del fuoco", "relazioni", &words.at("vigile del fuoco")},
        {"Casa", "casa", &fields.at("casa")},
        {"carrozza", "viaggio", &fields.at("viaggio")},
        {"", "cura_persona", &fields.at("cura_persona")},
        {"carrozza", "sconosciuto", &fields.at("oggetti_domestici")},
        {"", "", &fields.at("oggetti_domestici")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getFeatureSet(c.word, c.field), *c.expected) << c.word << " / " << c.field;
    // The two casa sets must differ, or the Casa row above would pass whether the word or the
    // field was found.
    EXPECT_NE(words.at("casa"), fields.at("casa"));
}

} // namespace
} // namespace nomeva
