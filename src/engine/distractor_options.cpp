/*
 * Picks the wrong options shown beside a target word by ranking the rest of the corpus. One score,
 * competition, measures how alike two words are; another, suitability, is highest when that
 * likeness lies near an aim set by level and prompt mode. The ranked list is walked from the top,
 * passing over words that would also answer the item, until enough are found. Chance enters only
 * in the final shuffle, so the same input gives the same set of options in a varying order.
 */
#include "engine/distractor_options.h"

#include "content/cues.h"
#include "content/curriculum.h"
#include "content/normalize.h"
#include "content/text_case.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace nomeva {
namespace {

// Counts the bytes that do not continue a UTF-8 character, so "è" counts as one although it takes
// two bytes.
std::size_t codePointCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The result is a view into `text`, so the string behind it must outlive it. Empty text gives an
// empty view.
std::string_view firstCodePoint(std::string_view text)
{
    std::size_t end = text.empty() ? 0 : 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(0, end);
}

long long levelOf(const Json& word)
{
    const auto it = word.find("difficulty_level");
    // A missing or non-numeric level counts as level 1.
    return it != word.end() && it->is_number() ? it->get<long long>() : 1;
}

bool hasPicture(const Json& word)
{
    return !jsonString(word, "image_path").empty();
}

const ContentModule* moduleOf(const Json& word)
{
    return findModuleForField(jsonString(word, "semantic_field"));
}

bool sameModule(const ContentModule* a, const ContentModule* b)
{
    // Two words without a known module do not share one, hence the null test before the
    // comparison.
    return a != nullptr && a == b;
}

bool listsId(const Json& word, const Json& id)
{
    const auto it = word.find("comprehension_distractors");
    return it != word.end() && it->is_array() && std::find(it->begin(), it->end(), id) != it->end();
}

// Normalised, without a leading article: what the evaluation's word overlap reduces a form to.
std::string bareForm(std::string_view text)
{
    std::string folded = normalizeAnswer(text);
    // At most one article is removed. The space after each keeps "lago" from being cut to "go".
    for (std::string_view article : {"il ", "lo ", "la ", "l ", "i ", "gli ", "le "})
        if (folded.starts_with(article))
            return folded.substr(article.size());
    return folded;
}

std::set<std::string> acceptedBareForms(const Json& word)
{
    std::set<std::string> forms{bareForm(jsonString(word, "word"))};
    const auto it = word.find("accepted_variants");
    if (it != word.end() && it->is_array())
        for (const auto& variant : *it)
            if (variant.is_string())
                if (auto form = bareForm(variant.get<std::string>()); !form.empty())
                    forms.insert(std::move(form));
    // An empty form would make any two words without text count as answers for each other.
    forms.erase(std::string());
    return forms;
}

int aimFor(long long level, std::string_view mode)
{
    // A higher aim asks for options closer to the target: level 2 with a sentence prompt aims at
    // 28 + 6 = 34. Levels outside 1 to 3 start from 20.
    int aim = level == 1 ? 12 : level == 2 ? 28 : level == 3 ? 42 : 20;
    if (mode == "word")
        aim -= 4;
    else if (mode == "sentence")
        aim += 6;
    else if (mode == "definition")
        aim += 2;
    return aim;
}

// Adds up points for likeness, from 0 to 66, with the shared semantic field weighing most. The
// `contains` tests keep a field missing from `other` from matching one that is missing from the
// target too.
int competition(const Json& target, const Json& other)
{
    const auto field = jsonString(target, "semantic_field");
    int score = 0;
    if (other.contains("semantic_field") && jsonString(other, "semantic_field") == field)
        score += 30;
    if (sameModule(moduleOf(target), moduleOf(other)))
        score += 8;
    if (other.contains("category") && jsonString(other, "category") == jsonString(target, "category"))
        score += 4;
    const auto a = jsonString(target, "word");
    const auto b = jsonString(other, "word");
    // Compares whole characters as stored, so "C" and "c" differ.
    if (!a.empty() && firstCodePoint(a) == firstCodePoint(b))
        score += 8;
    const auto la = static_cast<long long>(codePointCount(a));
    const auto lb = static_cast<long long>(codePointCount(b));
    if (std::llabs(la - lb) <= 2)
        score += 6;
    const auto levelGap = std::llabs(levelOf(target) - levelOf(other));
    score += levelGap == 0 ? 10 : levelGap == 1 ? 5 : 0;
    return score;
}

int suitability(const Json& target, const Json& other, int aim)
{
    int score = 0;
    if (listsId(target, other.value("id", Json())))
        score += 16;
    if (hasPicture(other))
        score += hasPicture(target) ? 8 : 3;
    if (sameModule(moduleOf(target), moduleOf(other)))
        score += 6;
    // Distance from the aim costs the same in both directions: too alike is as bad as too
    // different. With aim 30 and competition 24, pictures on both words and a shared module give 8
    // + 6 - 6 = 8. The result may be negative, since only the order matters.
    return score - std::abs(competition(target, other) - aim);
}

} // namespace

