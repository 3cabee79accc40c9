#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/board.h"
#include "engine/current_profile.h"
#include "engine/item_view.h"

#include <string>
#include <vector>

namespace nomeva {

struct BaselineOptionView {
    std::string id;
    std::string label;
    std::string imagePath; // the picture, when the option has one
    std::string symbol;    // shown instead of a picture (or when it cannot be shown); may be empty
    std::string mark;      // "", "correct" or "wrong"
    bool enabled = true;

    bool operator==(const BaselineOptionView&) const = default;
};

struct BaselineView {
    std::string screen = "dashboard"; // "baseline-assessment" while the observation runs
    int index = 0;
    int progressPercent = 0;
    std::string step;             // "Osservazione guidata {n} di 4"
    std::string attemptCounter;   // "Tentativo {n}"
    std::string typeChip;
    std::string titleChip;
    std::string statusChip;       // "Elementi osservati" or "Aiuto usato"
    std::string stimulusChip;
    std::string stimulusKind;     // image, text, scenario
    std::string imagePath;
    std::string emoji;            // the fallback of the picture, or the stimulus alone
    std::string imageDescription;
    std::string text;             // the written stimulus of text and scenario items
    MessageLine question{"", "info"};
    MessageLine cues{"L'aiuto comparirà qui solo se serve.", "idle"};
    MessageLine status{"", "info"};
    std::vector<BaselineOptionView> options;
    bool nextVisible = false;
    bool skipEnabled = true;
    Json observations = Json::array(); // [{type, status}] of the items done
};

// stable: right at the first attempt without the aid; guided: right after the aid or at a later
// attempt; supported: skipped or never right.
std::string baselineStatus(bool correct, bool skipped, int attempts, bool cueUsed);

// The guided baseline observation: four items, an aid, skip, one observation per item, and the
// profile updated once the fourth is done. Nothing is saved before then.
class BaselinePresenter {
public:
    BaselinePresenter(CurrentProfile& profile, const Clock& clock, Random& random);

    void start();
    void choose(const std::string& optionId);
    void aid();
    void skip();
    // After the fourth item: saves the profile; a failed save keeps everything for a retry.
    void next();
    // Back or Home before the end: the observations are dropped.
    void leave();

    const BaselineView& view() const { return view_; }
    bool running() const { return running_; }
    // The profile as saved by the last completion, or null.
    const Json& savedProfile() const { return saved_; }

private:
    void showItem();
    void record(const BaselineOption* chosen, bool correct, bool skipped);
    const BaselineItem* item() const;

    CurrentProfile& profile_;
    const Clock& clock_;
    Random& random_;
    BaselineView view_;
    bool running_ = false;
    int attempts_ = 0;
    bool cueUsed_ = false;
    bool itemDone_ = false;
    Json saved_;
};

} // namespace nomeva
