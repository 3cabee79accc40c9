/*
 * Builds the texts that tell a caregiver how to help with an exercise. The main panel takes its
 * title and steps from a table by exercise type and support band, then adds an intro and a
 * transfer tip made from the current item. Reading items have a separate builder, which uses the
 * item's own texts when it is an assisted one. Short hints for single events come from another
 * table. The functions keep no state; they only read their arguments and the constant tables.
 */
#include "engine/caregiver_panel.h"

#include "content/scenarios.h"
#include "content/text_case.h"

namespace nomeva {

namespace {

using Steps = std::vector<std::string>;

// Steps by band: elevato, lieve, medio (the fallback).
struct BandSteps {
    // The order of these fields matters: the table fills them by position, with the lists for
    // "elevato" first, then "lieve", then medium.
    Steps high;
    Steps low;
    Steps medium;

    // Returns a reference into the table, not a copy. An empty or unknown band gets the medium
    // steps.
    const Steps& of(std::string_view band) const { return band == "elevato" ? high : band == "lieve" ? low : medium; }
};

// The exercise type is the lookup key. The intro here is for the panel before an item is known;
// buildCaregiverPanel() writes its own.
struct TypeGuide {
    const char* type;
    const char* initialIntro;
    const char* title;
    BandSteps steps;
};

// Table order is the canonical type order; reading has its own assist panel, so no entry.
const std::vector<TypeGuide>& guides()
{
    // Built once on first use and never changed, so the references handed out by guideOf() stay
    // valid. A new type needs a row here and also a branch in buildCaregiverPanel(), whose last
    // branch speaks of the six semantic dimensions.
    static const std::vector<TypeGuide> table = {
        {"naming", "Mostra lo stimolo, aspetta qualche secondo e aiuta un passo per volta.",
         "Guida caregiver: recupero della parola",
         {{"Mostra lo stimolo e aspetta almeno 5 secondi.",
           "Non anticipare la parola: lascia che emerga anche solo la prima sillaba.",
           "Offri UN solo indizio semantico se non parte nulla.",
           "Rinforza subito qualsiasi produzione, anche parziale o gestuale."},
          {"Mostra lo stimolo e lascia partire il recupero.", "Intervieni solo se il blocco supera 8-10 secondi.",
           "Rinforza il recupero autonomo senza aggiungere correzioni."},
          {"Mostra l'immagine una volta.", "Aspetta 5-7 secondi prima di offrire il primo indizio.",
           "Un solo aiuto per volta, nell'ordine: contesto, poi suono iniziale.",
           "Rinforza ogni produzione utile, anche se imprecisa."}}},
        {"comprehension", "Leggi o fai ascoltare una volta, poi lascia tempo per scegliere.",
         "Guida caregiver: comprensione guidata",
         {{"Una consegna alla volta. Non aggiungere spiegazioni.",
           "I distrattori simili sono intenzionali: non indicare la risposta giusta.",
           "Aspetta almeno 5 secondi prima di offrire aiuto.",
           "Se la scelta non parte, usa il pulsante aiuto invece di spiegare a voce."},
          {"Lascia confrontare le opzioni in autonomia.", "Intervieni solo se il blocco è evidente.",
           "Non correggere: rinforza la scelta corretta quando arriva."},
          {"Una consegna alla volta.", "Aspetta qualche secondo prima di indicare.",
           "Usa l'aiuto solo se la scelta non parte."}}},
        {"functional", "Leggi lo scenario una volta e resta sul bisogno pratico senza aggiungere troppe parole.",
         "Guida caregiver: routine quotidiana",
         {{"Leggi lo scenario lentamente una sola volta.", "Non riformulare lo scenario con parole tue.",
           "Lascia scegliere senza anticipare la frase giusta.",
           "Se serve, rileggi solo la parte chiave dello scenario, non tutto."},
          {"Lascia leggere e scegliere in autonomia.", "Intervieni solo se richiesto.",
           "Rinforza la scelta funzionale senza aggiungere alternative."},
          {"Leggi lo scenario lentamente una volta.", "Lascia scegliere la frase più utile senza spiegarla troppo.",
           "Se serve, ripeti lo scenario invece di aggiungere molte parole."}}},
        {"writing", "Accompagna la scrittura senza correggere in tempo reale.", "Guida caregiver: scrittura guidata",
         {{"Mostra lo stimolo e lascia tempo: la scrittura richiede più tempo del parlato.",
           "Non dettare la parola lettera per lettera.",
           "Se il blocco dura, suggerisci di scrivere anche solo la prima sillaba.",
           "Rinforza ogni tentativo, anche con errori di battitura."},
          {"Lascia scrivere in autonomia.", "Accetta forme imprecise: il confronto è tollerante.",
           "Intervieni solo se richiesto."},
          {"Mostra lo stimolo e aspetta.", "Non correggere la scrittura in tempo reale.",
           "Usa un aiuto solo se il blocco è evidente.",
           "Valorizza la scrittura completata, non la perfezione ortografica."}}},
        {"sfa", "Accompagna l'esplorazione delle dimensioni semantiche con calma.", "Guida caregiver: analisi semantica",
         {{"Leggi la domanda della dimensione e aspetta almeno 8 secondi.",
           "Non suggerire la risposta: anche un frammento va bene.",
           "Se l'utente non parte, mostra la risposta di esempio e vai avanti.", "Rinforza ogni contributo, anche minimo."},
          {"Lascia esplorare tutte le 6 dimensioni in autonomia.", "Commenta solo alla fine, non durante.",
           "Rilancia con una domanda aperta se vuoi approfondire."},
          {"Leggi la domanda della dimensione una volta.", "Aspetta la risposta senza anticipare.",
           "Usa \"Mostra risposta\" solo dopo aver lasciato tempo.",
           "Valorizza ogni tentativo, non solo le risposte \"giuste\"."}}},
    };
    return table;
}

// A type without a row, such as reading, falls back to the first row, naming. The result is
// therefore always a real entry and needs no null check.
const TypeGuide& guideOf(std::string_view type)
{
    for (const auto& g : guides())
        if (type == g.type)
            return g;
    return guides().front();
}

const char* kMedicationLine
    = "Nota farmaci: le parole sui farmaci servono come esercizio di linguaggio. L'assunzione reale segue solo la "
      "prescrizione medica. Se il contenuto crea confusione, salta l'elemento e passa al successivo.";

struct Hint {
    const char* type;
    const char* event;
    const char* text;
};

// Pairs missing here simply have no hint: naming has one after a cue but none after an error, and
// writing has none at all.
constexpr Hint kHints[] = {
    {"naming", "after-cue", "L'aiuto è arrivato. Ora aspetta senza aggiungere altro."},
    {"comprehension", "after-cue", "L'aiuto è arrivato. Lascia scegliere senza indicare."},
    {"comprehension", "after-error", "Non dire \"No\". Di: \"Guarda ancora le immagini con calma.\""},
    {"comprehension", "after-success", "Bene. Rinforza la scelta e nomina l'oggetto reale se possibile."},
    {"functional", "after-cue", "L'aiuto è arrivato. Lascia scegliere la frase più utile."},
    {"functional", "after-error", "Rileggi solo la parte chiave dello scenario, non tutto da capo."},
    {"functional", "after-success", "Bene. Prova a usare davvero la frase scelta nella giornata."},
};

} // namespace

// Gives a general title and the short intro of the type, for use before there is an item. Steps,
// transfer and visibility keep their defaults.
CaregiverPanel initialCaregiverPanel(std::string_view type)
{
    CaregiverPanel panel;
    panel.title = "Guida caregiver";
    panel.intro = guideOf(type).initialIntro;
    return panel;
}

// High support shows the panel even when the session is not marked as guided by a caregiver.
bool caregiverPanelShown(const CaregiverContext& context)
{
    return context.caregiverGuided || context.band == "elevato";
}

// Returns a default panel when none should be shown. Otherwise the table gives title and steps,
// and the branch for the type adds the intro and the transfer tip around the item's word or
// context.
CaregiverPanel buildCaregiverPanel(const CaregiverContext& context, const Json& item)
{
    CaregiverPanel panel;
    if (!caregiverPanelShown(context))
        return panel;
    panel.visible = true;
    const TypeGuide& guide = guideOf(context.type);
    const std::string word = jsonString(item, "word");
    panel.title = guide.title;
    panel.steps = guide.steps.of(context.band);
    // Takes the type from the row, not from the context, so an unknown type follows the naming
    // branch and its texts agree with the naming title and steps. The reference binds to a
    // temporary string, which lives until the end of the function.
    const std::string& type = guide.type;
    if (type == "naming") {
        // This mode replaces the title and the band's steps set above, so here the band no longer
        // affects the steps. The transfer tip below is the same for both modes.
        if (context.augmentative) {
            panel.title = "Guida caregiver: denominazione molto guidata";
            panel.intro = "Mostra " + toUpperText(word) + " e lascia indicare, scegliere o scrivere solo se utile.";
            panel.steps = {"Mostra lo stimolo una volta.", "Aspetta qualche secondo prima di suggerire.",
                           "Se serve, usa scelta guidata o un solo aiuto per volta."};
        } else {
            panel.intro = "Mostra lo stimolo e lascia partire il recupero della parola \"" + word
                + "\" senza anticiparla subito.";
        }
        panel.transfer = "Dopo l'item, riprendi \"" + word + "\" con l'oggetto reale o nello stesso contesto della giornata.";
    } else if (type == "comprehension") {
        // Any prompt mode other than "definition" or "sentence" is treated as a single word to
        // read or hear.
        panel.intro = context.promptMode == "definition"
            ? "Leggi la descrizione una volta e lascia tempo per confrontare le opzioni."
            : context.promptMode == "sentence"
            ? "Usa la frase breve come contesto e non aggiungere altre spiegazioni subito."
            : "Leggi o fai ascoltare la parola una volta, poi lascia tempo per scegliere.";
        panel.transfer = "Riprendi \"" + word + "\" in un contesto reale della giornata o mostrandolo davvero quando possibile.";
    } else if (type == "functional") {
        panel.intro = "Resta sul bisogno pratico dello scenario: " + jsonString(item, "context");
        // Null when the item has no option marked as correct; the tip then speaks of a gesture or
        // an object instead of quoting a phrase.
        const Json* right = findCorrectOption(item);
        panel.transfer = right ? "Dopo la scelta, prova a usare davvero la frase \"" + jsonString(*right, "text")
                + "\" nel contesto reale."
                               : "Dopo la scelta, collega subito la risposta a un gesto o a un oggetto reale.";
    } else if (type == "writing") {
        panel.intro = "Mostra lo stimolo e lascia scrivere \"" + word + "\" al ritmo dell'utente.";
        panel.transfer = "Dopo la scrittura, prova a riutilizzare \"" + word
            + "\" in una lista della spesa, un appunto o un messaggio breve reale.";
    } else {
        // Only "sfa" gets here, because guideOf() never returns a type outside the table.
        panel.intro = "L'analisi delle 6 dimensioni su \"" + word + "\" attiva la rete semantica. Serve tempo e ritmo lento.";
        panel.transfer = "Dopo l'esercizio, prova a nominare \"" + word
            + "\" in un contesto reale. La rete semantica è appena stata attivata.";
    }
    if (jsonBool(item, "medicationDisclaimer"))
        panel.medicationLine = kMedicationLine;
    return panel;
}

// The type and the event must both match. No value means there is nothing to say, so the caller
// needs no special text for it.
std::optional<std::string> caregiverHint(std::string_view type, std::string_view event)
{
    for (const auto& h : kHints)
        if (type == h.type && event == h.event)
            return std::string(h.text);
    return std::nullopt;
}

// Empty text means that no note is due. With forced set, the note is given even if the item does
// not carry the flag.
std::string medicationNote(const Json& item, bool forced)
{
    if (!forced && !jsonBool(item, "medicationDisclaimer"))
        return {};
    return "Questo esercizio usa parole legate ai farmaci solo come pratica linguistica. L'assunzione di farmaci segue "
           "sempre e solo la prescrizione del medico.";
}

// Fills the texts even when the panel is hidden; only the medication note depends on visibility.
AssistPanel buildAssistPanel(const Json& item, bool assistedSession, bool caregiverGuided, std::string_view band,
                             std::string_view visibleText)
{
    AssistPanel panel;
    panel.visible = assistedSession || caregiverGuided || band == "elevato";
    // A property of the item, separate from assistedSession: a standard item in an assisted
    // session shows the panel but with the general texts.
    const bool assistedItem = jsonString(item, "reading_mode") == "assisted";
    const Steps standardSteps = {"Leggi la frase una volta.", "Aspetta qualche secondo senza correggere subito.",
                                 "Usa supporto visivo o domanda chiusa solo se serve."};
    // An empty text is treated like a missing one, so the panel does not show a blank field.
    const auto orElse = [&](const char* key, std::string fallback) {
        std::string text = jsonString(item, key);
        return text.empty() ? fallback : text;
    };
    if (assistedItem) {
        panel.emoji = orElse("visualEmoji", "💬");
        // Falls back in two steps: the item's label, then its word, then the fixed text.
        panel.label = orElse("visualLabel", orElse("word", "Supporto visivo"));
        panel.caregiverHint = orElse("caregiverHint", "Leggi con calma e aspetta qualche secondo prima di aiutare.");
        panel.steps = standardSteps;
        // The item's steps replace the standard ones as a whole instead of being added to them. A
        // missing, empty or non-array value keeps the standard steps, and entries that are not
        // strings are skipped.
        if (const auto steps = item.find("caregiverSteps"); steps != item.end() && steps->is_array() && !steps->empty()) {
            panel.steps.clear();
            for (const auto& s : *steps)
                if (s.is_string())
                    panel.steps.push_back(s.get<std::string>());
        }
        panel.generalizationHint = orElse("generalizationHint", "Collega la frase a un piccolo gesto o oggetto reale.");
    } else {
        // Standard items use fixed texts here, with the visible text as the one variable part.
        panel.emoji = "📖";
        panel.label = "Lettura accompagnata";
        panel.caregiverHint = "Leggi lo stimolo una volta, aspetta qualche secondo e passa al supporto solo se la "
                              "risposta non parte.";
        panel.steps = standardSteps;
        // The visible text is quoted, while the fallback is not: "Il gatto dorme" gives riprendi
        // "Il gatto dorme" in una situazione reale, and an empty text gives riprendi lo stimolo.
        panel.generalizationHint = "Dopo il task, riprendi "
            + (visibleText.empty() ? std::string("lo stimolo") : "\"" + std::string(visibleText) + "\"")
            + " in una situazione reale della giornata.";
    }
    // Not forced, so the note appears only for an item that carries the medication flag.
    if (panel.visible)
        panel.medicationNote = medicationNote(item, false);
    return panel;
}

} // namespace nomeva
