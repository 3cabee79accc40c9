#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct QuickPhrase {
    std::string id;
    std::string label;
    std::string icon;
    std::string category; // signal, refusal, need, orientation
    int priority = 1;     // 1 = essential
    std::vector<std::string> contexts;
};

const std::vector<QuickPhrase>& getQuickPhraseBoard();
// Nothing for an unknown id.
const QuickPhrase* findQuickPhrase(std::string_view id);
// The entries for the screen of the type: priority 1 and at most 5, or, for the augmentative
// access profile, priority 2 and at most 12; in table order.
std::vector<QuickPhrase> getQuickPhrases(std::string_view type, std::string_view accessProfileId);
// The dashboard's board of needs and refusals.
std::vector<QuickPhrase> getDashboardQuickPhrases();
Json toJson(const QuickPhrase& phrase);

struct BaselineStimulus {
    std::string kind; // image, text, scenario
    std::string imagePath;
    std::string emoji;
    std::string text;
    std::string chip;
};

struct BaselineOption {
    std::string id;
    std::string label;
    std::string imagePath; // empty when the option has no picture
    bool isCorrect = false;
};

struct BaselineItem {
    std::string id;
    std::string type;
    std::string title;
    std::string promptLabel;
    std::string question;
    std::string cue;
    BaselineStimulus stimulus;
    std::vector<BaselineOption> options;
};

// The four items of the guided baseline observation, in order.
const std::vector<BaselineItem>& getBaselineItems();
Json toJson(const BaselineItem& item);

} // namespace nomeva
