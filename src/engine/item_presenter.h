#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/board.h"
#include "content/cues.h"
#include "engine/caregiver_panel.h"
#include "engine/item_prompts.h"
#include "engine/run_state.h"
#include "records/data_service.h"

#include <memory>
#include <functional>
#include <optional>
#include <string>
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
    // Option key (id, else text) -> "correct" or "wrong"; every option is disabled once closed.
    Json optionMarks = Json::object();
    bool optionsEnabled = false;
    ItemHeader header;
    // Comprehension, reading, functional: the options as laid out, the one-column grid of the
    // augmentative profile and the error counter ("Errori: {n}").
    Json options = Json::array();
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
    // Naming's guided-choice board as laid out ({id, word, image_path, emoji}); null when hidden.
    // Its buttons take their marks from optionMarks and are enabled by optionsEnabled.
    Json guidedOptions;
    std::optional<SummaryView> summary;

    // Of the last event only: speech to stop first, the read-along steps to schedule, then the
    // texts to speak.
    bool stopSpeech = false;
    std::vector<ReadAlongStep> readAlong;
    std::vector<std::string> spoken;
    Json response;                    // the response record it stored, or null
};

// The one runner of every exercise type: attempts, cues, skip, feedback, pause suggestions,
// quick phrases, response recording, early stop and the close of the session. Each method is a
// user event; each first checks that a session of `type` runs with an item on screen.
class ItemPresenter {
public:
    // Prompts and option orders are drawn from `random`; without one, from a fresh system source.
    ItemPresenter(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random = nullptr);

    // Takes a planned session over: an earlier pending session with answers is stored first, then
    // the first item is shown (or the empty session finished). Nothing changes when that store
    // write fails; false then (and for a type outside the six), with the reason in the status.
    bool begin(ExerciseRunState planned);

    void submitAnswer(const std::string& type, const std::string& text, const std::string& inputMode = "manual");
    // An option tapped by id or text; in naming, a symbol of the guided choice.
    void tapOption(const std::string& type, const std::string& option);
    void help(const std::string& type);
    // `typed` is what the answer field holds (naming records it, normalised, instead of the placeholder).
    void skip(const std::string& type, const std::string& typed = "");
    void next(const std::string& type);
    void quickPhrase(const std::string& type, const std::string& phraseId);
    // The audio button of comprehension and reading, the repeat button of functional.
    void playStimulus(const std::string& type);
    // A timed step of the assisted read-aloud: highlights word `index`, or none for -1.
    void highlightReadingWord(int index);
    // Semantic feature analysis: reveal the current feature, then move to the next one.
    void revealFeature();
    void nextFeature();
    void earlyStop();
    void finishSession();
    void answerGeneralization(const std::string& value);

    const ItemView& view() const { return view_; }
    const ExerciseRunState& state() const { return state_; }
    // The stored user profile, or an empty object when there is none or it cannot be read.
    Json currentProfile() const { return profile(); }
    // The status line of the exercise screen, for other controls that write on it.
    void setStatus(MessageLine status) { view_.status = std::move(status); }
    // Counts the user events run, so that what one event said is spoken once.
    int eventsRun() const { return eventsRun_; }
    // Counts the sessions taken over, so that work begun for one session is told from the next.
    int sessionsBegun() const { return sessionsBegun_; }
    // A recording started for the item on screen.
    void markVoiceInput() { state_.inputMode = "voice"; }
    // Sets the answer channels of a naming session up (the voice side owns them): called as a
    // naming session starts, before its first item is drawn.
    void setNamingChannels(std::function<void()> setup) { namingChannels_ = std::move(setup); }
    // Replaces the randomness behind the shuffles (tests fix it with a seed).
    void setRandom(Random* random) { random_ = random; }
    // The id saveSession gave the last finished session; empty before any.
    const std::string& savedSessionId() const { return savedSessionId_; }
    // The record stored by the last finish, or null.
    const Json& savedSession() const { return savedSession_; }

private:
    void startEvent();
    void renderItem();
    std::vector<Cue> orderedCues() const;
    void recordResponse(const std::string& answer, const std::string& inputMode, bool isCorrect, bool skipped,
                        bool nearMatch, std::optional<std::string> lexicalOutcome);
    void offerAdaptiveStop();
    void refreshCounters();
    void renderHeader();
    bool augmentative() const;
    void suggestPause(const std::string& message);
    void showWriteFailure();
    void showSummary(const Json& stored);
    void tapChoice(const std::string& option);
    void tapGuided(const std::string& option);
    void layOutGuidedChoice();
    void showNamingIncorrect();
    void answerWritten(const std::string& text);
    void answerNaming(const std::string& text, const std::string& inputMode);
    bool caregiverGuided() const;
    void layOutItem();
    void renderChoiceHeader(ItemHeader& header);
    void renderCaregiverPanel();
    void showCaregiverHint(const std::string& event);
    void showSfaFeature();
    // Writes the session as the pending session; the failure's message, if any.
    std::optional<std::string> savePending();
    std::string band() const;
    const Json& item() const;
    Json profile() const;

    ExerciseRunState& state_;
    DataService& data_;
    const Clock& clock_;
    ItemView view_;
    std::optional<std::string> writeFailure_; // the message of this event's failed write
    std::string savedSessionId_;
    Json savedSession_;
    bool generalizationAnswered_ = false;
    int sessionsBegun_ = 0;
    std::unique_ptr<Random> ownRandom_;
    Random* random_;
    int eventsRun_ = 0;
    std::function<void()> namingChannels_;
};

// The level context of the item header: by type (naming, comprehension, reading) and level, then
// " Assetto corrente: {supportLabel}." when the support configuration has a band. Empty for the
// other types.
std::string levelContextText(const std::string& type, int level, const Json& supportConfig);

// The guided choice of an augmentative naming item, in built order: the target, the first other
// item of the session from another semantic field (else the first other item), and "Aiutami".
Json buildGuidedChoice(const Json& target, const Json& sessionItems);

// Closes an earlier session whose pending copy holds answers, as the recovery prompt does, and
// stores it; returns the stored record, or nothing when there was none to store.
std::optional<Json> storeEarlierPendingSession(DataService& data, TimeMs now);

// Summary figures of a stored session.
SummaryView buildSessionSummary(const Json& session, const Json& profile);

} // namespace nomeva
