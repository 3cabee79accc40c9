#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// "correct", "near" or "incorrect".
std::string evaluateNamingAnswer(std::string_view answer, const Json& target, std::string_view inputMode);

// "exact", "near", "partial" or "wrong"; writing and semantic feature analysis.
std::string classifyWrittenAnswer(std::string_view answer, std::string_view targetWord, const Json& acceptedVariants);

// Levenshtein distance over code points.
int editDistance(std::string_view a, std::string_view b);
// Weighted edit distance over code points: similar sounds and vowels cost less than other changes.
double phoneticDistance(std::string_view a, std::string_view b);

// The forms an answer may equal: the word, the word with each article, and the non-empty variants,
// all normalised, without repeats. A word that normalises to nothing gives no article forms.
std::vector<std::string> acceptedNamingForms(const Json& target);

// What a wrong tap on a word option says about the choice (comprehension, standard reading).
Json classifyDistractorChoice(const Json& target, const Json& chosen);
// The same for an option of an assisted reading item or a functional scenario.
Json classifyAssistedReadingChoice(const Json& item, std::string_view optionText);
Json classifyFunctionalChoice(const Json& scenario, const Json& option);

// The feedback line of a wrong word option; `attempts` counts the tap itself.
std::string choiceErrorMessage(const Json& errorPattern, int attempts);

// isCorrect and nearMatch of an outcome of either kind.
bool outcomeCountsAsCorrect(std::string_view outcome);
bool outcomeIsNear(std::string_view outcome);

} // namespace nomeva
