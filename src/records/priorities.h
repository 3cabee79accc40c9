#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "records/practice_history.h"
#include "records/record_readers.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct TypeSummary {
    std::string type;
    int totalSessions = 0;
    int totalResponses = 0;
    std::optional<int> recentAccuracy;
    double averageCues = 0;
    double skipRate = 0;
    int totalNear = 0;
    std::optional<std::string> lastPracticedAt;
    std::optional<int> daysSinceLastPractice;
    std::optional<std::string> weakField;
    int weakFieldWeight = 0;
    Json weakModule; // the content module, or null
    int priorityScore = 0;
    std::string reason;
};

Json toJson(const TypeSummary& summary);

// `sessions` are all stored sessions, newest first.
TypeSummary summarizeExerciseType(std::string_view type, const SessionRefs& sessions, const WordLookup& wordsById, TimeMs now);
// One summary per exercise type, in the canonical order.
std::vector<TypeSummary> summarizeExerciseTypes(const SessionRefs& sessions, const WordLookup& wordsById, TimeMs now);

struct SeverityBand {
    std::string band;  // "lieve", "medio", "elevato"
    std::string label; // "supporto medio"
};

// The band of a support score, read on the unrounded value.
SeverityBand severityBandFor(double supportScore);

struct SeverityDomain {
    std::string type;
    std::string label;
    double supportScore = 2; // unrounded
    double score = 2;        // two decimals
    SeverityBand band;
    int totalSessions = 0;
    std::string basedOn;
    std::string reason;
};

struct SeverityProfile {
    double overallScore = 2; // two decimals
    SeverityBand overallBand;
    std::optional<std::size_t> primaryDomain; // index into domains
    std::vector<SeverityDomain> domains;
    std::string headline;
    std::string detail;

    const SeverityDomain* domainFor(std::string_view type) const;
};

Json toJson(const SeverityProfile& profile);

// `profile` is null when none is stored. Nothing when there is neither profile nor session.
std::optional<SeverityProfile> buildSeverityProfile(const Json& profile, const std::vector<TypeSummary>& summaries);

struct RankedSummary {
    TypeSummary summary;
    int rankingScore = 0;
    std::string severityBand;
    std::string severityLabel;
};

Json toJson(const RankedSummary& ranked);

std::vector<RankedSummary> rankTypeSummaries(const std::vector<TypeSummary>& summaries,
                                             const std::optional<SeverityProfile>& severity, const Json& profile);

struct Recommendation {
    std::string type;
    std::string title;
    std::string reason;
    std::string focus;
    std::string actionLabel;
    std::string timeHint;
    std::optional<std::string> pathLabel;
};

Json toJson(const Recommendation& recommendation);

Recommendation buildStartRecommendation(const Json& profile);
Recommendation buildRecommendation(const Json& profile, const std::vector<TypeSummary>& summaries,
                                   const std::optional<SeverityProfile>& severity);

struct MicroPath {
    std::string label;
    std::string headline;
    std::string detail;
    Json modules = Json::array();
    std::vector<std::string> moduleIds;
};

Json toJson(const MicroPath& path);

MicroPath buildMicroPath(const Json& profile, const std::optional<SeverityProfile>& severity,
                         const std::vector<TypeSummary>& summaries, const Json& moduleCoverage,
                         std::string_view territoryFocus);

// The module of the heaviest field over all sessions, else the first covered module; null when none.
Json computeRecommendedModule(const SessionRefs& sessions, const WordLookup& wordsById, const Json& moduleCoverage);

// Everything above, computed from the stored records at one instant.
struct PracticePriorities {
    std::vector<TypeSummary> typeSummaries;
    std::optional<SeverityProfile> severityProfile;
    std::vector<RankedSummary> rankedSummaries;
    Recommendation recommendation;
    MicroPath microPath;
    Json recommendedModule;
};

// `profile` is null when none is stored; `sessions` newest first; `words` the stored corpus.
PracticePriorities computePracticePriorities(const Json& profile, const Json& sessions, const Json& words, TimeMs now);
Json toJson(const PracticePriorities& priorities);

} // namespace nomeva
