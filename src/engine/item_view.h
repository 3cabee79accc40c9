#pragma once
// What the exercise screens show: plain values the presenter fills and the widgets render.
#include "common/json.h"
#include "content/board.h"
#include "engine/caregiver_panel.h"
#include "engine/item_prompts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// A feedback line, cue area or status line: its text and the state that selects its colour.
struct MessageLine {
    std::string text;
    std::string state;

    bool operator==(const MessageLine&) const = default;
};

struct SummaryView {
    std::string heading;
    std::string accuracy;  // "80%"
    std::string correct;   // "4/5"
    std::string cues;      // total cues
    std::string duration;  // formatDuration
    std::string note;
    std::string generalizationFeedback;
    std::string generalizationSelected; // "yes", "partly", "no" or empty
    bool generalizationEnabled = true;
};

// The header and stimulus of the item on screen.
struct ItemHeader {
    int progressPercent = 0;          // itemIndex of the items, so 0 on the first
    std::string itemCounter;          // "Elemento {n} di {N}"
    std::string levelBadge;           // "Livello: {label}"
    std::string levelContext;         // naming, comprehension, reading, functional; empty elsewhere
    std::string stageBanner;
    std::string imagePath;            // the stored picture path; empty when the item has none
    std::string imageDescription;
    std::string fallback;             // shown while loading fails or without a picture
    std::string stimulusSource;       // naming only
    std::string stimulusSourceVariant;
    std::string stimulusField;
    std::string answerPlaceholder;
    std::string answerLabel;          // naming: the label of the answer panel
    std::string supportCopy;          // naming: the text under the microphone
    bool augmentativePanel = false;   // naming: the answer panel in its augmentative state
    std::string stimulusMode;         // comprehension and reading: the chip of the prompt's mode
    std::string scenarioTitle;        // functional
    std::string scenarioContext;
    std::string scenarioQuestion;
    std::string scenarioModule;
    std::string guidedCopy;           // naming: the text of the guided-choice board

    bool operator==(const ItemHeader&) const = default;
};

// The stimulus text of comprehension and reading.
struct PromptView {
    std::string mode;             // "word", "definition", "sentence", "assisted"; empty without a prompt
    std::string label;            // "Modalità: ..."
    std::string text;             // the visible text
    std::string state;            // "definition-mode", "sentence-mode" or empty
    bool assisted = false;        // reading: an assisted item
    std::vector<std::string> words; // reading: the text split into words for highlighting
    int highlight = -1;           // reading: the highlighted word, -1 for none

    bool operator==(const PromptView&) const = default;
};

// One feature card of semantic feature analysis.
struct SfaCard {
    std::string icon;
    std::string label;
    std::string answer;
    bool active = false;
    bool revealed = false;

    bool operator==(const SfaCard&) const = default;
};

struct SfaView {
    std::vector<SfaCard> cards;
    int featureIndex = 0;         // 0 to 6
    std::string dimensionLabel = "Osserva l'immagine";
    std::string dimensionPrompt = "Osserva l'immagine e prova a rispondere. Quando sei pronto, premi il pulsante sotto.";
    bool revealVisible = true;
    bool nextDimensionVisible = false;
    bool answerPhase = false;

    bool operator==(const SfaView&) const = default;
};

// The state an option shows: none yet, the right one, a wrong one, or picked.
enum class OptionMark { None, Correct, Wrong, Chosen };

// The state's name as the style sheet selects on it: "", "correct", "wrong", "chosen".
constexpr std::string_view optionMarkName(OptionMark mark)
{
    switch (mark) {
    case OptionMark::Correct:
        return "correct";
    case OptionMark::Wrong:
        return "wrong";
    case OptionMark::Chosen:
        return "chosen";
    case OptionMark::None:
        break;
    }
    return "";
}

// One option of a choice, ready to show.
struct OptionView {
    std::string key;       // what a tap names: the option's id, else its text, else its word
    std::string label;     // its sentence, else its word
    std::string imagePath; // its picture; empty for a sentence or an option without one
    std::string fallback;  // shown instead of a picture that cannot be: its emoji, else "❓"
    bool textOnly = false; // a sentence, shown without a picture
    OptionMark mark = OptionMark::None;

    bool operator==(const OptionView&) const = default;
};

// Everything an exercise screen shows for the item on screen, and what the last event did.
struct ItemView {
    std::string screen = "dashboard"; // the exercise screen, "session-summary" or "dashboard"
    std::string exerciseType;
    int itemIndex = 0;
    Json itemId;                      // null when no item is on screen
    int attempts = 0;
    int cuesUsed = 0;
    bool itemClosed = false;
    std::string attemptCounter;       // "Tentativo {n}"; empty where the screen has none
    MessageLine feedback{"", "idle"};
    MessageLine cueArea{"", "idle"};
    MessageLine status{"", "info"};
    bool nextVisible = false;
    std::string nextLabel;
    bool skipEnabled = false;
    bool answerEnabled = false;       // the answer field of naming, writing and sfa
    bool adaptiveStopVisible = false; // "Chiudi qui la sessione"
    // Every option is disabled once the item closes.
    bool optionsEnabled = false;
    ItemHeader header;
    // Comprehension, reading, functional: the options as laid out, the one-column grid of the
    // augmentative profile and the error counter ("Errori: {n}").
    std::vector<OptionView> options;
    bool optionsGridAugmentative = false;
    std::string errorLog;
    PromptView prompt;
    std::string audioLabel;           // reading's audio button; functional's repeat button
    CaregiverPanel caregiver;
    AssistPanel assist;               // reading
    std::string medicationNote;       // functional and sfa; empty when hidden
    SfaView sfa;
    // The quick-phrase board of the screen; empty when it is hidden.
    std::vector<QuickPhrase> quickPhrases;
    // Naming's guided-choice board as laid out, enabled by optionsEnabled; empty when hidden.
    std::vector<OptionView> guidedOptions;
    std::optional<SummaryView> summary;

    // Of the last event only: speech to stop first, the read-along steps to schedule, then the
    // texts to speak.
    bool stopSpeech = false;
    std::vector<ReadAlongStep> readAlong;
    std::vector<std::string> spoken;
    Json response;                    // the response record it stored, or null
};

} // namespace nomeva
