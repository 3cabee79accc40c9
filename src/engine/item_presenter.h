#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/board.h"
#include "content/cues.h"
#include "engine/item_view.h"
#include "engine/run_state.h"
#include "records/data_service.h"

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nomeva {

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
