#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "content/cues.h"
#include "engine/run_state.h"
#include "records/data_service.h"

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
    std::optional<SummaryView> summary;

    // Of the last event only.
    std::vector<std::string> spoken;
    Json response;                    // the response record it stored, or null
};

// The one runner of every exercise type: attempts, cues, skip, feedback, pause suggestions,
// quick phrases, response recording, early stop and the close of the session. Each method is a
// user event; each first checks that a session of `type` runs with an item on screen.
class ItemPresenter {
public:
    ItemPresenter(ExerciseRunState& state, DataService& data, const Clock& clock);

    // Takes a planned session over: an earlier pending session with answers is stored first, then
    // the first item is shown (or the empty session finished). Nothing changes when that store
    // write fails.
    void begin(ExerciseRunState planned);

    void submitAnswer(const std::string& type, const std::string& text, const std::string& inputMode = "manual");
    // An option tapped by id or text; in naming, a symbol of the guided choice.
    void tapOption(const std::string& type, const std::string& option);
    void help(const std::string& type);
    // `typed` is what the answer field holds (naming records it, normalised, instead of the placeholder).
    void skip(const std::string& type, const std::string& typed = "");
    void next(const std::string& type);
    void quickPhrase(const std::string& type, const std::string& phraseId);
    void earlyStop();
    void finishSession();
    void answerGeneralization(const std::string& value);

    const ItemView& view() const { return view_; }
    const ExerciseRunState& state() const { return state_; }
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
    void suggestPause(const std::string& message);
    void showWriteFailure();
    void showSummary(const Json& stored);
    void tapChoice(const std::string& option);
    void answerWritten(const std::string& text);
    void answerNaming(const std::string& text, const std::string& inputMode);
    bool caregiverGuided() const;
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
};

// Closes an earlier session whose pending copy holds answers, as the recovery prompt does, and
// stores it; returns the stored record, or nothing when there was none to store.
std::optional<Json> storeEarlierPendingSession(DataService& data, TimeMs now);

// Summary figures of a stored session.
SummaryView buildSessionSummary(const Json& session, const Json& profile);

} // namespace nomeva
