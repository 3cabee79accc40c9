/*
 * Turns an item record into the stimulus a learner meets and the options to choose from, and times
 * the word highlighting of a read-aloud. The two prompt choosers build a list of modes, in which a
 * repeated name acts as a weight, and hand it to one picker that drops the modes the record cannot
 * fill. Options are filtered, shuffled and returned as JSON arrays. Random draws come from the
 * caller's source, and nothing is kept between calls.
 */
#include "engine/item_prompts.h"

#include "content/assisted_reading.h"
#include "content/text_case.h"
#include "engine/distractor_options.h"

#include <algorithm>
#include <optional>

namespace nomeva {

namespace {

bool isAssisted(const Json& item)
{
    return jsonString(item, "reading_mode") == "assisted";
}

// Gives no prompt when the record cannot fill the mode, which lets pickPrompt leave that mode out.
// A mode other than "word" or "definition" is handled as a sentence. With `reading` set, a written
// word carries no speech text and definitions are refused.
std::optional<Prompt> promptOf(const Json& word, std::string_view mode, bool reading)
{
    if (mode == "word") {
        const std::string upper = toUpperText(jsonString(word, "word"));
        if (reading)
            return Prompt{"word", upper, std::nullopt, "Modalità: parola scritta"};
        return Prompt{"word", upper, jsonString(word, "word"), "Modalità: parola"};
    }
    if (mode == "definition") {
        const std::string definition = jsonString(word, "definition");
        if (definition.empty() || reading)
            return std::nullopt;
        return Prompt{"definition", definition, definition, "Modalità: descrizione breve"};
    }
    auto sentence = buildSentencePrompt(word);
    if (sentence && reading)
        sentence->label = "Modalità: frase da leggere";
    return sentence;
}

Prompt pickPrompt(const Json& word, std::vector<std::string> modes, const Json& supportConfig, bool reading,
                  Random& random)
{
    if (!jsonBool(supportConfig, "allowSentencePrompt", true))
        std::erase(modes, std::string("sentence"));
    std::vector<Prompt> candidates;
    for (const auto& mode : modes)
        if (auto prompt = promptOf(word, mode, reading))
            candidates.push_back(std::move(*prompt));
    // The word mode returns a prompt whatever the record holds, so this dereference has a value;
    // the other two modes may give none.
    if (candidates.empty())
        return *promptOf(word, "word", reading);
    // Repeats survive as separate candidates: {"word", "word", "definition"} gives the word two
    // slots of three, or both slots when the definition is empty.
    return candidates[static_cast<std::size_t>(random.below(candidates.size()))];
}

} // namespace

Prompt chooseComprehensionPrompt(const Json& word, int level, const Json& supportConfig, Random& random)
{
    // The "elevato" band gets the level 1 list whatever the level. Levels other than 1 and 2, zero
    // included, take the last list, where the sentence holds two of four slots.
    const bool high = jsonString(supportConfig, "band") == "elevato";
    std::vector<std::string> modes = high || level == 1 ? std::vector<std::string>{"word", "word", "definition"}
        : level == 2 ? std::vector<std::string>{"word", "definition", "sentence"}
                     : std::vector<std::string>{"definition", "sentence", "sentence", "word"};
    return pickPrompt(word, std::move(modes), supportConfig, false, random);
}

Prompt chooseReadingPrompt(const Json& item, int level, const Json& supportConfig, Random& random)
{
    if (isAssisted(item)) {
        const std::string sentence = jsonString(item, "sentence");
        const std::string speech = jsonString(item, "speechText");
        return Prompt{"assisted", sentence, speech.empty() ? sentence : speech,
                      getSentenceKindTexts(jsonString(item, "sentenceKind")).modeLabel};
    }
    const bool high = jsonString(supportConfig, "band") == "elevato";
    std::vector<std::string> modes = high || level == 1 ? std::vector<std::string>{"word", "word", "sentence"}
        : level == 2 ? std::vector<std::string>{"word", "sentence", "sentence"}
                     : std::vector<std::string>{"sentence", "sentence", "word"};
    return pickPrompt(item, std::move(modes), supportConfig, true, random);
}

Json toJson(const Prompt& prompt)
{
    return {{"mode", prompt.mode},
            {"visibleText", prompt.visibleText},
            {"speechText", prompt.speechText ? Json(*prompt.speechText) : Json(nullptr)},
            {"label", prompt.label}};
}

Json chooseFunctionalOptions(const Json& scenario, const Json& supportConfig, Random& random)
{
    std::vector<Json> right;
    std::vector<Json> wrong;
    // The first option flagged correct goes to `right`; a later one with the flag joins `wrong`
    // and may be cut with the others.
    if (const auto options = scenario.find("options"); options != scenario.end() && options->is_array())
        for (const auto& option : *options)
            if (option.is_object())
                (jsonBool(option, "isCorrect") && right.empty() ? right : wrong).push_back(option);
    const long long configured = jsonInt(supportConfig, "optionCount", 0);
    const long long all = static_cast<long long>(right.size() + wrong.size());
    const long long count = configured > 0 ? configured : all;
    // Shuffling before the cut makes it random which wrong options survive; the second shuffle,
    // below, keeps the correct one from standing first each time.
    shuffleInPlace(wrong, random);
    // With one correct and four wrong options, an optionCount of 3 keeps 3 - 1 = 2 wrong ones,
    // while 10 gives 9 and is held to 4.
    const auto wrongKept = static_cast<std::size_t>(std::clamp<long long>(count - static_cast<long long>(right.size()), 0,
                                                                           static_cast<long long>(wrong.size())));
    std::vector<Json> shown = right;
    shown.insert(shown.end(), wrong.begin(), wrong.begin() + static_cast<std::ptrdiff_t>(wrongKept));
    shuffleInPlace(shown, random);
    return Json(shown);
}

Json chooseAssistedOptions(const Json& item, Random& random)
{
    std::vector<Json> options;
    if (const auto list = item.find("options"); list != item.end() && list->is_array())
        for (const auto& option : *list)
            if (option.is_object())
                options.push_back(option);
    shuffleInPlace(options, random);
    return Json(options);
}

std::vector<std::string> splitReadingWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!current.empty())
                words.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before the next word
            // starts.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

// Two words give steps at 0 and 740 ms, then the clearing step at 2 * 740 + 850 = 2330 ms. Empty
// text still yields the clearing step, at 850 ms.
std::vector<ReadAlongStep> readAlongSteps(std::string_view spokenText)
{
    const auto words = splitReadingWords(spokenText);
    std::vector<ReadAlongStep> steps;
    const int count = static_cast<int>(words.size());
    for (int i = 0; i < count; ++i)
        steps.push_back({kReadAlongWordMs * i, i});
    steps.push_back({kReadAlongWordMs * count + kReadAlongTailMs, -1});
    return steps;
}

} // namespace nomeva
