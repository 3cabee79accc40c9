#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/board.h"
#include "content/cues.h"
#include "engine/exercise_runner.h"
#include "engine/item_session.h"
#include "engine/item_view.h"
#include "engine/run_state.h"
#include "records/data_service.h"

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nomeva {

// The one entry of every exercise type for the screens and the command line. It checks that a
// session of the event's type runs with an item on screen, hands the event to the runner of the
// type's family and refreshes the counters; what every exercise shares lives in the item session.
class ItemPresenter {
public:
    // Prompts and option orders are drawn from `random`; without one, from a fresh system source.
    ItemPresenter(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random = nullptr);
    ~ItemPresenter();
    ItemPresenter(const ItemPresenter&) = delete;
    ItemPresenter& operator=(const ItemPresenter&) = delete;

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

    const ItemView& view() const { return session_.view(); }
    const ExerciseRunState& state() const { return session_.state(); }
    // The stored user profile, or an empty object when there is none or it cannot be read.
    Json currentProfile() const { return session_.profile(); }
    // The status line of the exercise screen, for other controls that write on it.
    void setStatus(MessageLine status) { session_.view().status = std::move(status); }
    // Counts the user events run, so that what one event said is spoken once.
    int eventsRun() const { return eventsRun_; }
    // Counts the sessions taken over, so that work begun for one session is told from the next.
    int sessionsBegun() const { return sessionsBegun_; }
    // A recording started for the item on screen.
    void markVoiceInput() { session_.state().inputMode = "voice"; }
    // Sets the answer channels of a naming session up (the voice side owns them): called as a
    // naming session starts, before its first item is drawn.
    void setNamingChannels(std::function<void()> setup) { namingChannels_ = std::move(setup); }
    // Replaces the randomness behind the shuffles (tests fix it with a seed).
    void setRandom(Random* random) { session_.setRandom(random); }
    // The id saveSession gave the last finished session; empty before any.
    const std::string& savedSessionId() const { return session_.savedSessionId(); }
    // The record stored by the last finish, or null.
    const Json& savedSession() const { return session_.savedSession(); }

private:
    void startEvent();
    // The runner of a session of `type` with an item on screen, else null.
    ExerciseRunner* runnerFor(const std::string& type);
    void showItem();
    void refreshCounters();
    void showWriteFailure();

    ItemSession session_;
    std::unique_ptr<ExerciseRunner> runner_;
    int sessionsBegun_ = 0;
    int eventsRun_ = 0;
    std::function<void()> namingChannels_;
};

} // namespace nomeva
