/*
 * Builds the record of one answer and closes the session that holds such records.
 * buildResponseRecord works out the label, the observation tags and the note, and writes them with
 * the answer's data under fixed keys. The two closing functions change the session in place and
 * read those keys back: cuesUsed for the cue total, isCorrect and diaryTags for the fatigue rule,
 * timestamp for a recovered session. The answers must therefore be in the session before it is
 * closed.
 */
#include "records/session_records.h"

#include "common/time.h"
#include "content/normalize.h"

#include <algorithm>
#include <cmath>

namespace nomeva {

// The first text that is not empty wins. Without one, buildResponseRecord writes "stimolo" as the
// target word and the note names no item.
std::optional<std::string> itemLabel(const Json& item)
{
    for (const char* key : {"word", "title", "question"}) {
        const std::string text = jsonString(item, key);
        if (!text.empty())
            return text;
    }
    return std::nullopt;
}

namespace {
// Ids are compared whole, so "tired" does not match a longer id that contains it.
bool containsPhrase(const std::vector<std::string>& ids, std::initializer_list<const char*> wanted)
{
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const char* w) { return id == w; });
    });
}
} // namespace

// The checks are independent and several can apply; their order here is the order in the note. A
// wrong answer after two attempts with two cues gets "forte bisogno di mediazione" and then
// "risposta non ancora stabilizzata".
std::vector<std::string> buildDiaryTags(const DiaryInput& in)
{
    std::vector<std::string> tags;
    const auto add = [&](const char* tag) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.emplace_back(tag);
    };
    if (in.skipped)
        add("blocco o nessuna risposta");
    if (in.nearMatch)
        add("risposta utile ma incompleta");
    // The wording is compared letter for letter, so it must stay equal to what is stored under
    // primary.
    if (in.errorPatterns.is_array()
        && std::any_of(in.errorPatterns.begin(), in.errorPatterns.end(),
                       [](const Json& p) { return jsonString(p, "primary") == "stesso campo semantico"; }))
        add("risposta semantica vicina");
    if (in.isCorrect && in.attempts >= 2)
        add("autocorrezione o recupero dopo tentativi");
    // Any one of three signs is enough: two cues, a phrase asking for help, or a second attempt in
    // guided choice.
    if (in.cuesUsed >= 2 || containsPhrase(in.phraseIds, {"help", "not-clear", "word-wont-come"})
        || (in.inputMode == "guided-choice" && in.attempts >= 2))
        add("forte bisogno di mediazione");
    // A skipped item is left out because it already has its own tag above.
    if (!in.isCorrect && in.attempts >= 2 && !in.skipped)
        add("risposta non ancora stabilizzata");
    if (containsPhrase(in.phraseIds, {"too-hard"}))
        add("segnalazione carico eccessivo");
    if (containsPhrase(in.phraseIds, {"pain", "tired"}))
        add("segnalazione bisogno fisico");
    // The limit itself does not count: 12,000 gives no tag, 12,001 does. An absent latency is
    // tested first, since an empty optional must not be read.
    if (in.responseLatencyMs && *in.responseLatencyMs > 12000 && !in.skipped)
        add("latenza elevata nella risposta");
    // Both answers pass through normalizeAnswer, so differences it removes do not hide a
    // repetition.
    if (in.previousAnswer && !in.isCorrect && normalizeAnswer(*in.previousAnswer) == normalizeAnswer(in.answer))
        add("possibile perseverazione");
    return tags;
}

std::string buildDiaryNote(const std::vector<std::string>& tags, const std::optional<std::string>& word)
{
    if (!tags.empty()) {
        std::string joined;
        // The separator goes before each tag but the first, so there is none to strip at the end.
        for (const auto& tag : tags)
            joined += (joined.empty() ? "" : ", ") + tag;
        if (word)
            return "Su \"" + *word + "\" sono emersi: " + joined + ".";
        return "Segnali osservati: " + joined + ".";
    }
    if (word)
        return "Nessun segnale osservativo rilevante sull'item \"" + *word + "\".";
    return "Nessun segnale osservativo rilevante su questo item.";
}

Json buildResponseRecord(const ResponseInput& in, const Json& quickPhraseEvents, TimeMs now)
{
    // Phrase events are matched on this Json value, type included: the number 7 does not match the
    // text "7". An item without an id has null here, which matches events that have no targetId.
    const Json targetId = in.item.is_object() && in.item.contains("id") ? in.item["id"] : Json(nullptr);
    std::vector<std::string> phraseIds;
    if (quickPhraseEvents.is_array())
        for (const auto& event : quickPhraseEvents)
            if (event.is_object() && event.value("targetId", Json(nullptr)) == targetId
                && jsonString(event, "contextType") == in.exerciseType)
                phraseIds.push_back(jsonString(event, "phraseId"));

    const auto label = itemLabel(in.item);
    // The values are matched to the fields by position, so they must follow the order in
    // DiaryInput; two swapped flags would compile without complaint.
    DiaryInput diary{in.isCorrect, in.skipped,  in.nearMatch,         in.answer,         in.cuesUsed, in.attempts,
                     in.inputMode, in.errorPatterns, in.responseLatencyMs, in.previousAnswer, phraseIds};
    const auto tags = buildDiaryTags(diary);

    const auto field = in.item.is_object() ? in.item.find("semantic_field") : in.item.end();
    const auto module = in.item.is_object() ? in.item.find("moduleId") : in.item.end();
    // Absent values are written as null, not left out, and readMember treats null as missing. The
    // two error lists become empty arrays when the input is not a list.
    Json record = {
        {"targetId", targetId},
        {"targetWord", label.value_or("stimolo")},
        {"semanticField", in.item.is_object() && field != in.item.end() ? *field : Json(nullptr)},
        {"moduleId", in.item.is_object() && module != in.item.end() ? *module : Json(nullptr)},
        {"medicationDisclaimer", jsonBool(in.item, "medicationDisclaimer")},
        {"responseLatencyMs", in.responseLatencyMs ? Json(*in.responseLatencyMs) : Json(nullptr)},
        {"answer", in.answer},
        {"inputMode", in.inputMode},
        {"exerciseType", in.exerciseType},
        {"isCorrect", in.isCorrect},
        {"skipped", in.skipped},
        {"nearMatch", in.nearMatch},
        {"lexicalOutcome", in.lexicalOutcome ? Json(*in.lexicalOutcome) : Json(nullptr)},
        {"mistakes", in.mistakes.is_array() ? in.mistakes : Json::array()},
        {"errorPatterns", in.errorPatterns.is_array() ? in.errorPatterns : Json::array()},
        {"diaryTags", tags},
        {"diaryNote", buildDiaryNote(tags, label)},
        {"quickPhraseCount", static_cast<int>(phraseIds.size())},
        {"promptMode", in.promptMode},
        {"attempts", in.attempts},
        {"cuesUsed", in.cuesUsed},
        {"timestamp", toIsoTime(now)},
    };
    return record;
}

