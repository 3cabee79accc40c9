#include "engine/session_plan.h"

#include "common/time.h"
#include "content/assisted_reading.h"
#include "content/scenarios.h"
#include "records/data_service.h"
#include "records/record_readers.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace nomeva {

PlanInputs readPlanInputs(DataService& data)
{
    PlanInputs inputs;
    const auto profile = data.getUserProfile();
    inputs.profile = profile && profile->is_object() ? *profile : Json(nullptr);
    inputs.sessions = data.getSessions();
    inputs.words = data.getAllWords();
    if (!inputs.words)
        inputs.words = std::make_shared<const Json>(Json::array());
    inputs.now = data.clock().nowMs();
    return inputs;
}

namespace {

struct BaseSupport {
    int itemCount;
    int optionCount;
    bool allowSentencePrompt;
    int autoCueOnLoad;
};

BaseSupport baseSupport(std::string_view type, std::string_view band)
{
    const bool high = band == "elevato";
    const bool light = band == "lieve";
    const int autoCue = high ? 1 : 0;
    if (type == "comprehension" || type == "reading")
        return {high ? 4 : light ? 6 : 5, high ? 3 : 4, light, autoCue};
    if (type == "functional")
        return {high ? 3 : light ? 5 : 4, high ? 3 : 4, !high, autoCue};
    if (type == "writing")
        return {high ? 3 : light ? 5 : 4, 4, false, autoCue};
    if (type == "sfa")
        return {high ? 3 : light ? 5 : 4, 4, false, 0};
    return {high ? 4 : light ? 6 : 5, 4, true, autoCue}; // naming
}

std::string bandText(std::string_view band)
{
    if (band == "lieve")
        return "carico più aperto";
    if (band == "elevato")
        return "carico protetto";
    return "carico guidato";
}

} // namespace

Json buildSupportConfig(std::string_view type, const std::optional<SeverityProfile>& severity, const Json& profile)
{
    std::string band = "medio";
    if (severity)
        if (const SeverityDomain* domain = severity->domainFor(type))
            band = domain->band.band;
    const AccessProfile& access = getAccessProfile(resolveAccessProfileId(profile));
    const BaseSupport base = baseSupport(type, band);
    Json config{{"type", std::string(type)},
                {"band", band},
                {"itemCount", base.itemCount},
                {"optionCount", base.optionCount},
                {"allowSentencePrompt", base.allowSentencePrompt},
                {"autoCueOnLoad", base.autoCueOnLoad},
                {"supportLabel", bandText(band) + " · " + std::string(access.shortLabel)},
                {"accessProfileId", std::string(access.id)},
                {"accessProfileLabel", std::string(access.label)}};
    applyTaskAdjustments(config, access.adjustmentFor(type));
    return config;
}

void applyTaskAdjustments(Json& config, const TaskAdjustment* adjustment)
{
    if (!adjustment || !config.is_object())
        return;
    const auto bound = [&config](const char* key, const std::optional<int>& max, const std::optional<int>& min) {
        long long value = jsonInt(config, key, 0);
        if (max && *max != 0)
            value = std::min<long long>(value, *max);
        if (min && *min != 0)
            value = std::max<long long>(value, *min);
        config[key] = value;
    };
    bound("itemCount", adjustment->itemCountMax, adjustment->itemCountMin);
    bound("optionCount", adjustment->optionCountMax, adjustment->optionCountMin);
    if (adjustment->autoCueMin)
        config["autoCueOnLoad"] = std::max<long long>(jsonInt(config, "autoCueOnLoad", 0), *adjustment->autoCueMin);
    if (adjustment->allowSentencePrompt)
        config["allowSentencePrompt"] = *adjustment->allowSentencePrompt;
}

std::optional<ResolvedThematicTrack> resolveThematicTrack(const MicroPath& microPath, std::string_view type)
{
    if (microPath.moduleIds.empty())
        return std::nullopt;
    return resolveTrackForModule(microPath.moduleIds.front(), type);
}

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A candidate with the members selection keeps looking at.
struct Candidate {
    const Json* item = nullptr;
    std::string key;
    int level = 1;           // missing reads as 1
    bool hasLevel = false;
    std::string field;
    std::optional<std::string> module;
};

