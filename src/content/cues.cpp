/*
 * Builds the aids shown with an exercise item and the sentence prompt derived from a word. The
 * build functions read JSON members and append cues from general to specific, dropping those whose
 * source text is missing. `orderCuesByBand` is a separate step: it takes a finished list and sorts
 * it by exercise type and band. The two are tied only by the stage strings, which must match
 * letter for letter, since an unlisted stage sinks to the end of the order.
 */
#include "content/cues.h"

#include "common/text.h"
#include "content/curriculum.h"
#include "content/normalize.h"
#include "content/text_case.h"

#include <algorithm>
#include <array>

namespace nomeva {

namespace {

// Compared with cue text that has gone through `normalizeAnswer`, so it must be written in that
// normalised form.
constexpr std::string_view kLetterCuePrefix = "inizia con la lettera";

// A `cues` entry that isn't a string becomes an empty string, which both callers then pass over as
// blank. Anything but an object with a `cues` array gives an empty list.
std::vector<std::string> cueTexts(const Json& word)
{
    std::vector<std::string> out;
    const auto it = word.is_object() ? word.find("cues") : word.end();
    if (!word.is_object() || it == word.end() || !it->is_array())
        return out;
    for (const auto& cue : *it)
        out.push_back(cue.is_string() ? cue.get<std::string>() : std::string());
    return out;
}

// The first cue that says something about the word rather than naming its first letter.
std::optional<std::string> firstContextCue(const Json& word)
{
    for (const auto& cue : cueTexts(word))
        if (!isBlank(cue) && !normalizeAnswer(cue).starts_with(kLetterCuePrefix))
            return cue;
    return std::nullopt;
}

void addIfText(std::vector<Cue>& cues, std::string_view stage, const std::string& text)
{
    if (!isBlank(text))
        cues.push_back({std::string(stage), text});
}

// Compares single bytes with the five plain lowercase vowels, so callers pass normalised text; an
// accented vowel counts only if normalisation has already reduced it.
bool isVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

std::string compactNormalized(std::string_view word)
{
    auto normalized = normalizeAnswer(word);
    std::erase(normalized, ' ');
    return normalized;
}

} // namespace

Json toJson(const Cue& cue)
{
    return Json{{"stage", cue.stage}, {"text", cue.text}};
}

Json toJson(const std::vector<Cue>& cues)
{
    Json out = Json::array();
    for (const auto& cue : cues)
        out.push_back(toJson(cue));
    return out;
}

std::vector<Cue> buildNamingCues(const Json& word)
{
    std::vector<Cue> cues;
    const auto definition = jsonString(word, "definition");
    if (!isBlank(definition))
        cues.push_back({"semantico", "Descrizione breve: " + definition});

    const auto field = jsonString(word, "semantic_field");
    if (auto context = firstContextCue(word))
        cues.push_back({"contestuale", *context});
    else if (!field.empty())
        cues.push_back({"contestuale", "Area utile: " + formatFieldName(field) + "."});

    const auto target = jsonString(word, "word");
    if (!target.empty()) {
        cues.push_back({"fonologico", "Inizia con la lettera " + firstCharacterUpper(target) + "."});
        cues.push_back({"fonemico-sillabico", "Prima parte utile: " + firstPartHint(target) + ". Ha circa " +
                                                  std::to_string(countSyllables(target)) + " sillabe."});
    }
    return cues;
}

std::vector<Cue> buildComprehensionCues(const Json& word, std::optional<std::string_view> prompt)
{
    std::vector<Cue> cues;
    const auto definition = jsonString(word, "definition");
    if (!isBlank(definition))
        cues.push_back({"semantico", "Descrizione: " + definition});

    // Both sides are normalised, so a cue that differs from the prompt only in what normalisation
    // removes still counts as a repeat and is skipped. Without a prompt the comparison is against
    // empty text.
    const auto shown = normalizeAnswer(prompt.value_or(std::string_view{}));
    std::optional<std::string> context;
    for (const auto& cue : cueTexts(word)) {
        if (!isBlank(cue) && normalizeAnswer(cue) != shown) {
            context = cue;
            break;
        }
    }
    const auto field = jsonString(word, "semantic_field");
    if (context)
        cues.push_back({"contestuale", *context});
    else if (!field.empty())
        cues.push_back({"contestuale", "Area semantica: " + formatFieldName(field) + "."});

    // Added unconditionally, so this list holds at least one cue even for an empty record.
    cues.push_back({"selettivo", "Confronta prima le immagini più lontane dal significato e scartale con calma."});
    return cues;
}

std::vector<Cue> buildReadingCues(const Json& item)
{
    std::vector<Cue> cues;
    // Assisted items draw on their own members and return early, so they get no cues about letters
    // or first parts.
    if (jsonString(item, "reading_mode") == "assisted") {
        const auto label = jsonString(item, "visualLabel");
        if (!isBlank(label))
            cues.push_back({"semantico", "Supporto visivo: " + label + "."});
        addIfText(cues, "contestuale", jsonString(item, "caregiverHint"));
        addIfText(cues, "selettivo", jsonString(item, "generalizationHint"));
        return cues;
    }

    const auto definition = jsonString(item, "definition");
    if (!isBlank(definition))
        cues.push_back({"semantico", "Descrizione: " + definition});
    const auto field = jsonString(item, "semantic_field");
    if (!field.empty())
        cues.push_back({"contestuale", "Area semantica: " + formatFieldName(field) + "."});
    const auto target = jsonString(item, "word");
    if (!target.empty()) {
        cues.push_back({"fonologico", "La parola inizia con la lettera " + firstCharacterUpper(target) + "."});
        cues.push_back({"fonemico-sillabico", "Prima parte utile: " + firstPartHint(target) + "."});
    }
    return cues;
}

std::vector<Cue> buildFunctionalCues(const Json& scenario)
{
    std::vector<Cue> cues;
    addIfText(cues, "contestuale", jsonString(scenario, "context"));
    addIfText(cues, "funzionale", jsonString(scenario, "successNote"));
    cues.push_back({"selettivo", "Cerca la frase che risolve il bisogno in modo più diretto, non quella solo plausibile."});
    return cues;
}

// For "naming" and "lieve", cues built as semantico, contestuale, fonologico, fonemico-sillabico
// rank 3, 0, 1, 2, which moves semantico to the end.
std::vector<Cue> orderCuesByBand(std::string_view type, std::vector<Cue> cues, std::string_view band)
{
    using Sequence = std::vector<std::string_view>;
    struct Bands {
        Sequence elevato, medio, lieve;
    };
    static const Bands lexical{
        {"semantico", "contestuale", "fonologico", "fonemico-sillabico"},
        {"contestuale", "semantico", "fonologico", "fonemico-sillabico"},
        {"contestuale", "fonologico", "fonemico-sillabico", "semantico"},
    };
    static const Bands choice{
        {"semantico", "contestuale", "selettivo", "fonologico", "fonemico-sillabico"},
        {"contestuale", "semantico", "selettivo", "fonologico", "fonemico-sillabico"},
        {"selettivo", "contestuale", "semantico", "fonologico", "fonemico-sillabico"},
    };
    static const Bands functional{
        {"contestuale", "funzionale", "selettivo"},
        {"funzionale", "contestuale", "selettivo"},
        {"selettivo", "funzionale", "contestuale"},
    };

    // Any type not named here, "functional" included, takes the functional sequences.
    const Bands& bands = (type == "naming" || type == "writing" || type == "sfa")  ? lexical
                         : (type == "comprehension" || type == "reading") ? choice
                                                                           : functional;
    const Sequence& sequence = band == "elevato" ? bands.elevato : band == "lieve" ? bands.lieve : bands.medio;
    // A stage missing from the sequence gets the sequence length as rank, one above the last
    // listed stage; the stable sort then keeps such cues in their incoming order.
    const auto rank = [&](const Cue& cue) {
        const auto it = std::find(sequence.begin(), sequence.end(), cue.stage);
        return static_cast<std::size_t>(it - sequence.begin());
    };
    std::stable_sort(cues.begin(), cues.end(), [&](const Cue& a, const Cue& b) { return rank(a) < rank(b); });
    return cues;
}

// Cuts after the first vowel that follows the first letter. In "scarpe" that is the `a` at index
// 2, so the cut is 3 and gives "SCA"; in "acqua" the opening vowel is passed over and the `u` at
// index 3 gives "ACQU".
std::string firstPartHint(std::string_view word)
{
    const auto compact = compactNormalized(word);
    if (compact.empty())
        return {};
    // Words of up to three letters are shown whole, so here the hint is the full answer.
    if (compact.size() <= 3)
        return toUpperText(compact);
    std::size_t cut = 1;
    for (std::size_t i = 1; i < compact.size(); ++i) {
        if (isVowel(compact[i])) {
            cut = i + 1;
            break;
        }
    }
    // Matters when no vowel follows the first letter: the cut is still 1 and two letters are shown
    // instead.
    cut = std::max<std::size_t>(cut, 2);
    return toUpperText(compact.substr(0, cut));
}

// Adjacent vowels count as one run, so "acqua" gives 2 (a, ua) and "aereo" gives 1. The result is
// an estimate, and the naming cue words it with "circa".
int countSyllables(std::string_view word)
{
    // Blanks stay: a vowel run never spans two words ("senso unico").
    const auto normalized = normalizeAnswer(word);
    int runs = 0;
    bool inRun = false;
    for (const char c : normalized) {
        const bool vowel = isVowel(c);
        if (vowel && !inRun)
            ++runs;
        inRun = vowel;
    }
    return std::max(runs, 1);
}

std::optional<Prompt> buildSentencePrompt(const Json& word)
{
    auto source = firstContextCue(word);
    if (!source) {
        const auto definition = jsonString(word, "definition");
        if (!isBlank(definition))
            source = definition;
    }
    if (!source)
        return std::nullopt;
    // The spoken text is the bare source without the "Nel quotidiano" lead-in. That is the form
    // `buildComprehensionCues` can match against the word's own cues to avoid repeating it.
    return Prompt{"sentence", "Nel quotidiano: " + *source, *source, "Modalità: frase breve"};
}

} // namespace nomeva
