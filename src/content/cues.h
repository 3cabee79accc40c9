#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// One aid: its stage name is shown to the person ("Aiuto semantico: ...").
struct Cue {
    std::string stage; // semantico, contestuale, fonologico, fonemico-sillabico, selettivo, funzionale
    std::string text;

    bool operator==(const Cue&) const = default;
};

Json toJson(const Cue& cue);
Json toJson(const std::vector<Cue>& cues);

// The stimulus shown for an item in comprehension and reading.
struct Prompt {
    std::string mode; // "word", "definition", "sentence" or "assisted"
    std::string visibleText;
    std::optional<std::string> speechText;
    std::string label;
};

// Naming and writing: definition, first useful cue (or the field), first letter, first part and syllables.
std::vector<Cue> buildNamingCues(const Json& word);
// Comprehension: the context cue never repeats the prompt already on screen (its spoken text).
std::vector<Cue> buildComprehensionCues(const Json& word, std::optional<std::string_view> prompt);
// Reading: a corpus word, or an assisted reading item (its `reading_mode` is "assisted").
std::vector<Cue> buildReadingCues(const Json& item);
std::vector<Cue> buildFunctionalCues(const Json& scenario);

// Stable reorder by the stage sequence of the type and band (an unknown band reads as "medio");
// stages outside the sequence go last in their own order.
std::vector<Cue> orderCuesByBand(std::string_view type, std::vector<Cue> cues, std::string_view band);

// "pane" -> "PA", "scarpe" -> "SCA", "acqua" -> "ACQU", "re" -> "RE".
std::string firstPartHint(std::string_view word);
// Runs of vowels in the normalised word, at least 1.
int countSyllables(std::string_view word);

// "Nel quotidiano: {source}" from the first non-letter cue, else the definition; nothing without either.
std::optional<Prompt> buildSentencePrompt(const Json& word);

} // namespace nomeva
