#pragma once

#include "common/json.h"
#include "common/random.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The option count used when the support configuration gives none.
inline constexpr int kDefaultOptionCount = 4;

// The text a word shows as its prompt in a mode: "word" {WORD}, "definition" the definition,
// "sentence" the sentence prompt; nothing when the word has no prompt of that mode.
std::optional<std::string> promptTextForMode(const Json& word, std::string_view mode);

// True when `candidate` would also be a right answer for `target`: its word is an accepted form of
// the target or the other way round (after normalisation, articles included), or its own prompt in
// `mode` reads the same as the target's.
bool isAlsoRightAnswer(const Json& target, const Json& candidate, std::string_view mode);

// The picture options of a comprehension or reading item: the target and max(1, optionCount - 1)
// distractors from `corpus` chosen by suitability for the level and prompt mode, shuffled.
// Words that would also be right answers are never offered. A small corpus gives fewer options.
std::vector<Json> selectDistractorOptions(const Json& target, const Json& corpus, long long level,
                                          std::string_view promptMode, int optionCount, Random& random);

} // namespace nomeva
