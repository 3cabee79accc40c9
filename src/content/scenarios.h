#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The functional scenarios in catalogue order (records as authored, snake case members kept).
const Json& getFunctionalScenarios();
// Nothing (nullptr) for an unknown id.
const Json* findFunctionalScenario(std::string_view id);

// The caption above a scenario; "Scenario funzionale" for a module without one.
std::string getScenarioModuleCaption(std::string_view moduleId);
// (moduleId, caption) in table order, the fallback last with an empty id.
const std::vector<std::pair<std::string, std::string>>& getScenarioModuleCaptions();

struct FeedbackTag {
    std::string tag;
    std::string feedback; // empty for `functional-direct`: its text is the scenario's success note
    std::string status;
};

const std::vector<FeedbackTag>& getFeedbackTags();

struct FunctionalChoiceOutcome {
    std::string feedback;
    std::string status;
};

// What choosing an option of a scenario shows: the feedback line and the status line.
FunctionalChoiceOutcome describeFunctionalChoice(const Json& scenario, const Json& option);

// The option with `isCorrect` true; nullptr when there is none.
const Json* findCorrectOption(const Json& scenario);

} // namespace nomeva