namespace {

long long totalCues(const Json& session)
{
    // Indexing a const Json by a key it lacks is undefined, so the member is checked before it is
    // read.
    long long total = 0;
    if (session.contains("responses") && session["responses"].is_array())
        for (const auto& r : session["responses"])
            total += jsonInt(r, "cuesUsed", 0);
    return total;
}

// The result is negative when end lies before the start; closeSession raises that to 0.
double secondsBetween(const Json& session, TimeMs end)
{
    const auto start = parseIsoTime(jsonString(session, "startedAt"));
    // A session without a readable start cannot have a duration longer than nothing.
    return start ? static_cast<double>(end - *start) / 1000.0 : 0.0;
}

void applyFatigueRule(Json& session)
{
    if (!session.contains("responses") || !session["responses"].is_array())
        return;
    Json& responses = session["responses"];
    const std::size_t count = responses.size();
    // With four or more answers each half holds at least two, so share never divides by zero.
    if (count < 4)
        return;
    const std::size_t half = count / 2;
    const auto share = [&](std::size_t from, std::size_t to) {
        std::size_t correct = 0;
        for (std::size_t i = from; i < to; ++i)
            correct += jsonBool(responses[i], "isCorrect") ? 1 : 0;
        return static_cast<double>(correct) / static_cast<double>(to - from);
    };
    // Compared with a little slack so that 0.3 computed in binary still counts as 0.3.
    if (share(0, half) - share(half, count) < 0.3 - 1e-9)
        return;
    // The flag is only ever set to true; after a close without a drop, or with too few answers,
    // the key is not written.
    session["fatigueDetected"] = true;
    for (std::size_t i = half; i < count; ++i) {
        // An entry that is not an object is passed over, because indexing a number or text by key
        // throws.
        Json& response = responses[i];
        if (!response.is_object())
            continue;
        if (!response.contains("diaryTags") || !response["diaryTags"].is_array())
            response["diaryTags"] = Json::array();
        Json& tags = response["diaryTags"];
        // The search keeps the tag single when the rule runs again on the same session.
        if (std::find(tags.begin(), tags.end(), Json("effetto affaticamento")) == tags.end())
            tags.push_back("effetto affaticamento");
    }
}

} // namespace

void closeSession(Json& session, TimeMs now)
{
    session["endedAt"] = toIsoTime(now);
    // Adding 0.5 before floor rounds to the nearest second, so 89.5 gives 90. A clock set back
    // since the start would give a negative value, which becomes 0.
    session["durationSeconds"] = static_cast<long long>(std::max(0.0, std::floor(secondsBetween(session, now) + 0.5)));
    session["totalCues"] = totalCues(session);
    applyFatigueRule(session);
}

// Unlike closeSession, this does not apply the fatigue rule, so no fatigue flag or tag is added
// here.
void closeRecoveredSession(Json& session, TimeMs now)
{
    // The window may have stayed closed for days after the last answer: the practice ended with
    // that answer, so neither the closed days nor the day of recovery count as practice.
    const auto start = parseIsoTime(jsonString(session, "startedAt"));
    // Takes the latest readable timestamp, so the answers need not be in order. Times after now
    // are ignored.
    std::optional<TimeMs> lastAnswer;
    if (session.contains("responses") && session["responses"].is_array())
        for (const auto& r : session["responses"])
            if (const auto at = parseIsoTime(jsonString(r, "timestamp")); at && *at <= now)
                lastAnswer = lastAnswer ? std::max(*lastAnswer, *at) : *at;
    // Without a usable answer the session ends at its start with a duration of 0, and without a
    // start either it ends now.
    TimeMs end = lastAnswer ? *lastAnswer : start ? *start : now;
    // An answer dated before the start would make the duration negative, so the end is never
    // earlier than the start.
    if (start && end < *start)
        end = *start;
    session["endedAt"] = toIsoTime(end);
    // A start at 10:00:00 and a last answer at 10:12:30 give 750 seconds, however many days later
    // the session is recovered.
    session["durationSeconds"] = start ? static_cast<long long>(std::floor(static_cast<double>(end - *start) / 1000.0 + 0.5)) : 0LL;
    session["totalCues"] = totalCues(session);
    session["interrupted"] = true;
}

} // namespace nomeva
