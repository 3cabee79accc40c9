/*
 * Turns the stored practice sessions into weekly progress, continuity, dosage and milestone
 * figures with their Italian texts. digestSessions walks the list once and the builders work from
 * its result; the overloads that take the raw list make a new digest on each call, so a caller
 * wanting several figures should digest once and pass it on. Small readers turn missing or
 * out-of-range members into nullopt, 0 or a default. buildMilestones comes last, because it reads
 * cumulativeHours and currentStreakDays by key from the JSON of buildDosageInsight and
 * getContinuityStats, so these keys must stay equal on both sides.
 */
#include "records/progress_stats.h"

#include "common/numbers.h"
#include "common/time.h"
#include "common/time_zone.h"
#include "content/curriculum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace nomeva {

namespace {

// The limit is inclusive, and a longer duration is dropped, not cut down: 86,401 seconds reads as
// missing.
constexpr double kMaxSessionSeconds = 86'400;
constexpr double kMaxCount = 1'000'000;
// Seven days of 24 hours in milliseconds. It measures elapsed time since the first session, unlike
// getWeekStart and getWeekEnd, which give the bounds of the current week.
constexpr TimeMs kWeekMs = 604'800'000;

std::optional<TimeMs> readTime(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return parseIsoTime(it->get_ref<const std::string&>());
}

// A JSON boolean is not a number, so true reads as missing here and does not become 1.
std::optional<double> readFinite(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A goal between 1 and max, else the default; 0 is "not set".
int readGoal(const Json* profile, std::string_view key, int fallback, int max)
{
    if (!profile)
        return fallback;
    const auto value = readFinite(*profile, key);
    if (!value)
        return fallback;
    // Rounding comes before the range test: with a max of 99, 0.6 becomes 1 and 99.4 becomes 99,
    // while 99.7 becomes 100 and gives the fallback. The test is made on the double, so a huge
    // number is never cast to int.
    const double rounded = roundHalfUp(*value);
    return rounded >= 1 && rounded <= max ? static_cast<int>(rounded) : fallback;
}

bool isTrue(const Json& object, std::string_view key)
{
    return jsonBool(object, key, false);
}

} // namespace

std::optional<TimeMs> sessionTime(const Json& session)
{
    // The optional is tested, not the time in it, so a time of 0 still counts as found. An endedAt
    // that does not parse falls through to startedAt.
    if (const auto ended = readTime(session, "endedAt"))
        return ended;
    return readTime(session, "startedAt");
}

std::optional<std::string> readableTimeText(const Json& session)
{
    // The key order must match sessionTime, or the text shown would belong to another moment than
    // the one counted. Indexing the const session is allowed only because readTime has just found
    // the key.
    for (const char* key : {"endedAt", "startedAt"})
        if (readTime(session, key))
            return session[key].get<std::string>();
    return std::nullopt;
}

std::optional<double> sessionSeconds(const Json& session)
{
    const auto value = readFinite(session, "durationSeconds");
    // Zero is a valid duration and differs from nullopt here; digestSessions then treats both as
    // 0.
    if (!value || *value < 0 || *value > kMaxSessionSeconds)
        return std::nullopt;
    return value;
}

long long readCount(const Json& object, std::string_view key)
{
    const auto value = readFinite(object, key);
    // A count out of range becomes 0 and not the nearest limit. The bound also makes the cast
    // below well defined, and the cast cuts fractions, so 2.9 gives 2.
    if (!value || *value < 0 || *value > kMaxCount)
        return 0;
    return static_cast<long long>(*value);
}

const Json& responsesOf(const Json& session)
{
    // The function returns a reference, so the empty list has to outlive the call. Otherwise the
    // reference points into session and is good only while session lives unchanged.
    static const Json empty = Json::array();
    if (!session.is_object())
        return empty;
    const auto it = session.find("responses");
    return it != session.end() && it->is_array() ? *it : empty;
}

std::optional<std::string> knownExerciseType(const Json& object, std::string_view key)
{
    const std::string type = jsonString(object, key);
    if (!isExerciseType(type))
        return std::nullopt;
    return type;
}

int weeklyGoalSessions(const Json* profile)
{
    // A goal above 99 falls back to 4 and is not capped: 120 gives 4.
    return readGoal(profile, "weeklyGoalSessions", 4, 99);
}

int preferredSessionMinutes(const Json* profile)
{
    // The upper limit is ten hours; 601 gives 20.
    return readGoal(profile, "preferredSessionMinutes", 20, 600);
}

std::string currentTimeZoneName()
{
    return localTimeZone().name();
}

// Apart from the order of sessions with equal times, the result does not depend on the order of
// the list: times and days are sorted at the end and oldestStart is a minimum.
SessionDigest digestSessions(const Json& sessions)
{
    SessionDigest digest;
    // Set before the early return, so that even the digest of something that is not a list carries
    // its zone.
    digest.timeZone = currentTimeZoneName();
    if (!sessions.is_array())
        return digest;
    // Counts every entry, also those without a readable time. It can therefore be larger than
    // timed.size(), and the dosage figures, which use it, may cover more sessions than the weekly
    // ones.
    digest.sessionCount = sessions.size();
    std::array<bool, kExerciseTypes.size()> seenType{};
    digest.timed.reserve(sessions.size());
    digest.practiceDays.reserve(sessions.size());
    for (const auto& session : sessions) {
        // A session without a usable duration adds no time but still counts as a session, which
        // lowers the average in buildDosageInsight.
        const double seconds = sessionSeconds(session).value_or(0);
        digest.totalSeconds += seconds;
        for (const auto& response : responsesOf(session)) {
            ++digest.totalItems;
            digest.totalCorrect += isTrue(response, "isCorrect") ? 1 : 0;
            digest.totalCues += readCount(response, "cuesUsed");
        }
        // The practice day is the day of the end when that is readable: a session from 23:50 to
        // 00:10 counts for the second day only.
        if (const auto at = sessionTime(session)) {
            digest.timed.emplace_back(*at, seconds);
            digest.practiceDays.push_back(toDayKey(*at));
        }
        // Marking by index makes repeated sessions of one type count once in knownTypeCount.
        if (const auto type = knownExerciseType(session, "type"))
            for (std::size_t i = 0; i < kExerciseTypes.size(); ++i)
                if (kExerciseTypes[i] == *type)
                    seenType[i] = true;
        if (jsonString(session, "generalizationSignal") == "yes")
            ++digest.generalizationYes;
        // The start is preferred here, the reverse of sessionTime, because the weeks of practice
        // are measured from when the first session began.
        auto start = readTime(session, "startedAt");
        if (!start)
            start = readTime(session, "endedAt");
        if (start && (!digest.oldestStart || *start < *digest.oldestStart))
            digest.oldestStart = start;
    }
    digest.knownTypeCount = static_cast<int>(std::count(seenType.begin(), seenType.end(), true));
    // getWeeklyProgress searches this list by halving, so it must be ordered by time. Only the
    // time is compared, and sessions with the same time keep their list order.
    std::stable_sort(digest.timed.begin(), digest.timed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Keys of the form YYYY-MM-DD sort as text in date order. The sort must come before unique,
    // which drops only neighbouring repeats, and isPracticeDay needs the order for its binary
    // search.
    std::sort(digest.practiceDays.begin(), digest.practiceDays.end());
    digest.practiceDays.erase(std::unique(digest.practiceDays.begin(), digest.practiceDays.end()),
                              digest.practiceDays.end());
    return digest;
}

// With a target of 5 the half is (5 + 1) / 2 = 3, so 0 to 2 sessions give "da rinforzare", 3 and 4
// "in linea", and 5 or more "completato". A target of 0 is complete at once, but
// weeklyGoalSessions returns at least 1.
std::string weeklyStatus(long long sessionsCompleted, long long sessionTarget)
{
    if (sessionsCompleted >= sessionTarget)
        return "completato";
    const long long half = (sessionTarget + 1) / 2;
    if (sessionsCompleted >= std::max(1LL, half))
        return "in linea";
    return "da rinforzare";
}

Json getWeeklyProgress(const Json* profile, const SessionDigest& digest, TimeMs now)
{
    const TimeMs start = getWeekStart(now);
    const TimeMs end = getWeekEnd(now);
    const auto byTime = [](const std::pair<TimeMs, double>& entry, TimeMs t) { return entry.first < t; };
    // Both searches find the first entry not before the limit, so a session exactly at start
    // counts and one exactly at end does not.
    const auto from = std::lower_bound(digest.timed.begin(), digest.timed.end(), start, byTime);
    // Searching onward from the first hit keeps to at or after from, so the count below cannot be
    // negative.
    const auto to = std::lower_bound(from, digest.timed.end(), end, byTime);
    double seconds = 0;
    // Seconds are added up before rounding to minutes: three sessions of 40 seconds make 2
    // minutes, where rounding each one first would make 3.
    for (auto it = from; it != to; ++it)
        seconds += it->second;
    const long long completed = to - from;
    const int sessionTarget = weeklyGoalSessions(profile);
    // The minute target follows from the two goals; with both defaults it is 20 * 4 = 80.
    const long long minuteTarget = static_cast<long long>(preferredSessionMinutes(profile)) * sessionTarget;
    return Json{
        {"sessionsCompleted", completed},
        {"minutesCompleted", static_cast<long long>(roundHalfUp(seconds / 60.0))},
        {"sessionTarget", sessionTarget},
        {"minuteTarget", minuteTarget},
        {"status", weeklyStatus(completed, sessionTarget)},
    };
}

Json getWeeklyProgress(const Json* profile, const Json& sessions, TimeMs now)
{
    return getWeeklyProgress(profile, digestSessions(sessions), now);
}

// The digest must come from the same list as sessions, because the streak and active days are read
// from the digest and the last date from the list.
Json getContinuityStats(const Json& sessions, const SessionDigest& digest, TimeMs now)
{
    const auto isPracticeDay = [&](TimeMs at) {
        return std::binary_search(digest.practiceDays.begin(), digest.practiceDays.end(), toDayKey(at));
    };
    // The walk stops at the first day without practice, so it costs the streak, not the history.
    long long streak = 0;
    // The walk starts today, so a day without practice yet gives a streak of 0 even after a long
    // run. It steps with addLocalDays and not by 24 hours, since a local day lasts 23 or 25 hours
    // when the clocks change.
    for (TimeMs day = localMidnight(now); isPracticeDay(day); day = addLocalDays(day, -1))
        ++streak;
    const TimeMs weekStart = getWeekStart(now);
    long long activeDays = 0;
    // Days of this week still to come are looked up too, and count only if a session is dated
    // there.
    for (int i = 0; i < 7; ++i)
        activeDays += isPracticeDay(addLocalDays(weekStart, i)) ? 1 : 0;

    Json last = nullptr;
    // Only the front entry is read, which relies on the list being newest first. If its times
    // cannot be read, the date stays null and older sessions are not tried.
    if (sessions.is_array() && !sessions.empty())
        if (auto text = readableTimeText(sessions.front()))
            last = std::move(*text);
    return Json{{"currentStreakDays", streak}, {"activeDaysThisWeek", activeDays}, {"lastPracticeDate", last}};
}

Json getContinuityStats(const Json& sessions, TimeMs now)
{
    return getContinuityStats(sessions, digestSessions(sessions), now);
}

// Twelve sessions of 30 minutes over four weeks give 360 minutes, 6 hours, 3 sessions a week and
// an average of 30. The rest to 20 hours is 840 minutes at 90 a week, or 9.33, so 10 weeks are
// projected.
Json buildDosageInsight(const SessionDigest& digest, TimeMs now)
{
    const double count = static_cast<double>(digest.sessionCount);
    const double minutes = digest.totalSeconds / 60.0;
    long long weeks = 0;
    if (digest.sessionCount > 0) {
        // One week is the least for a list with sessions, also when no start is readable or the
        // oldest one lies after now; this keeps the division by weeks valid.
        weeks = 1;
        if (digest.oldestStart && now > *digest.oldestStart) {
            const TimeMs span = now - *digest.oldestStart;
            // Started weeks count in full: 8 days give 2 weeks, exactly 7 days give 1.
            weeks = std::max<long long>(1, span / kWeekMs + (span % kWeekMs != 0 ? 1 : 0));
        }
    }
    // The rounded average is what the notes below compare and show. An average under half a minute
    // becomes 0, which suppresses both the duration note and the projection.
    const double avgMinutes = count > 0 ? roundHalfUp(minutes / count) : 0;
    // One decimal is kept, so a very low pace can become 0: one session in 25 weeks is 0.04, and
    // then no frequency note is made.
    const double perWeek = weeks > 0 ? roundTo(count / static_cast<double>(weeks), 1) : 0;
    const double hours = roundTo(minutes / 60.0, 1);
    Json projected = nullptr;
    // 1200 minutes are the 20 hours of the goal. Both factors must be above 0 to avoid dividing by
    // zero; otherwise the projection stays null. Beyond the goal the maximum holds it at 0.
    if (perWeek > 0 && avgMinutes > 0)
        projected = static_cast<long long>(std::max(0.0, std::ceil((1200.0 - minutes) / (perWeek * avgMinutes))));

    Json notes = Json::array();
    // A pace from 3 up to but not including 4 gets no note, and neither does 0.
    if (perWeek > 0 && perWeek < 3)
        notes.push_back({{"area", "frequenza"},
                         {"signal", "sotto-soglia"},
                         {"text", "Media " + formatNumber(perWeek)
                                      + " sessioni a settimana. Il riferimento di Nomeva è 4-5 sessioni a settimana, "
                                        "un ritmo sostenibile a casa."},
                         {"suggestion", "Prova ad aggiungere una sessione breve in un momento diverso della giornata."}});
    else if (perWeek >= 4)
        notes.push_back({{"area", "frequenza"},
                         {"signal", "in-linea"},
                         {"text", "Media " + formatNumber(perWeek)
                                      + " sessioni a settimana: in linea con il ritmo proposto da Nomeva."}});
    // Averages from 15 to 45 minutes, both included, get no note.
    if (avgMinutes > 0 && avgMinutes < 15)
        notes.push_back({{"area", "durata"},
                         {"signal", "troppo-breve"},
                         {"text", "Sessioni medie di " + formatNumber(avgMinutes)
                                      + " minuti. Sessioni di 25-30 minuti permettono di fare più esercizi con calma."},
                         {"suggestion", "Aggiungi 1-2 item in più per sessione se la fatica lo permette."}});
    else if (avgMinutes > 45)
        notes.push_back({{"area", "durata"},
                         {"signal", "troppo-lungo"},
                         {"text", "Sessioni medie di " + formatNumber(avgMinutes)
                                      + " minuti. Oltre i 45 minuti la stanchezza aumenta e diventa più difficile "
                                        "mantenere il ritmo."},
                         {"suggestion", "Meglio due sessioni più brevi nella giornata che una sola lunga."}});
    // The test uses the rounded hours that the text shows, so 1,198 minutes, or 19.97 hours,
    // already count as 20.
    if (hours < 20) {
        // The type is checked first because reading a number out of a null Json throws.
        const bool canProject = projected.is_number() && projected.get<long long>() > 0;
        // Each hour is worth 5 percent of the 20: 6.2 hours give 31.
        notes.push_back({{"area", "cumulativo"},
                         {"signal", "in-costruzione"},
                         {"text", "Pratica cumulativa: " + formatNumber(hours) + " ore su 20, traguardo indicativo."},
                         {"detail", canProject ? "Al ritmo attuale, la soglia si raggiunge in circa "
                                                     + std::to_string(projected.get<long long>()) + " settimane."
                                               : std::string("Servono più sessioni per stimare i tempi.")},
                         {"progressPercent", static_cast<long long>(std::min(100.0, roundTo(hours * 5, 0)))}});
    } else {
        notes.push_back({{"area", "cumulativo"},
                         {"signal", "raggiunto"},
                         {"text", "Traguardo raggiunto: " + formatNumber(hours)
                                      + " ore. Puoi continuare con il ritmo che preferisci."},
                         {"progressPercent", 100}});
    }
    // Weeks 1 to 9 show 10 to 90 percent. An empty list has 0 weeks and gets no cycle note, and
    // from week 10 the note is gone.
    if (weeks >= 1 && weeks <= 9)
        notes.push_back({{"area", "ciclo"},
                         {"signal", "in-corso"},
                         {"text", "Settimana " + std::to_string(weeks)
                                      + ": Nomeva propone di continuare per almeno 10 settimane."},
                         {"progressPercent", static_cast<long long>(roundHalfUp(static_cast<double>(weeks) * 10))}});

    return Json{
        {"cumulativeHours", jsonNumber(hours)},
        {"weeksActive", weeks},
        {"avgSessionsPerWeek", jsonNumber(perWeek)},
        {"avgSessionMinutes", static_cast<long long>(avgMinutes)},
        {"projectedWeeksToThreshold", projected},
        {"insights", std::move(notes)},
        {"headline", hours >= 20 ? std::string("Dosaggio cumulativo raggiunto. Mantieni la continuità.")
                                 : "Pratica cumulativa: " + formatNumber(hours) + "h su 20h, traguardo indicativo."},
    };
}

Json buildDosageInsight(const Json& sessions, TimeMs now)
{
    return buildDosageInsight(digestSessions(sessions), now);
}

namespace {

// The measure letter is resolved by the switch in buildMilestones. A new letter needs a case
// there, or it would be compared with the generalisation count.
struct MilestoneRow {
    const char* id;
    const char* label;
    char measure; // N sessions, H hours, D streak days, K types, G generalisation
    double threshold;
};

// The row order decides which milestone is called latest, so it is the last reached row of the
// table and not the most recent in time: 10 sessions and 1 hour give "1h". The threshold of
// "all-types" is a fixed 6 and has to follow the number of exercise types.
constexpr MilestoneRow kMilestones[] = {
    {"first-session", "Prima sessione completata", 'N', 1},
    {"10-sessions", "10 sessioni di pratica", 'N', 10},
    {"25-sessions", "25 sessioni completate", 'N', 25},
    {"50-sessions", "50 sessioni: grande costanza", 'N', 50},
    {"100-sessions", "100 sessioni: percorso solido", 'N', 100},
    {"1h", "Prima ora di pratica", 'H', 1},
    {"5h", "5 ore cumulative", 'H', 5},
    {"10h", "10 ore: meta percorso dosaggio", 'H', 10},
    {"20h", "20 ore di pratica raggiunte", 'H', 20},
    {"streak-3", "3 giorni consecutivi", 'D', 3},
    {"streak-7", "Una settimana intera di pratica", 'D', 7},
    {"streak-14", "Due settimane consecutive", 'D', 14},
    {"streak-30", "Un mese di continuità", 'D', 30},
    {"three-types", "Tre domini esplorati", 'K', 3},
    {"five-types", "Cinque domini esplorati", 'K', 5},
    {"all-types", "Tutti i domini praticati", 'K', 6},
    {"generalization-3", "Generalizzazione attiva: 3 sessioni collegate alla vita reale", 'G', 3},
};

double finiteOrZero(const Json& object, std::string_view key)
{
    const auto value = readFinite(object, key);
    return value.value_or(0);
}

} // namespace

Json buildMilestones(const SessionDigest& digest, const Json& continuity, const Json& dosageInsight)
{
    // The positions must match the indexes in the switch below. Hours arrive rounded to one
    // decimal, so 58 minutes, 0.97 hours, already reach "1h". A missing hour or streak figure
    // becomes 0 and reaches no row.
    const double measures[] = {
        static_cast<double>(digest.sessionCount),
        finiteOrZero(dosageInsight, "cumulativeHours"),
        finiteOrZero(continuity, "currentStreakDays"),
        static_cast<double>(digest.knownTypeCount),
        static_cast<double>(digest.generalizationYes),
    };
    const auto measure = [&](char which) {
        switch (which) {
        case 'N': return measures[0];
        case 'H': return measures[1];
        case 'D': return measures[2];
        case 'K': return measures[3];
        default: return measures[4];
        }
    };
    Json achieved = Json::array();
    // Nothing remembers earlier results: the streak rows use the current streak, so "streak-3"
    // leaves the list again when the streak breaks.
    for (const auto& row : kMilestones)
        if (measure(row.measure) >= row.threshold)
            achieved.push_back({{"id", row.id}, {"label", row.label}});
    // latest is a copy, and it and the headline are made before achieved is moved away in the
    // return.
    Json latest = achieved.empty() ? Json(nullptr) : achieved.back();
    const std::string headline = achieved.empty() ? std::string("Le tappe della pratica appariranno qui.")
                                                  : "Ultima tappa: " + latest["label"].get<std::string>();
    // The size is taken now because after the move in the return the list would no longer hold its
    // rows.
    const auto total = static_cast<long long>(achieved.size());
    return Json{{"achieved", std::move(achieved)}, {"latest", std::move(latest)}, {"total", total}, {"headline", headline}};
}

Json buildMilestones(const Json& sessions, const Json& continuity, const Json& dosageInsight)
{
    return buildMilestones(digestSessions(sessions), continuity, dosageInsight);
}

} // namespace nomeva