std::optional<std::string> promptTextForMode(const Json& word, std::string_view mode)
{
    if (mode == "word")
        return toUpperText(jsonString(word, "word"));
    if (mode == "definition") {
        const auto definition = jsonString(word, "definition");
        return definition.empty() ? std::nullopt : std::optional<std::string>(definition);
    }
    if (mode == "sentence") {
        const auto prompt = buildSentencePrompt(word);
        return prompt ? std::optional<std::string>(prompt->visibleText) : std::nullopt;
    }
    return std::nullopt;
}

bool isAlsoRightAnswer(const Json& target, const Json& candidate, std::string_view mode)
{
    const auto targetForms = acceptedBareForms(target);
    const auto candidateForms = acceptedBareForms(candidate);
    if (targetForms.contains(bareForm(jsonString(candidate, "word"))) ||
        candidateForms.contains(bareForm(jsonString(target, "word"))))
        return true;
    // Different words can share a definition or a sentence. A prompt missing on either side is no
    // match.
    const auto targetPrompt = promptTextForMode(target, mode);
    const auto candidatePrompt = promptTextForMode(candidate, mode);
    return targetPrompt && candidatePrompt && normalizeAnswer(*targetPrompt) == normalizeAnswer(*candidatePrompt);
}

std::vector<Json> selectDistractorOptions(const Json& target, const Json& corpus, long long level,
                                          std::string_view promptMode, int optionCount, Random& random)
{
    struct Ranked {
        int suitability;
        // Points into `corpus`; a word is copied only once it is chosen.
        const Json* word;
    };
    const int aim = aimFor(level, promptMode);
    // A target without an id gets null here, and then corpus words without an id are left out as
    // well.
    const Json targetId = target.value("id", Json());
    std::vector<Ranked> ranked;
    if (corpus.is_array())
        for (const auto& other : corpus)
            if (other.is_object() && other.value("id", Json()) != targetId)
                ranked.push_back({suitability(target, other, aim), &other});
    // The stable sort keeps words of equal score in corpus order, so the choice is repeatable.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.suitability > b.suitability; });

    // An option count of 4 asks for 3 distractors; 0 or 1 still asks for one.
    const auto wanted = static_cast<std::size_t>(std::max(1, optionCount - 1));
    const auto field = jsonString(target, "semantic_field");
    bool fieldTaken = false;
    std::vector<Json> options{target};
    for (const auto& [score, other] : ranked) {
        if (options.size() - 1 >= wanted)
            break;
        const bool sameField = other->contains("semantic_field") && jsonString(*other, "semantic_field") == field;
        // At level 1 a single distractor may come from the target's field. Later ones are passed
        // over for good, even if the list then ends short.
        if (level == 1 && sameField && fieldTaken)
            continue;
        // Two right pictures would make the item unanswerable.
        if (isAlsoRightAnswer(target, *other, promptMode))
            continue;
        // Set only for a word that is really taken, so one rejected as a right answer does not use
        // up the place.
        fieldTaken = fieldTaken || sameField;
        options.push_back(*other);
    }
    // The target has stood first until now; after this its position tells nothing, so it must be
    // found by its content.
    shuffleInPlace(options, random);
    return options;
}

} // namespace nomeva
