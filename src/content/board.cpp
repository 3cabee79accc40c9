/*
 * Keeps two fixed tables, the quick phrases a person can tap and the items of the baseline
 * observation, and turns their entries into JSON. Phrase lists are made by walking the board in
 * table order and filtering by exercise type and priority up to a cap, so the order of rows
 * decides which phrases survive. The dashboard list is a further filter over such a list. Lookups
 * by id return pointers into the static table, while the list functions return copies.
 */
#include "content/board.h"

#include <algorithm>

namespace nomeva {

const std::vector<QuickPhrase>& getQuickPhraseBoard()
{
    // Row order matters beyond display, because getQuickPhrases stops at its cap and drops later
    // rows. The last field lists the exercise types whose screens may show the phrase;
    // "word-wont-come", for instance, appears for "naming" alone.
    static const std::vector<QuickPhrase> table{
    {"help", "Aiutami", "🆘", "signal", 1, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"repeat", "Ripeti", "🔁", "signal", 1, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"not-clear", "Non capisco", "❔", "signal", 1, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"word-wont-come", "Non esce", "✋", "signal", 1, {"naming"}},
    {"pause", "Pausa", "⏸", "signal", 1, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"no", "No", "✋", "refusal", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"stop", "Basta", "🛑", "refusal", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"too-hard", "Troppo difficile", "😓", "refusal", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"water", "Acqua", "💧", "need", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"bathroom", "Bagno", "🚻", "need", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"pain", "Ho male", "😣", "need", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"tired", "Sono stanco", "😴", "need", 2, {"naming", "comprehension", "reading", "functional", "writing", "sfa"}},
    {"yes", "Sì", "👍", "orientation", 2, {"comprehension", "reading", "functional", "writing", "sfa"}},
    {"show-again", "Fammi vedere", "👀", "orientation", 2, {"naming", "comprehension", "reading", "writing", "sfa"}},
    {"slower", "Più piano", "🐢", "orientation", 2, {"reading", "functional", "writing", "sfa"}},
    };
    return table;
}

const QuickPhrase* findQuickPhrase(std::string_view id)
{
    for (const auto& phrase : getQuickPhraseBoard())
        if (phrase.id == id)
            return &phrase;
    return nullptr;
}

// The profile id is compared as given, without falling back through the profile table, so an
// unknown id gets the short list. A type that no row lists gives an empty result.
std::vector<QuickPhrase> getQuickPhrases(std::string_view type, std::string_view accessProfileId)
{
    const bool augmentative = accessProfileId == "high-support-augmentative";
    const int priorityLimit = augmentative ? 2 : 1;
    const std::size_t maxCount = augmentative ? 12 : 5;
    std::vector<QuickPhrase> out;
    for (const auto& phrase : getQuickPhraseBoard()) {
        // The cap counts accepted phrases, not rows visited. For "functional" with the
        // augmentative profile, twelve phrases are taken up to "yes", so "slower" is cut although
        // it fits; with other profiles the same type gets just four: help, repeat, not-clear and
        // pause.
        if (out.size() == maxCount)
            break;
        if (phrase.priority > priorityLimit)
            continue;
        if (std::find(phrase.contexts.begin(), phrase.contexts.end(), type) != phrase.contexts.end())
            out.push_back(phrase);
    }
    return out;
}

std::vector<QuickPhrase> getDashboardQuickPhrases()
{
    std::vector<QuickPhrase> out;
    // The category filter runs after the cap of 12, so needs or refusals placed late in the board
    // could be cut before they get here. At present seven come through: no, stop, too-hard, water,
    // bathroom, pain and tired. Moving them out is fine because the list holds copies, not the
    // board's own rows.
    for (auto& phrase : getQuickPhrases("functional", "high-support-augmentative"))
        if (phrase.category == "need" || phrase.category == "refusal")
            out.push_back(std::move(phrase));
    return out;
}

Json toJson(const QuickPhrase& phrase)
{
    Json contexts = Json::array();
    for (const auto& context : phrase.contexts)
        contexts.push_back(context);
    return Json{{"id", phrase.id},     {"label", phrase.label},       {"icon", phrase.icon},
                {"category", phrase.category}, {"priority", phrase.priority}, {"contexts", std::move(contexts)}};
}

const std::vector<BaselineItem>& getBaselineItems()
{
    // The position and total are written into the promptLabel texts ("1 di 4"), so adding,
    // removing or reordering items means editing those texts too. Each item has exactly one option
    // marked correct, and it is listed first.
    static const std::vector<BaselineItem> items{
        {"baseline-naming-pane",
         "naming",
         "Recupero della parola",
         "Osservazione guidata 1 di 4",
         "Quale parola nomina meglio questo stimolo?",
         "Si compra in panetteria e si porta spesso a tavola.",
         {"image", "/images/stimuli-v3/cibo/pane.jpg", "🍞", "", "Denominazione guidata"},
         {{"pane", "Pane", "", true}, {"acqua", "Acqua", "", false}, {"libro", "Libro", "", false}}},
        {"baseline-comprehension-biglietto",
         "comprehension",
         "Comprensione guidata",
         "Osservazione guidata 2 di 4",
         "Leggi la parola e scegli lo stimolo corretto.",
         "Serve per viaggiare o per prendere il turno in un servizio.",
         {"text", "", "", "BIGLIETTO", "Comprensione parola"},
         {{"biglietto", "Biglietto", "/images/stimuli-v3/lettura/biglietto.jpg", true},
          {"farmacia", "Farmacia", "/images/stimuli-v3/servizi/farmacia.jpg", false},
          {"mercato", "Mercato", "/images/stimuli-v3/servizi/mercato.jpg", false}}},
        {"baseline-reading-citofono",
         "reading",
         "Lettura utile",
         "Osservazione guidata 3 di 4",
         "Leggi lo stimolo scritto e scegli l'immagine corretta.",
         "Si usa sotto casa o davanti a un portone per farsi aprire.",
         {"text", "", "", "CITOFONO", "Lettura parola"},
         {{"citofono", "Citofono", "/images/stimuli-v3/oggetti_domestici/citofono.jpg", true},
          {"cartello", "Cartello", "/images/stimuli-v3/lettura/cartello.jpg", false},
          {"porta", "Porta", "/images/stimuli-v3/ambienti/porta.jpg", false}}},
        {"baseline-functional-visit",
         "functional",
         "Routine quotidiana",
         "Osservazione guidata 4 di 4",
         "Quale frase è più utile in questo contesto?",
         "Pensa a una richiesta breve da fare per fissare un controllo.",
         {"scenario", "", "", "Devi fissare una visita e vuoi fare una richiesta breve e chiara.", "Scenario funzionale"},
         {{"visit", "Vorrei prenotare una visita.", "", true},
          {"bus", "Questo autobus va in centro?", "", false},
          {"generic", "Mi serve quella cosa.", "", false}}},
    };
    return items;
}

Json toJson(const BaselineItem& item)
{
    // The kind and chip are written in every case; picture, emoji and text only when filled. The
    // "pane" item thus gets image_path and emoji but no text, and the scenario item gets text
    // alone. A reader must treat those three keys as optional.
    Json stimulus{{"kind", item.stimulus.kind}};
    if (!item.stimulus.imagePath.empty())
        stimulus["image_path"] = item.stimulus.imagePath;
    if (!item.stimulus.emoji.empty())
        stimulus["emoji"] = item.stimulus.emoji;
    if (!item.stimulus.text.empty())
        stimulus["text"] = item.stimulus.text;
    stimulus["chip"] = item.stimulus.chip;

    // Options keep their table order. Each one carries isCorrect, false included, so whoever
    // receives this JSON also receives the answer, while image_path is left out for options
    // without a picture.
    Json options = Json::array();
    for (const auto& option : item.options) {
        Json entry{{"id", option.id}, {"label", option.label}};
        if (!option.imagePath.empty())
            entry["image_path"] = option.imagePath;
        entry["isCorrect"] = option.isCorrect;
        options.push_back(std::move(entry));
    }
    return Json{{"id", item.id},
                {"type", item.type},
                {"title", item.title},
                {"promptLabel", item.promptLabel},
                {"question", item.question},
                {"cue", item.cue},
                {"stimulus", std::move(stimulus)},
                {"options", std::move(options)}};
}

} // namespace nomeva