std::vector<Candidate> prepareCandidates(const Json& candidates)
{
    std::vector<Candidate> out;
    if (!candidates.is_array())
        return out;
    out.reserve(candidates.size());
    for (const auto& item : candidates) {
        if (!item.is_object())
            continue;
        Candidate c;
        c.item = &item;
        const Json* id = readMember(item, "id");
        c.key = id ? idKey(*id).value_or("") : "";
        c.hasLevel = readNumber(item, "difficulty_level").has_value();
        c.level = readLevel(item, "difficulty_level", 1);
        c.field = readText(item, "semantic_field").value_or("");
        c.module = getItemModuleId(item);
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<TimeMs> responseTime(const Json& response, const Json& session)
{
    const std::pair<const Json*, const char*> sources[] = {{&response, "timestamp"}, {&session, "endedAt"}, {&session, "startedAt"}};
    for (const auto& [record, key] : sources) {
        if (const auto text = readText(*record, key))
            if (const auto at = parseIsoTime(*text))
                return at;
    }
    return std::nullopt;
}

int scoreFromResponse(const Json& response, TimeMs at, TimeMs now)
{
    if (!responseIsCleanSuccess(response))
        return 3;
    const int days = daysSince(at, now).value_or(0);
    return (days == 1 || days == 3 || days == 7 || days == 14 || days >= 30) ? 4 : 0;
}

// Recency score per target key, from the newest session holding a readable response to it.
class RecencyScores {
public:
    RecencyScores(const SessionRefs& sessions, TimeMs now)
    {
        for (const Json* session : sessions) {
            for (const auto& response : sessionResponses(*session)) {
                const Json* target = readMember(response, "targetId");
                const auto key = target ? idKey(*target) : std::nullopt;
                if (!key || scores_.count(*key))
                    continue;
                if (const auto at = responseTime(response, *session))
                    scores_.emplace(*key, scoreFromResponse(response, *at, now));
            }
        }
    }
    int operator()(const std::string& key) const
    {
        const auto it = scores_.find(key);
        return it == scores_.end() ? 2 : it->second;
    }

private:
    std::unordered_map<std::string, int> scores_;
};

std::unordered_set<std::string> targetKeys(const SessionRefs& sessions, std::size_t newest)
{
    std::unordered_set<std::string> keys;
    for (std::size_t i = 0; i < sessions.size() && i < newest; ++i)
        for (const auto& response : sessionResponses(*sessions[i]))
            if (const Json* target = readMember(response, "targetId"))
                if (auto key = idKey(*target))
                    keys.insert(std::move(*key));
    return keys;
}

} // namespace

int recencyScore(const Json& candidate, const SessionRefs& sessionsOfType, TimeMs now)
{
    const Json* id = readMember(candidate, "id");
    const auto key = id ? idKey(*id) : std::nullopt;
    if (!key)
        return 2;
    return RecencyScores(sessionsOfType, now)(*key);
}

Json selectSessionItems(const Json& candidatesJson, const SessionRefs& sessions, const CurriculumStatus& curriculum,
                        std::size_t count, const PracticeProfile& practiceProfile,
                        const std::vector<std::string>& microPathModuleIds, const ResolvedThematicTrack* track,
                        std::string_view territoryFocus, TimeMs now)
{
    const std::vector<Candidate> candidates = prepareCandidates(candidatesJson);
    const int L = std::clamp(curriculum.suggestedLevel, 1, 3);
    std::vector<std::string> F;
    std::vector<int> stageLevels;
    if (curriculum.stage.is_object()) {
        for (const auto& field : readList(curriculum.stage, "semanticFields"))
            if (field.is_string())
                F.push_back(field.get<std::string>());
        for (const auto& level : readList(curriculum.stage, "preferredLevels"))
            if (level.is_number_integer())
                stageLevels.push_back(std::clamp(level.get<int>(), 1, 3));
    }
    const auto inF = [&F](const std::string& field) { return F.empty() || contains(F, field); };

    const auto recentlySeen = targetKeys(sessions, 2);
    const RecencyScores recency(sessions, now);

    std::vector<int> levels = stageLevels;
    if (levels.empty())
        levels = {L, L, L};
    levels.push_back(std::max(1, L - 1));
    levels.push_back(std::min(3, L + 1));

    std::vector<std::string> weakFields;
    for (const auto& weight : computeFieldDifficulty(sessions))
        if (inF(weight.field))
            weakFields.push_back(weight.field);
    std::vector<std::string> profileFields;
    for (const auto& field : practiceProfile.semanticFields)
        if (!F.empty() && contains(F, field))
            profileFields.push_back(field);
    const std::vector<std::string>& moduleList = microPathModuleIds.empty() ? practiceProfile.preferredModules : microPathModuleIds;
    const bool useTrack = track && (!track->semanticFields.empty() || !track->moduleId.empty());
    const bool territory = territoryFocus != "none";

    std::vector<std::size_t> chosen;
    std::vector<char> taken(candidates.size(), 0);
    std::vector<std::string> chosenFields;
    const auto choose = [&](std::size_t i) {
        chosen.push_back(i);
        taken[i] = 1;
        if (!contains(chosenFields, candidates[i].field))
            chosenFields.push_back(candidates[i].field);
    };
    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        byKey.emplace(candidates[i].key, i);

    // Review: difficult items of the four newest sessions, nearest level first.
    std::vector<std::size_t> review;
    {
        std::unordered_set<std::string> seen;
        for (std::size_t s = 0; s < sessions.size() && s < 4; ++s) {
            for (const auto& response : sessionResponses(*sessions[s])) {
                if (!responseIsDifficult(response))
                    continue;
                const Json* target = readMember(response, "targetId");
                const auto key = target ? idKey(*target) : std::nullopt;
                if (!key || !seen.insert(*key).second)
                    continue;
                const auto it = byKey.find(*key);
                if (it != byKey.end())
                    review.push_back(it->second);
            }
        }
        const auto distance = [&](std::size_t i) { return std::abs((candidates[i].hasLevel ? candidates[i].level : L) - L); };
        std::stable_sort(review.begin(), review.end(), [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    }
    const std::size_t quota = std::min<std::size_t>(2, std::max<std::size_t>(1, count / 3));
    std::size_t reviewTaken = 0;
    for (const std::size_t i : review) {
        if (reviewTaken >= quota || chosen.size() >= count)
            break;
        if (!taken[i] && inF(candidates[i].field)) {
            choose(i);
            ++reviewTaken;
        }
    }

    const auto pickBest = [&](const std::vector<std::size_t>& pool, auto score) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        int bestScore = 0;
        for (const std::size_t i : pool) {
            const int s = score(i);
            if (!best || s > bestScore) { // pools are in stored order, so ties keep the first
                best = i;
                bestScore = s;
            }
        }
        return best;
    };
    const auto newFieldBonus = [&](std::size_t i) { return contains(chosenFields, candidates[i].field) ? 0 : 2; };
    const auto filter = [&](const std::vector<std::size_t>& pool, auto keep) {
        std::vector<std::size_t> out;
        for (const std::size_t i : pool)
            if (keep(candidates[i]))
                out.push_back(i);
        return out;
    };

    // Level pass: one item per entry of the level sequence.
    for (const int level : levels) {
        if (chosen.size() >= count)
            break;
        std::vector<std::size_t> pool;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (!taken[i] && !recentlySeen.count(candidates[i].key) && candidates[i].level == level && inF(candidates[i].field))
                pool.push_back(i);
        std::vector<std::size_t> subset;
        if (!pool.empty()) {
            const std::vector<std::function<bool(const Candidate&)>> preferences{
                [&](const Candidate& c) { return territory && matchesTerritoryFocus(*c.item, territoryFocus); },
                [&](const Candidate& c) { return territory && isBoostedByTerritory(*c.item, territoryFocus); },
                [&](const Candidate& c) {
                    return useTrack && (track->semanticFields.empty() || contains(track->semanticFields, c.field))
                        && (track->moduleId.empty() || (c.module && *c.module == track->moduleId));
                },
                [&](const Candidate& c) { return contains(weakFields, c.field); },
                [&](const Candidate& c) { return c.module && contains(moduleList, *c.module); },
                [&](const Candidate& c) { return contains(profileFields, c.field); },
            };
            for (const auto& prefer : preferences) {
                subset = filter(pool, prefer);
                if (!subset.empty())
                    break;
            }
            if (subset.empty())
                subset = pool;
        } else {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (!taken[i] && candidates[i].level == level && inF(candidates[i].field))
                    subset.push_back(i);
            if (subset.empty())
                for (std::size_t i = 0; i < candidates.size(); ++i)
                    if (!taken[i] && candidates[i].level == level)
                        subset.push_back(i);
        }
        if (const auto best = pickBest(subset, [&](std::size_t i) { return recency(candidates[i].key) + newFieldBonus(i); }))
            choose(*best);
    }

    // Fill pass.
    while (chosen.size() < count) {
        std::vector<std::size_t> pool;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (!taken[i])
                pool.push_back(i);
        if (pool.empty())
            break;
        auto fresh = filter(pool, [&](const Candidate& c) { return !recentlySeen.count(c.key); });
        if (!fresh.empty())
            pool = std::move(fresh);
        if (!F.empty()) {
            auto matching = filter(pool, [&](const Candidate& c) { return contains(F, c.field); });
            if (!matching.empty())
                pool = std::move(matching);
        }
        const auto best = pickBest(pool, [&](std::size_t i) {
            return recency(candidates[i].key) + newFieldBonus(i) - std::abs(candidates[i].level - L);
        });
        choose(*best);
    }

    Json items = Json::array();
    for (std::size_t n = 0; n < chosen.size() && n < count; ++n)
        items.push_back(*candidates[chosen[n]].item);
    return items;
}

namespace {

Json namingCandidates(const Json& words)
{
    Json out = Json::array();
    if (!words.is_array())
        return out;
    for (const auto& word : words) {
        const Json* eligible = readMember(word, "naming_eligible");
        if (eligible && eligible->is_boolean() && !eligible->get<bool>())
            continue;
        out.push_back(word);
    }
    return out;
}

} // namespace

ExercisePlan getExercisePlan(const PlanInputs& inputs, std::string_view type, int count)
{
    static const Json kNoWords = Json::array();
    const Json& profile = inputs.profile;
    const Json& sessions = inputs.sessions ? *inputs.sessions : kNoWords;
    const Json& words = inputs.words ? *inputs.words : kNoWords;
    const PracticeProfile& practiceProfile = getPracticeProfile(resolvePracticeProfileId(profile));
    const std::string territory = resolveTerritoryFocus(profile);

    const SessionRefs refs = sessionRefs(sessions);
    const WordLookup lookup = buildWordLookup(words);
    const auto summaries = summarizeExerciseTypes(refs, lookup, inputs.now);
    const auto severity = buildSeverityProfile(profile, summaries);
    const MicroPath microPath = buildMicroPath(profile, severity, summaries, getModuleCoverage(words), territory);

    ExercisePlan plan;
    plan.supportConfig = buildSupportConfig(type, severity, profile);
    const auto track = resolveThematicTrack(microPath, type);
    plan.thematicTrack = track ? toJson(*track) : Json(nullptr);
    const long long configured = jsonInt(plan.supportConfig, "itemCount", 0);
    const long long itemCount = configured > 0 ? configured : count;

    const SessionRefs ofType = sessionsOfType(refs, type);
    const CurriculumStatus curriculum = getCurriculumStatus(type, ofType);
    const auto selectFrom = [&](const Json& candidates, long long n) {
        return selectSessionItems(candidates, ofType, curriculum, static_cast<std::size_t>(std::max<long long>(0, n)),
                                  practiceProfile, microPath.moduleIds, track ? &*track : nullptr, territory, inputs.now);
    };
    if (type == "functional")
        plan.words = selectFrom(getFunctionalScenarios(), std::min<long long>(itemCount, 5));
    else if (type == "naming")
        plan.words = selectFrom(namingCandidates(words), itemCount);
    else
        plan.words = selectFrom(words, itemCount);
    plan.curriculum = toJson(curriculum);
    plan.suggestedLevel = curriculum.suggestedLevel;
    return plan;
}

namespace {

bool usesAssistedReading(std::string_view type, std::string_view accessId, std::string_view band)
{
    if (type != "reading")
        return false;
    return accessId == "high-support-augmentative" || accessId == "oral-output-limited"
        || (accessId == "motor-planning-fragile" && band == "elevato");
}

Json textOrNull(const Json& record, std::string_view key)
{
    const auto text = readText(record, key);
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

Json buildSessionRecord(const ExerciseRunState& state, const Json& profile, TimeMs now)
{
    const auto accessId = resolveAccessProfileId(profile);
    const bool caregiverGuided = readText(profile, "supportLevel").value_or("") == "caregiver"
        || accessId == "oral-output-limited" || accessId == "high-support-augmentative";
    const Json& track = state.thematicTrack;
    const Json& stage = state.curriculumStage;
    return Json{{"type", state.exerciseType},
                {"startedAt", toIsoTime(now)},
                {"suggestedLevel", state.suggestedLevel},
                {"supportBand", readText(state.supportConfig, "band").value_or("medio")},
                {"supportLabel", textOrNull(state.supportConfig, "supportLabel")},
                {"thematicPathId", textOrNull(track, "pathId")},
                {"thematicPathLabel", textOrNull(track, "pathLabel")},
                {"thematicTrackLabel", textOrNull(track, "label")},
                {"curriculumStage", textOrNull(stage, "id")},
                {"curriculumLabel", textOrNull(stage, "label")},
                {"readingMode", state.assistedReadingActive ? "assisted" : "standard"},
                {"readingAssistAudioUses", 0},
                {"caregiverGuided", caregiverGuided},
                {"thematicSession", false},
                {"pauseSuggestions", 0},
                {"targetCount", state.items.is_array() ? state.items.size() : 0},
                {"quickPhraseEvents", Json::array()},
                {"responses", Json::array()}};
}

std::optional<StartedExercise> startExercise(std::string_view type, const PlanInputs& inputs, Random& random,
                                             const ExerciseRunState& previous)
{
    if (!isExerciseType(type))
        return std::nullopt;
    StartedExercise started;
    started.plan = getExercisePlan(inputs, type, 5);
    const ExercisePlan& plan = started.plan;
    const auto accessId = resolveAccessProfileId(inputs.profile);
    const std::string band = readText(plan.supportConfig, "band").value_or("medio");

    ExerciseRunState& state = started.state;
    state.exerciseType = std::string(type);
    state.assistedReadingActive = usesAssistedReading(type, accessId, band);
    if (state.assistedReadingActive) {
        long long n = jsonInt(plan.supportConfig, "itemCount", 0);
        if (n <= 0)
            n = plan.words.empty() ? 4 : static_cast<long long>(plan.words.size());
        n = std::min<long long>(n, 4);
        std::optional<ResolvedThematicTrack> track;
        if (plan.thematicTrack.is_object())
            track = resolveTrackForModule(jsonString(plan.thematicTrack, "moduleId"), type);
        const PracticeProfile& practiceProfile = getPracticeProfile(resolvePracticeProfileId(inputs.profile));
        state.items = Json::array();
        for (auto& item : selectAssistedReadingItems(static_cast<std::size_t>(n), &practiceProfile, track ? &*track : nullptr,
                                                     band, random))
            state.items.push_back(std::move(item));
    } else {
        state.items = plan.words;
    }
    state.itemIndex = 0;
    state.suggestedLevel = std::clamp(plan.suggestedLevel, 1, 3);
    state.curriculumStage = plan.curriculum.is_object() && plan.curriculum.contains("stage") ? plan.curriculum["stage"] : Json(nullptr);
    state.supportConfig = plan.supportConfig;
    state.thematicTrack = plan.thematicTrack;
    state.previousAnswer.reset();
    state.loadReductionPending = previous.loadReductionPending;
    state.session = buildSessionRecord(state, inputs.profile, inputs.now);

    started.augmentativeMode = (type == "naming" || type == "comprehension" || type == "reading" || type == "functional")
        && jsonString(state.supportConfig, "accessProfileId") == "high-support-augmentative";
    return started;
}

} // namespace nomeva
