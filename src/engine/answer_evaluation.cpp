/*
 * Judges what a user says, types or taps against a target. Naming and written answers are
 * normalised first, then compared as code points where letters are counted, so a multi-byte letter
 * is one character. A naming answer is tried from strict to loose: an accepted form, closeness by
 * sound or by typing, then a shared word. A written answer is tried as exact, near, then partial.
 * The tap functions describe an option as Json, and choiceErrorMessage() reads its "primary" text.
 * No state is kept between calls.
 */
#include "engine/answer_evaluation.h"

#include "content/normalize.h"
#include "content/utf8.h"

#include <algorithm>
#include <cstdlib>

namespace nomeva {

namespace {

// Code points of UTF-8 text; an invalid byte counts as one character of its own.
std::u32string codePoints(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    forEachCodePoint(text, [&](const Utf8Step& step) {
        // An invalid byte moves into the surrogate range, which valid UTF-8 never decodes to: byte
        // 0xE9 becomes 0xDCE9 and so cannot equal the real U+00E9.
        result.push_back(step.valid ? step.value : 0xDC00u + step.value);
        return true;
    });
    return result;
}

std::size_t length(std::string_view text)
{
    return codePoints(text).size();
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(' ', start);
        const auto stop = end == std::string::npos ? text.size() : end;
        // Skips the empty pieces that leading or repeated spaces would give.
        if (stop > start)
            result.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return result;
}

std::string compact(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void addOnce(std::vector<std::string>& list, std::string value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

// Variants that normalise to nothing are dropped because evaluateNamingAnswer() searches for each
// form inside the answer, and an empty string is found in every text. Anything but an array gives
// an empty list.
std::vector<std::string> normalizedVariants(const Json& variants)
{
    std::vector<std::string> result;
    if (!variants.is_array())
        return result;
    for (const auto& variant : variants)
        if (variant.is_string())
            if (auto form = normalizeAnswer(variant.get_ref<const std::string&>()); !form.empty())
                result.push_back(std::move(form));
    return result;
}

// Only unaccented lower-case vowels count. phoneticDistance() does not normalise, so an "A" or "à"
// passed to it costs as much as an unrelated letter.
bool isVowel(char32_t c)
{
    return c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u';
}

// Works in both directions, so each pair is listed once. Pairs do not chain: c-g and g-k are
// listed, but c against k still costs the full 10.
bool isSoundPair(char32_t a, char32_t b)
{
    static constexpr char32_t pairs[][2] = {{U'b', U'p'}, {U'd', U't'}, {U'c', U'g'},
                                            {U'g', U'k'}, {U'f', U'v'}, {U's', U'z'}};
    for (const auto& p : pairs)
        if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0]))
            return true;
    return false;
}

// Costs in tenths, so sums compare exactly against the limit.
int phoneticTenths(std::string_view left, std::string_view right)
{
    const auto a = codePoints(left);
    const auto b = codePoints(right);
    constexpr int gap = 6;
    // One row of the edit table is enough: before round i, row[j] is the cost of turning the first
    // i - 1 characters of a into the first j of b. The first row is all insertions.
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j) * gap;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the value up and to the left, which the update of row[j - 1] would otherwise have
        // destroyed.
        int diagonal = row[0];
        row[0] = static_cast<int>(i) * gap;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const char32_t x = a[i - 1];
            const char32_t y = b[j - 1];
            // "pane" against "bane" costs 3 and "casa" against "cosa" costs 4, while "pane"
            // against "pale" costs 10, still cheaper than a deletion plus an insertion at 12.
            const int substitution = x == y ? 0 : isSoundPair(x, y) ? 3 : (isVowel(x) && isVowel(y)) ? 4 : 10;
            const int best = std::min({row[j] + gap, row[j - 1] + gap, diagonal + substitution});
            diagonal = row[j];
            row[j] = best;
        }
    }
    return row[b.size()];
}

// Two vowel changes (4 + 4 = 8) still pass; a sound pair plus a missing letter (3 + 6 = 9) does
// not.
constexpr int kPhoneticLimitTenths = 8; // 0.85: the largest sum of tenths that stays within it

