/*
 * Pins the Italian wording shown to a caregiver and the conditions under which it appears. One
 * table drives the guide panel through exercise types, support bands and prompt modes; the other
 * tests cover the medication notes, the hints after an event, the panel beside a reading item and
 * the timed steps for reading along. The functions under test take their input as arguments and
 * return a value, so no fixture is needed and the order of calls does not matter.
 */
#include "engine/caregiver_panel.h"
#include "engine/item_prompts.h"

#include <gmock/gmock.h>

namespace nomeva {
namespace {

using ::testing::ElementsAre;

// The word is kept in lower case because the texts treat it differently: most quote it as it is,
// while the augmentative naming intro shows it as CANE.
const Json kPane = {{"id", 1}, {"word", "pane"}};
const Json kCane = {{"id", 2}, {"word", "cane"}};

struct PanelCase {
    const char* name;
    // Filled by position in the rows: exercise type, band, caregiver flag, augmentative flag,
    // prompt mode. The two flags are adjacent bools, so swapping them would still compile.
    CaregiverContext context;
    Json item;
    bool visible;
    const char* title;
    const char* intro;
    std::size_t steps;
    const char* firstStep;
    const char* transfer;
};

// The panel shows when the caregiver flag is set or when the band is elevato; the first row has
// neither and stays hidden.
TEST(CaregiverPanel, ContentByTypeBandProfileAndPromptMode)
{
    // The intro repeats the scenario's context, and the transfer advice quotes the text of the
    // correct option. With an empty option list there is nothing to quote, so the advice becomes a
    // general sentence.
    const Json scenario = {{"id", "s"},
                           {"context", "Hai sete."},
                           {"options", {{{"id", "a"}, {"text", "Vorrei dell'acqua."}, {"isCorrect", true}}}}};
    const Json noRight = {{"id", "s"}, {"context", "Hai sete."}, {"options", Json::array()}};
    const PanelCase cases[] = {
        {"standard user, band medio", {"naming", "medio", false, false, ""}, kPane, false, "", "", 0, "", ""},
        {"caregiver, naming, medio",
         {"naming", "medio", true, false, ""},
         kPane,
         true,
         "Guida caregiver: recupero della parola",
         "Mostra lo stimolo e lascia partire il recupero della parola \"pane\" senza anticiparla subito.",
         4,
         "Mostra l'immagine una volta.",
         "Dopo l'item, riprendi \"pane\" con l'oggetto reale o nello stesso contesto della giornata."},
        {"band elevato alone shows it",
         {"naming", "elevato", false, false, ""},
         kPane,
         true,
         "Guida caregiver: recupero della parola",
         nullptr,
         4,
         "Mostra lo stimolo e aspetta almeno 5 secondi.",
         nullptr},
        {"augmentative naming",
         {"naming", "lieve", true, true, ""},
         kCane,
         true,
         "Guida caregiver: denominazione molto guidata",
         "Mostra CANE e lascia indicare, scegliere o scrivere solo se utile.",
         3,
         "Mostra lo stimolo una volta.",
         nullptr},
        {"comprehension, definition prompt",
         {"comprehension", "medio", true, false, "definition"},
         kCane,
         true,
         "Guida caregiver: comprensione guidata",
         "Leggi la descrizione una volta e lascia tempo per confrontare le opzioni.",
         3,
         "Una consegna alla volta.",
         "Riprendi \"cane\" in un contesto reale della giornata o mostrandolo davvero quando possibile."},
        {"comprehension, sentence prompt, lieve",
         {"comprehension", "lieve", true, false, "sentence"},
         kCane,
         true,
         nullptr,
         "Usa la frase breve come contesto e non aggiungere altre spiegazioni subito.",
         3,
         "Lascia confrontare le opzioni in autonomia.",
         nullptr},
        {"functional",
         {"functional", "elevato", false, false, ""},
         scenario,
         true,
         "Guida caregiver: routine quotidiana",
         "Resta sul bisogno pratico dello scenario: Hai sete.",
         4,
         "Leggi lo scenario lentamente una sola volta.",
         "Dopo la scelta, prova a usare davvero la frase \"Vorrei dell'acqua.\" nel contesto reale."},
        {"functional without a correct option",
         {"functional", "medio", true, false, ""},
         noRight,
         true,
         nullptr,
         nullptr,
         3,
         nullptr,
         "Dopo la scelta, collega subito la risposta a un gesto o a un oggetto reale."},
        {"writing, lieve",
         {"writing", "lieve", true, false, ""},
         kPane,
         true,
         "Guida caregiver: scrittura guidata",
         "Mostra lo stimolo e lascia scrivere \"pane\" al ritmo dell'utente.",
         3,
         "Lascia scrivere in autonomia.",
         nullptr},
        {"sfa, an unknown band reads as medio",
         {"sfa", "??", true, false, ""},
         kPane,
         true,
         "Guida caregiver: analisi semantica",
         "L'analisi delle 6 dimensioni su \"pane\" attiva la rete semantica. Serve tempo e ritmo lento.",
         4,
         "Leggi la domanda della dimensione una volta.",
         "Dopo l'esercizio, prova a nominare \"pane\" in un contesto reale. La rete semantica è appena stata "
         "attivata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaregiverPanel panel = buildCaregiverPanel(c.context, c.item);
        EXPECT_EQ(panel.visible, c.visible);
        if (!c.visible) {
            // A hidden panel must equal a default one, so no title, step or note is left in it for
            // a caller to show by mistake.
            EXPECT_EQ(panel, CaregiverPanel{});
            // Also needed for the check of the first step: the hidden row has an empty string
            // there, not nullptr, and front() on an empty vector is undefined.
            continue;
        }
        // nullptr: not checked in that row.
        if (c.title) {
            EXPECT_EQ(panel.title, c.title);
        }
        if (c.intro) {
            EXPECT_EQ(panel.intro, c.intro);
        }
        EXPECT_EQ(panel.steps.size(), c.steps);
        if (c.firstStep) {
            EXPECT_EQ(panel.steps.front(), c.firstStep);
        }
        if (c.transfer) {
            EXPECT_EQ(panel.transfer, c.transfer);
        }
        // None of the items in the table carries medicationDisclaimer, so the line must stay empty
        // even where the panel is visible.
        EXPECT_EQ(panel.medicationLine, "");
    }
}

TEST(CaregiverPanel, MedicationLineNoteAndHints)
{
    Json medicine = kPane;
    // This flag on the item is what brings up the medication line; the word itself is still the
    // ordinary "pane".
    medicine["medicationDisclaimer"] = true;
    EXPECT_EQ(buildCaregiverPanel({"writing", "medio", true, false, ""}, medicine).medicationLine,
              "Nota farmaci: le parole sui farmaci servono come esercizio di linguaggio. L'assunzione reale segue solo "
              "la prescrizione medica. Se il contenuto crea confusione, salta l'elemento e passa al successivo.");
    EXPECT_EQ(medicationNote(kPane, false), "");
    // The second argument asks for the note even when the item has no flag, and either route must
    // give the same text. That text differs from the line inside the caregiver panel.
    EXPECT_EQ(medicationNote(kPane, true), medicationNote(medicine, false));
    EXPECT_EQ(medicationNote(medicine, false),
              "Questo esercizio usa parole legate ai farmaci solo come pratica linguistica. L'assunzione di farmaci "
              "segue sempre e solo la prescrizione del medico.");

    struct HintCase {
        const char* type;
        const char* event;
        std::optional<std::string> hint;
    };
    // A hint depends on type and event together: naming has one after a cue but none after an
    // error. A pair without a hint gives nullopt, not an empty string.
    const HintCase hints[] = {
        {"naming", "after-cue", "L'aiuto è arrivato. Ora aspetta senza aggiungere altro."},
        {"naming", "after-error", std::nullopt},
        {"comprehension", "after-error", "Non dire \"No\". Di: \"Guarda ancora le immagini con calma.\""},
        {"functional", "after-success", "Bene. Prova a usare davvero la frase scelta nella giornata."},
        {"functional", "after-cue", "L'aiuto è arrivato. Lascia scegliere la frase più utile."},
        {"writing", "after-cue", std::nullopt},
        {"sfa", "after-success", std::nullopt},
        {"reading", "after-success", std::nullopt},
    };
    for (const auto& h : hints)
        EXPECT_EQ(caregiverHint(h.type, h.event), h.hint) << h.type << " " << h.event;

    // These are the texts before an item is known, so they cannot quote a word or a scenario. The
    // sfa title is the general one here, although the panel built for an sfa item has its own.
    EXPECT_EQ(initialCaregiverPanel("functional").intro,
              "Leggi lo scenario una volta e resta sul bisogno pratico senza aggiungere troppe parole.");
    EXPECT_EQ(initialCaregiverPanel("sfa").title, "Guida caregiver");
}

TEST(AssistPanel, AssistedAndStandardItems)
{
    // The empty caregiverSteps list does not leave the panel without steps; three are still
    // expected. The label comes from the item's word, not from the text passed last.
    const Json item = {{"reading_mode", "assisted"}, {"word", "bevi acqua"}, {"caregiverSteps", Json::array()}};
    const AssistPanel assisted = buildAssistPanel(item, true, false, "medio", "Bevi acqua.");
    EXPECT_TRUE(assisted.visible);
    EXPECT_EQ(assisted.emoji, "💬");
    EXPECT_EQ(assisted.label, "bevi acqua");
    EXPECT_EQ(assisted.caregiverHint, "Leggi con calma e aspetta qualche secondo prima di aiutare.");
    EXPECT_EQ(assisted.steps.size(), 3u);
    EXPECT_EQ(assisted.generalizationHint, "Collega la frase a un piccolo gesto o oggetto reale.");

    // Visible through the elevato band alone. The later call with medio is visible through its
    // third argument, and the one with neither is hidden. The hint quotes the last argument, CANE,
    // and says "lo stimolo" when that is empty.
    const AssistPanel standard = buildAssistPanel(kCane, false, false, "elevato", "CANE");
    EXPECT_TRUE(standard.visible);
    EXPECT_EQ(standard.label, "Lettura accompagnata");
    EXPECT_EQ(standard.generalizationHint, "Dopo il task, riprendi \"CANE\" in una situazione reale della giornata.");
    EXPECT_EQ(buildAssistPanel(kCane, false, true, "medio", "").generalizationHint,
              "Dopo il task, riprendi lo stimolo in una situazione reale della giornata.");
    Json medicine = kCane;
    medicine["medicationDisclaimer"] = true;
    const AssistPanel hidden = buildAssistPanel(medicine, false, false, "medio", "CANE");
    EXPECT_FALSE(hidden.visible);
    EXPECT_EQ(hidden.medicationNote, "") << "the note shows only with its panel";
}

TEST(ReadAlong, StepsFollowTheFixedTimings)
{
    // The times fit 740 ms a word plus a closing 850 ms: the second word starts at 740 and the end
    // comes at 740 + 740 + 850 = 2330. Index -1 marks the end. Blank text has no words, so only
    // the closing step at 850 is left.
    EXPECT_THAT(readAlongSteps("Bevi acqua."),
                ElementsAre(ReadAlongStep{0, 0}, ReadAlongStep{740, 1}, ReadAlongStep{2330, -1}));
    EXPECT_THAT(readAlongSteps("  "), ElementsAre(ReadAlongStep{850, -1}));
    // Runs of spaces and tabs count as one separator and the outer ones give no empty words.
    // Markup is kept as plain characters of the word.
    EXPECT_THAT(splitReadingWords("  Il <b>bar</b>\t apre "), ElementsAre("Il", "<b>bar</b>", "apre"));
}

} // namespace
} // namespace nomeva
