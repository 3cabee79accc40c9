#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/board.h"
#include "content/cues.h"
#include "engine/exercise_type.h"
#include "engine/item_view.h"
#include "engine/run_state.h"
#include "records/data_service.h"
#include "records/session_records.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nomeva {

// What every exercise shares while its session runs: the item on screen and the profile, the
// support level, the augmentative mode, the cues, the response records with their pending copy,
// pauses and the adaptive stop, the caregiver hints, the quick phrases and the close of the
// session. The runners of the families work through it.
class ItemSession {
public:
    // Shuffles and prompts are drawn from `random`; without one, from a fresh system source.
    ItemSession(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random);

    // Takes a planned session of `type` over, with a fresh view.
    void takeOver(ExerciseRunState planned, ExerciseType type);
    // Clears what the last event left: the texts to speak, speech to stop, the stored response,
    // the failed write.
    void startEvent();
    // Resets the counters and the view for the item at the index.
    void startItem();

    ExerciseType type() const { return type_; }
    const ExerciseTraits& traits() const { return exerciseTraits(type_); }
    ExerciseRunState& state() { return state_; }
    const ExerciseRunState& state() const { return state_; }
    ItemView& view() { return view_; }
    const ItemView& view() const { return view_; }
    DataService& data() { return data_; }
    Random& random() { return *random_; }
    void setRandom(Random* random) { random_ = random; }
    TimeMs now() const { return clock_.nowMs(); }

    const Json& item() const;
    // The stored user profile, or an empty object when there is none or it cannot be read.
    Json profile() const;
    // The support band, "medio" when the configuration has none.
    std::string band() const;
    // The access profile of the high-support augmentative path.
    bool augmentative() const;
    // A caregiver accompanies: the support level says so, or an access profile that needs one.
    bool caregiverGuided() const;

    // The item header every exercise shows; the runner adds its family's part.
    ItemHeader header() const;
    // The cues of the family in the order of the support band.
    std::vector<Cue> orderCues(std::vector<Cue> cues) const;
    // A new item's first cue, given at once when the load was lightened or the start is protected;
    // `announceLightened` shows the lightened load's cue and says so.
    void giveStartCues(const std::vector<Cue>& cues, bool announceLightened);
    void renderCaregiverPanel();
    // The caregiver panel's intro after an event ("after-cue", "after-error", "after-success").
    void showCaregiverHint(const std::string& event);

    // The marks of the item's options, by option key; a marked option takes no tap.
    void mark(const std::string& key, OptionMark mark) { marks_[key] = mark; }
    bool marked(const std::string& key) const { return marks_.count(key) > 0; }
    // Lays the options out for the screen, from the option records of the item and their marks.
    void showOptions();

    // Appends the response of the item on screen (what the runner set, plus item, timing,
    // attempts and cues) and writes the pending copy; may then offer the adaptive stop.
    void recordResponse(ResponseInput in);
    // Closes the item unanswered and records it; in.answer holds the family's skip answer.
    void recordSkip(ResponseInput in);
    // The outcome's status line, with a pause suggested where the support level asks for one.
    void suggestPause(const std::string& message);
    // Writes the session as the pending copy; a failure is kept for the event's status line.
    void keepPending();
    const std::optional<std::string>& writeFailure() const { return writeFailure_; }

    // Keeps a quick phrase in the session as it is said.
    void noteQuickPhrase(const QuickPhrase& phrase);
    // The answer every exercise gives to a quick phrase.
    void answerQuickPhrase(const QuickPhrase& phrase);

    // Closes and stores the session, then shows its summary; a failed write keeps it running.
    void finish();
    void answerGeneralization(const std::string& value);
    const std::string& savedSessionId() const { return savedSessionId_; }
    const Json& savedSession() const { return savedSession_; }

private:
    void offerAdaptiveStop();

    ExerciseRunState& state_;
    DataService& data_;
    const Clock& clock_;
    std::unique_ptr<Random> ownRandom_;
    Random* random_;
    ExerciseType type_ = ExerciseType::Naming;
    ItemView view_;
    std::optional<std::string> writeFailure_; // the message of this event's failed write
    std::map<std::string, OptionMark> marks_;
    std::string savedSessionId_;
    Json savedSession_;
    bool generalizationAnswered_ = false;
};

// The answer recorded for a skipped item.
inline constexpr const char* kSkippedAnswer = "[saltato]";

// " Assetto corrente: {supportLabel}." when the support configuration has a band, else empty.
std::string supportSettingSuffix(const Json& supportConfig);

// The level context of the item header: by type (naming, comprehension, reading) and level, then
// the support setting's suffix. Empty for the other types.
std::string levelContextText(const std::string& type, int level, const Json& supportConfig);
// The level context alone, by type and level; empty for types without one.
std::string levelContextText(std::string_view type, int level);

// The option's key: its id, else its text, else its word.
std::string optionKey(const Json& option);
// An option record as the screen shows it.
OptionView optionView(const Json& option, OptionMark mark);
// The option named by `key`: by id, else by text or word after normalisation.
const Json* findOption(const Json& options, const std::string& key);

// Closes an earlier session whose pending copy holds answers, as the recovery prompt does, and
// stores it; returns the stored record, or nothing when there was none to store.
std::optional<Json> storeEarlierPendingSession(DataService& data, TimeMs now);

// Summary figures of a stored session.
SummaryView buildSessionSummary(const Json& session, const Json& profile);

} // namespace nomeva