// Compares the whole answer without spaces, then each of its words, with the word and its
// variants. The joined form catches a word heard in pieces, and the single words catch a target
// inside a longer phrase. Targets under three characters are left out, because so few letters
// would match too easily.
bool closeBySound(const std::string& answer, const Json& target)
{
    std::vector<std::string> candidates{compact(answer)};
    for (auto& word : words(answer))
        addOnce(candidates, std::move(word));
    std::vector<std::string> targets;
    for (auto form : std::vector<std::string>{normalizeAnswer(jsonString(target, "word"))}) {
        if (auto c = compact(form); length(c) >= 3)
            targets.push_back(std::move(c));
    }
    for (const auto& variant : normalizedVariants(target.is_object() ? target.value("accepted_variants", Json()) : Json()))
        if (auto c = compact(variant); length(c) >= 3)
            targets.push_back(std::move(c));
    for (const auto& candidate : candidates) {
        const auto lc = static_cast<long long>(length(candidate));
        // The length check only saves work: each extra character costs at least one gap of 6, so a
        // difference of three already means 18, far over the limit.
        for (const auto& t : targets)
            if (std::llabs(lc - static_cast<long long>(length(t))) <= 2
                && phoneticTenths(candidate, t) <= kPhoneticLimitTenths)
                return true;
    }
    return false;
}

bool closeByTyping(const std::string& answer, const std::string& targetWord)
{
    if (targetWord.empty())
        return false;
    // -1 means that no word has been compared yet; it remains so when the answer has no words.
    int best = -1;
    for (const auto& word : words(answer)) {
        const int d = editDistance(word, targetWord);
        if (best < 0 || d < best)
            best = d;
    }
    if (best < 0)
        return false;
    // Short words allow one edit and longer ones two: "cane" for "pane" is distance 1 and passes,
    // while "cara" for "pane" is 2 and fails.
    return best <= (length(targetWord) <= 4 ? 1 : 2);
}

bool sharesWord(const std::string& answer, const std::vector<std::string>& forms)
{
    const auto answerWords = words(answer);
    for (const auto& form : forms)
        for (const auto& formWord : words(form))
            if (std::find(answerWords.begin(), answerWords.end(), formWord) != answerWords.end())
                return true;
    return false;
}

// Compares position by position, unlike editDistance(), so an early insertion shifts all that
// follows: "ppane" against "pane" has four mismatches and is not near. Positions past the end of
// the shorter text count as mismatches: "pan" has one.
bool isPositionallyNear(const std::u32string& a, const std::u32string& t)
{
    const auto la = static_cast<long long>(a.size());
    const auto lt = static_cast<long long>(t.size());
    if (std::llabs(la - lt) > 2)
        return false;
    const std::size_t longer = std::max(a.size(), t.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < longer; ++i)
        if (i >= a.size() || i >= t.size() || a[i] != t[i])
            ++mismatches;
    return mismatches <= 2;
}

// A missing or non-numeric level counts as 1, so two words without a level are on the same level.
long long difficultyLevel(const Json& word)
{
    const auto it = word.is_object() ? word.find("difficulty_level") : word.end();
    return word.is_object() && it != word.end() && it->is_number() ? it->get<long long>() : 1;
}

Json fieldOrNull(const Json& record)
{
    const auto it = record.is_object() ? record.find("semantic_field") : record.end();
    return record.is_object() && it != record.end() && it->is_string() ? *it : Json(nullptr);
}

} // namespace

// Uses the same single-row scheme as phoneticTenths(), with every change costing 1. If one side is
// empty, the result is the length of the other.
int editDistance(std::string_view left, std::string_view right)
{
    const auto a = codePoints(left);
    const auto b = codePoints(right);
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int best = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = row[j];
            row[j] = best;
        }
    }
    return row[b.size()];
}

double phoneticDistance(std::string_view a, std::string_view b)
{
    return phoneticTenths(a, b) / 10.0;
}

// The plain word comes first, then the article forms, then the variants. Articles are added
// without regard to gender: "pane" gives "il pane" and also "la pane".
std::vector<std::string> acceptedNamingForms(const Json& target)
{
    std::vector<std::string> forms;
    const std::string t = normalizeAnswer(jsonString(target, "word"));
    if (!t.empty())
        for (const char* prefix : {"", "il ", "la ", "lo ", "l "})
            addOnce(forms, prefix + t);
    for (auto& variant : normalizedVariants(target.is_object() ? target.value("accepted_variants", Json()) : Json()))
        addOnce(forms, std::move(variant));
    return forms;
}

std::string evaluateNamingAnswer(std::string_view answer, const Json& target, std::string_view inputMode)
{
    const std::string a = normalizeAnswer(answer);
    if (a.empty())
        return "incorrect";
    const auto forms = acceptedNamingForms(target);
    for (const auto& form : forms)
        if (a == form || a.find(form) != std::string::npos)
            return "correct";
    // Any mode other than "voice" is judged as typing. The voice check also looks at the variants,
    // while the typing check looks at the main word alone.
    if (inputMode == "voice") {
        if (closeBySound(a, target))
            return "near";
    } else if (closeByTyping(a, normalizeAnswer(jsonString(target, "word")))) {
        return "near";
    }
    if (sharesWord(a, forms))
        return "near";
    return "incorrect";
}

