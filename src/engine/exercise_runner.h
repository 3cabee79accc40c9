#pragma once

#include "common/json.h"
#include "content/board.h"
#include "content/cues.h"
#include "engine/item_session.h"

#include <memory>
#include <string>
#include <vector>

namespace nomeva {

// How one family of exercises runs an item over the shared item session. The presenter checks
// that an item of the session's type is on screen before it calls any of these. An event the
// family does not have answers false and changes nothing.
class ExerciseRunner {
public:
    explicit ExerciseRunner(ItemSession& session) : session_(session) {}
    virtual ~ExerciseRunner() = default;
    ExerciseRunner(const ExerciseRunner&) = delete;
    ExerciseRunner& operator=(const ExerciseRunner&) = delete;

    // A new item: its options, prompt or feature cards and its status line.
    virtual void layOutItem() = 0;
    // The family's part of the item header, over the shared one.
    virtual void renderHeader(ItemHeader& header) = 0;
    virtual void renderCaregiverPanel() { session_.renderCaregiverPanel(); }
    // The cue a new item starts with, where the family gives one at once.
    virtual void giveStartCues() {}

    virtual bool submitAnswer(const std::string& /*text*/, const std::string& /*inputMode*/) { return false; }
    virtual bool tapOption(const std::string& /*key*/) { return false; }
    // The next cue, or the solution once the cues are used up.
    virtual bool help() = 0;
    // `typed` is what the answer field holds.
    virtual void skip(const std::string& typed) = 0;
    // The audio or repeat button of the stimulus.
    virtual void playStimulus() {}
    // The family's own answer to a quick phrase; the shared one follows.
    virtual void quickPhrase(const QuickPhrase& /*phrase*/) {}
    virtual bool revealFeature() { return false; }
    virtual bool nextFeature() { return false; }
    virtual void highlightWord(int /*index*/) {}

protected:
    ItemSession& session_;
};

// Naming, with the guided choice of the augmentative path.
std::unique_ptr<ExerciseRunner> makeNamingRunner(ItemSession& session);
// Writing and semantic feature analysis.
std::unique_ptr<ExerciseRunner> makeWrittenRunner(ItemSession& session);
// Comprehension, reading and functional: a choice among options.
std::unique_ptr<ExerciseRunner> makeChoiceRunner(ItemSession& session);

// The guided choice of an augmentative naming item, in built order: the target, the first other
// item of the session from another semantic field (else the first other item), and "Aiutami".
Json buildGuidedChoice(const Json& target, const Json& sessionItems);

} // namespace nomeva
