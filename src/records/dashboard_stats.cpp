/*
 * Builds the dashboard's figures as one JSON object. Sessions, words, profile and digest are
 * fetched once at the top and handed to the helpers together with a single clock reading, so the
 * figures describe the same moment. The steps form a chain: module coverage feeds the priorities,
 * these feed the patterns and the baseline, and the caregiver guidance draws on nearly all of
 * them. The session list is expected newest first, as the last session and the recent ones are
 * taken from its front.
 */
#include "records/dashboard_stats.h"

#include "common/numbers.h"
#include "content/curriculum.h"
#include "content/tracks.h"
#include "records/data_service.h"
#include "records/observation_insights.h"
#include "records/practice_history.h"
#include "records/priorities.h"
#include "records/progress_stats.h"

#include <algorithm>
#include <set>

namespace nomeva {

namespace {

// The practice priorities, the curriculum status per type and the heaviest recent field.
struct PriorityFigures {
    Json insights = Json::object();
    Json recommendedModule = nullptr;
    Json typeSummaries = Json::array();
    Json severityProfile = nullptr;
    Json recommendation = Json::object();
    Json microPath = Json::object();
    // Stays empty when the recent sessions give no field weights.
    std::optional<std::string> patternsField;
};

PriorityFigures computePriorityFigures(const Json* storedProfile, const Json& sessions, const Json& words,
                                       const Json& modules, TimeMs now)
{
    // A missing profile is passed on as JSON null, so the helpers below must accept null.
    const Json profile = storedProfile ? *storedProfile : Json(nullptr);
    const SessionRefs refs = sessionRefs(sessions);
    const WordLookup lookup = buildWordLookup(words);
    // The order matters: the severity profile is built from the summaries, and the recommendation
    // and micro path need both.
    const auto summaries = summarizeExerciseTypes(refs, lookup, now);
    const auto severity = buildSeverityProfile(profile, summaries);

    PriorityFigures out;
    // Every exercise type gets an entry, including one with no sessions, so readers of the
    // insights find each key.
    for (const auto type : kExerciseTypes)
        out.insights[std::string(type)] = toJson(getCurriculumStatus(type, sessionsOfType(refs, type)));
    out.recommendedModule = computeRecommendedModule(refs, lookup, modules);
    for (const auto& summary : summaries)
        out.typeSummaries.push_back(toJson(summary));
    out.severityProfile = severity ? toJson(*severity) : Json(nullptr);
    out.recommendation = toJson(buildRecommendation(profile, summaries, severity));
    out.microPath = toJson(buildMicroPath(profile, severity, summaries, modules, resolveTerritoryFocus(profile)));
    // At most the first six sessions count. With four stored the minimum is 4, which keeps the end
    // iterator inside the list.
    const SessionRefs recent(refs.begin(), refs.begin() + static_cast<long>(std::min<std::size_t>(6, refs.size())));
    if (const auto weights = computeFieldDifficulty(recent, &lookup); !weights.empty())
        out.patternsField = weights.front().field;
    return out;
}

Json contentFigures(const Json& words, const Json& modules, const Json& recommendedModule)
{
    // The set counts each field once and blank names are skipped: words with the fields "a", "a"
    // and "" give three words but one field. If words is not an array, both counts are 0.
    std::set<std::string> fields;
    if (words.is_array())
        for (const auto& word : words) {
            const std::string field = jsonString(word, "semantic_field");
            if (!field.empty())
                fields.insert(field);
        }
    return Json{
        {"totalWords", words.is_array() ? static_cast<long long>(words.size()) : 0},
        {"totalSemanticFields", static_cast<long long>(fields.size())},
        {"totalModules", static_cast<long long>(modules.size())},
        {"modules", modules},
        {"recommendedModule", recommendedModule},
    };
}

} // namespace

Json getDashboardStats(DataService& data)
{
    const TimeMs now = data.clock().nowMs();
    // The references to sessions and words point into what these two pointers hold, so the
    // pointers must stay in scope until the result is built.
    const auto sessionsPtr = data.getSessionsForStatistics();
    const Json& sessions = *sessionsPtr;
    const auto wordsPtr = data.getAllWords();
    const Json& words = *wordsPtr;
    const auto storedProfile = data.getUserProfile();
    // A stored profile that is not an object is treated like no profile at all. The pointer leads
    // into storedProfile, which has to outlive it.
    const Json* profile = storedProfile && storedProfile->is_object() ? &*storedProfile : nullptr;
    const auto digest = data.getSessionDigest();

    const Json modules = getModuleCoverage(words);
    PriorityFigures priorities = computePriorityFigures(profile, sessions, words, modules, now);
    const Json weeklyProgress = getWeeklyProgress(profile, *digest, now);

    const Json communicationSignals = summarizeQuickPhrases(sessions);
    const Json assistedReading = summarizeAssistedReading(sessions);
    const Json errorDiary = buildErrorDiary(sessions);
    Json patterns = buildPatterns(sessions, priorities.patternsField, priorities.typeSummaries);
    // Extends patterns in place, so it has to run before the caregiver guidance reads them.
    appendCommunicationSignal(patterns, communicationSignals);
    const Json caregiver = buildCaregiverGuidance(profile, priorities.recommendation, patterns, weeklyProgress,
                                                  priorities.typeSummaries, communicationSignals, assistedReading,
                                                  errorDiary);
    const Json baselineProfile = buildBaselineProfile(profile, priorities.typeSummaries, priorities.recommendation,
                                                      priorities.severityProfile);

    // Totals come from the digest rather than from a new sum over the session list, and the
    // accuracy uses the same two totals that are returned.
    const long long totalItems = digest->totalItems;
    const long long averageAccuracy = accuracyPercent(digest->totalCorrect, totalItems);
    const Json continuity = getContinuityStats(sessions, *digest, now);
    const Json dosageInsight = buildDosageInsight(*digest, now);
    // Needs the continuity and dosage figures, so it comes after both.
    Json milestones = buildMilestones(*digest, continuity, dosageInsight);

    // Minutes are rounded once, on the total: 90 seconds give 90 / 60.0 = 1.5 before rounding,
    // where an integer division would already have dropped the half. Without sessions the last
    // session is null.
    return Json{
        {"totalSessions", static_cast<long long>(digest->sessionCount)},
        {"milestones", std::move(milestones)},
        {"totalItems", totalItems},
        {"totalCorrect", digest->totalCorrect},
        {"totalCues", digest->totalCues},
        {"averageAccuracy", averageAccuracy},
        {"totalMinutes", static_cast<long long>(roundHalfUp(digest->totalSeconds / 60.0))},
        {"lastSession", sessions.empty() ? Json(nullptr) : sessions.front()},
        {"profile", profile ? *profile : Json(nullptr)},
        {"weeklyProgress", weeklyProgress},
        {"continuity", continuity},
        {"dosageInsight", dosageInsight},
        {"content", contentFigures(words, modules, priorities.recommendedModule)},
        {"recommendation", priorities.recommendation},
        {"microPath", priorities.microPath},
        {"baselineProfile", baselineProfile},
        {"severityProfile", priorities.severityProfile},
        {"communicationSignals", communicationSignals},
        {"assistedReading", assistedReading},
        {"errorDiary", errorDiary},
        {"patterns", patterns},
        {"caregiver", caregiver},
        {"typeSummaries", priorities.typeSummaries},
        {"insights", priorities.insights},
    };
}

} // namespace nomeva