// Each grade is tried on all targets before the next one, so an exact match with a variant wins
// over a near match with the main word. Spaces are removed on both sides and do not count as
// errors.
std::string classifyWrittenAnswer(std::string_view answer, std::string_view targetWord, const Json& acceptedVariants)
{
    const auto a = codePoints(compact(normalizeAnswer(answer)));
    if (a.empty())
        return "wrong";
    std::vector<std::u32string> targets;
    if (auto t = compact(normalizeAnswer(targetWord)); !t.empty())
        targets.push_back(codePoints(t));
    for (const auto& variant : normalizedVariants(acceptedVariants))
        if (auto t = compact(variant); !t.empty())
            targets.push_back(codePoints(t));
    for (const auto& t : targets)
        if (a == t)
            return "exact";
    for (const auto& t : targets)
        if (isPositionallyNear(a, t))
            return "near";
    // A prefix up to two characters short has already been returned as near, so this catches
    // shorter beginnings: "for" for "forchetta" is partial. A single letter is not enough.
    if (a.size() >= 2)
        for (const auto& t : targets)
            if (t.starts_with(a))
                return "partial";
    return "wrong";
}

Json classifyDistractorChoice(const Json& target, const Json& chosen)
{
    Json tags = Json::array();
    const Json chosenField = fieldOrNull(chosen);
    // The string check keeps two records without a field, both null, from counting as the same
    // field.
    if (chosenField.is_string() && chosenField == fieldOrNull(target))
        tags.push_back("stesso campo semantico");
    const auto x = codePoints(jsonString(target, "word"));
    const auto y = codePoints(jsonString(chosen, "word"));
    // front() on an empty string is undefined, hence the checks before it.
    const bool sameStart = !x.empty() && !y.empty() && x.front() == y.front();
    if (sameStart || std::llabs(static_cast<long long>(x.size()) - static_cast<long long>(y.size())) <= 2)
        tags.push_back("forma vicina");
    if (difficultyLevel(target) == difficultyLevel(chosen))
        tags.push_back("stesso livello di difficoltà");
    const auto id = chosen.is_object() ? chosen.find("id") : chosen.end();
    // The tags were added in order of priority, so the first one is the primary reason: same
    // field, then similar form, then same level.
    return {
        {"optionId", chosen.is_object() && id != chosen.end() ? *id : Json(nullptr)},
        {"optionWord", jsonString(chosen, "word")},
        {"semanticField", chosenField},
        {"primary", tags.empty() ? Json("contrasto ampio") : tags.front()},
        {"tags", tags},
    };
}

Json classifyAssistedReadingChoice(const Json& item, std::string_view optionText)
{
    return {
        {"primary", "comprensione non ancora centrata"},
        {"optionText", std::string(optionText)},
        {"semanticField", fieldOrNull(item)},
    };
}

Json classifyFunctionalChoice(const Json& scenario, const Json& option)
{
    const std::string tag = jsonString(option, "feedbackTag");
    return {
        {"primary", tag.empty() ? "contesto non centrato" : tag},
        {"optionText", jsonString(option, "text")},
        {"semanticField", fieldOrNull(scenario)},
    };
}

// The texts compared here must match the tags of classifyDistractorChoice() exactly. Any other
// reason, such as "contrasto ampio", gives the opening alone: "Non è la scelta giusta." on the
// first attempt.
std::string choiceErrorMessage(const Json& errorPattern, int attempts)
{
    const std::string prefix = attempts >= 2 ? "Riprova con calma" : "Non è la scelta giusta";
    const std::string primary = jsonString(errorPattern, "primary");
    if (primary == "stesso campo semantico")
        return prefix + ": sei finito su uno stimolo della stessa area semantica.";
    if (primary == "forma vicina")
        return prefix + ": il distrattore era formalmente vicino al target.";
    if (primary == "stesso livello di difficoltà")
        return prefix + ": il distrattore era competitivo per livello.";
    return prefix + ".";
}

// Accepts the success words of both the naming and the writing scale; "partial" does not count.
bool outcomeCountsAsCorrect(std::string_view outcome)
{
    return outcome == "correct" || outcome == "near" || outcome == "exact";
}

bool outcomeIsNear(std::string_view outcome)
{
    return outcome == "near";
}

} // namespace nomeva
