#pragma once

#include "common/json.h"
#include "common/random.h"
#include "content/cues.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The stimulus of a comprehension item, picked from the modes its level and band allow.
Prompt chooseComprehensionPrompt(const Json& word, int level, const Json& supportConfig, Random& random);
// The stimulus of a reading item; an assisted item always reads its own sentence.
Prompt chooseReadingPrompt(const Json& item, int level, const Json& supportConfig, Random& random);
Json toJson(const Prompt& prompt);

// The options of a scenario: the correct one and optionCount - 1 wrong ones, shuffled.
Json chooseFunctionalOptions(const Json& scenario, const Json& supportConfig, Random& random);
// The three text options of an assisted reading item, shuffled.
Json chooseAssistedOptions(const Json& item, Random& random);

// The words of a reading text: trimmed and split at runs of white space.
std::vector<std::string> splitReadingWords(std::string_view text);

// One timed step of the assisted read-aloud: the word to highlight, or -1 to clear.
struct ReadAlongStep {
    int delayMs = 0;
    int wordIndex = -1;

    bool operator==(const ReadAlongStep&) const = default;
};
inline constexpr int kReadAlongWordMs = 740;
inline constexpr int kReadAlongTailMs = 850;
// A step per word, 740 ms apart, then the clearing step 850 ms after the last word's slot ends.
std::vector<ReadAlongStep> readAlongSteps(std::string_view spokenText);

} // namespace nomeva
