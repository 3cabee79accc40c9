/*
 * Turns a snapshot of stored data into a practice session ready to run. Planning summarizes all
 * past sessions into a severity profile and a micro path, then derives the support settings, the
 * thematic track and the curriculum status from them. Item selection reduces the candidates to
 * indexed entries and fills one shared selection in three passes: difficult targets to review,
 * then a sequence of levels, then whatever still fits. Starting a session copies the plan into a
 * fresh run state, swaps in assisted reading items where the access profile calls for them, and
 * builds the session record last, because the record is read from that state. Candidates, sessions
 * and tracks are passed around as pointers and references, so the planning inputs must stay alive
 * until the chosen items have been copied out.
 */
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

// Takes one snapshot, including a single clock reading, so that the day counts in scoring and the
// record's start time all refer to the same moment.
PlanInputs readPlanInputs(DataService& data)
{
    PlanInputs inputs;
    const auto profile = data.getUserProfile();
    // A stored profile that is not an object is treated like a missing one, so later code has just
    // null or an object to deal with.
    inputs.profile = profile && profile->is_object() ? *profile : Json(nullptr);
    inputs.sessions = data.getSessions();
    inputs.words = data.getAllWords();
    // A null corpus becomes an empty array here. The sessions pointer is passed on as it came;
    // getExercisePlan substitutes an empty array if it is null.
    if (!inputs.words)
        inputs.words = std::make_shared<const Json>(Json::array());
    inputs.now = data.clock().nowMs();
    return inputs;
}

namespace {

// Starting values for a type and band, before the access profile's task adjustment caps or raises
// them.
struct BaseSupport {
    int itemCount;
    int optionCount;
    bool allowSentencePrompt;
    int autoCueOnLoad;
};

// Any band other than "elevato" and "lieve" gets the middle values. Reading, for example, has 4
// items at "elevato", 6 at "lieve" and 5 otherwise. The automatic cue is on for "elevato" alone,
// and stays off for "sfa" in every band.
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
    // Also reached by any type string not matched above, so an unknown type gets the naming values
    // instead of an error.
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

// Combines two independent sources: the severity band sets the base numbers, and the access
// profile then adjusts them. The adjustment has to come last, since it works on the values already
// in the config.
Json buildSupportConfig(std::string_view type, const std::optional<SeverityProfile>& severity, const Json& profile)
{
    // Stays "medio" when there is no severity profile or it has no domain for this type.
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

// Changes the config in place; a null adjustment or a config that is not an object leaves it
// untouched.
void applyTaskAdjustments(Json& config, const TaskAdjustment* adjustment)
{
    if (!adjustment || !config.is_object())
        return;
    // When cap and floor conflict the floor wins: a count of 5 with a cap of 3 and a floor of 4
    // goes to 3 and then to 4. A missing count reads as 0 and is written back, so both count keys
    // exist afterwards.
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
    // Can raise the cue level but not lower it, so a cue switched on by the band survives an
    // adjustment that asks for less.
    if (adjustment->autoCueMin)
        config["autoCueOnLoad"] = std::max<long long>(jsonInt(config, "autoCueOnLoad", 0), *adjustment->autoCueMin);
    if (adjustment->allowSentencePrompt)
        config["allowSentencePrompt"] = *adjustment->allowSentencePrompt;
}

std::optional<ResolvedThematicTrack> resolveThematicTrack(const MicroPath& microPath, std::string_view type)
{
    // Calling front() on an empty list is undefined behaviour, so this test must come first.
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
    // Points into the caller's JSON, which must outlive the candidate; the item is copied only
    // when the selection is turned into its result.
    const Json* item = nullptr;
    std::string key;
    int level = 1;           // missing reads as 1
    // Tells a real level 1 from a missing level. The review ordering needs the difference, because
    // it places items without a level at the suggested level.
    bool hasLevel = false;
    std::string field;
    std::optional<std::string> module;
};

// Collects pointers instead of copies, so the array must not be changed or destroyed while they
// are in use. Anything but an array gives an empty list.
std::vector<const Json*> candidateRefs(const Json& candidates)
{
    std::vector<const Json*> out;
    if (!candidates.is_array())
        return out;
    out.reserve(candidates.size());
    for (const auto& item : candidates)
        out.push_back(&item);
    return out;
}

// Reads each member once, so that the passes can compare plain values instead of parsing JSON
// again. Entries that are not objects are dropped; from here on an index means a position in this
// vector, not in the stored array.
std::vector<Candidate> prepareCandidates(const std::vector<const Json*>& candidates)
{
    std::vector<Candidate> out;
    out.reserve(candidates.size());
    for (const Json* entry : candidates) {
        const Json& item = *entry;
        if (!item.is_object())
            continue;
        Candidate c;
        c.item = &item;
        const Json* id = readMember(item, "id");
        // An item without a readable id gets the empty key and remains selectable.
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
    // Ordered from most to least precise. A text that does not parse falls through to the next
    // source, so a broken response timestamp still gets the session's end or start.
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
    // Clean successes come back at spaced intervals: 3 days ago scores 4, while 2 or 20 days ago
    // scores 0, and from 30 days on it is 4 again. A day count that cannot be computed reads as 0
    // days and so scores 0.
    const int days = daysSince(at, now).value_or(0);
    return (days == 1 || days == 3 || days == 7 || days == 14 || days >= 30) ? 4 : 0;
}

// Recency score per target key, from the newest session holding a readable response to it.
class RecencyScores {
public:
    // Relies on the sessions being ordered newest first, because the first score stored for a key
    // is kept.
    RecencyScores(const SessionRefs& sessions, TimeMs now)
    {
        for (const Json* session : sessions) {
            for (const auto& response : sessionResponses(*session)) {
                const Json* target = readMember(response, "targetId");
                const auto key = target ? idKey(*target) : std::nullopt;
                if (!key || scores_.count(*key))
                    continue;
                // A response without a readable time does not claim the key, so a later response
                // in the same session or an older session can still provide the score.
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

// Gathers the targets answered in the first `newest` sessions, whatever the outcome. It counts
// sessions and not days, so a long break does not make these targets fresh again.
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

// Builds the whole score table for a single lookup. For many candidates, build RecencyScores once
// and reuse it, as selectFrom does.
int recencyScore(const Json& candidate, const SessionRefs& sessionsOfType, TimeMs now)
{
    const Json* id = readMember(candidate, "id");
    const auto key = id ? idKey(*id) : std::nullopt;
    if (!key)
        return 2;
    return RecencyScores(sessionsOfType, now)(*key);
}

namespace {

// What the level pass prefers within its pool, read once per selection.
struct SelectionPreferences {
    std::vector<std::string> stageFields; // empty: any field
    std::vector<std::string> weakFields;
    std::vector<std::string> profileFields;
    std::vector<std::string> moduleList;
    // Borrowed, like the territory text below: both must outlive the preferences.
    const ResolvedThematicTrack* track = nullptr; // null unless the track has fields or a module
    std::string_view territoryFocus;              // "none": no focus

    bool inStage(const std::string& field) const { return stageFields.empty() || contains(stageFields, field); }
};

SelectionPreferences selectionPreferences(const SessionRefs& sessions, const CurriculumStatus& curriculum,
                                          const PracticeProfile& practiceProfile,
                                          const std::vector<std::string>& microPathModuleIds,
                                          const ResolvedThematicTrack* track, std::string_view territoryFocus)
{
    SelectionPreferences prefs;
    if (curriculum.stage.is_object())
        for (const auto& field : readList(curriculum.stage, "semanticFields"))
            if (field.is_string())
                prefs.stageFields.push_back(field.get<std::string>());
    // Fields outside the stage are left out here and in the profile list below, so neither
    // preference can pull a selection away from the current stage.
    for (const auto& weight : computeFieldDifficulty(sessions))
        if (prefs.inStage(weight.field))
            prefs.weakFields.push_back(weight.field);
    for (const auto& field : practiceProfile.semanticFields)
        if (prefs.inStage(field))
            prefs.profileFields.push_back(field);
    // The micro path's modules replace the practice profile's list; the two are not merged.
    prefs.moduleList = microPathModuleIds.empty() ? practiceProfile.preferredModules : microPathModuleIds;
    // A track with neither fields nor a module would match every candidate. Its subset would then
    // equal the whole pool and hide the weaker preferences that come after it in levelPool.
    if (track && (!track->semanticFields.empty() || !track->moduleId.empty()))
        prefs.track = track;
    prefs.territoryFocus = territoryFocus;
    return prefs;
}

// The stage's preferred levels, else L three times; then one level below and one above.
std::vector<int> levelSequence(const CurriculumStatus& curriculum, int L)
{
    // Each entry stands for one item to pick, so repeats matter. With L = 2 and no stage levels
    // the result is 2, 2, 2, 1, 3; with L = 1 it is 1, 1, 1, 1, 2, since the neighbours are held
    // within 1 to 3.
    std::vector<int> levels;
    if (curriculum.stage.is_object())
        for (const auto& level : readList(curriculum.stage, "preferredLevels"))
            if (level.is_number_integer())
                levels.push_back(std::clamp(level.get<int>(), 1, 3));
    if (levels.empty())
        levels = {L, L, L};
    levels.push_back(std::max(1, L - 1));
    levels.push_back(std::min(3, L + 1));
    return levels;
}

// The candidates chosen so far, in the order chosen.
class Selection {
public:
    // Keeps a reference to the candidates, so that vector must outlive the selection and must not
    // change size, as the flags are matched to it by index.
    Selection(const std::vector<Candidate>& candidates, std::size_t count)
        : candidates_(candidates), count_(count), taken_(candidates.size(), 0)
    {
    }
    bool full() const { return chosen_.size() >= count_; }
    bool taken(std::size_t i) const { return taken_[i] != 0; }
    // Does not check whether the index is already taken or the selection is full; callers test
    // that first or draw from open().
    void choose(std::size_t i)
    {
        chosen_.push_back(i);
        taken_[i] = 1;
        if (!contains(chosenFields_, candidates_[i].field))
            chosenFields_.push_back(candidates_[i].field);
    }
    // 2 when the candidate's field is not among the chosen items' fields yet.
    int newFieldBonus(std::size_t i) const { return contains(chosenFields_, candidates_[i].field) ? 0 : 2; }
    // The indices not chosen yet that pass `keep`, in stored order.
    template <typename Keep>
    std::vector<std::size_t> open(Keep keep) const
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < candidates_.size(); ++i)
            if (!taken_[i] && keep(candidates_[i]))
                out.push_back(i);
        return out;
    }
    Json items() const
    {
        // The items are copied here, in the order chosen, so the result no longer depends on the
        // candidates.
        Json items = Json::array();
        for (std::size_t n = 0; n < chosen_.size() && n < count_; ++n)
            items.push_back(*candidates_[chosen_[n]].item);
        return items;
    }

private:
    const std::vector<Candidate>& candidates_;
    std::size_t count_;
    std::vector<std::size_t> chosen_;
    std::vector<char> taken_;
    std::vector<std::string> chosenFields_;
};

template <typename Keep>
std::vector<std::size_t> filtered(const std::vector<Candidate>& candidates, const std::vector<std::size_t>& pool, Keep keep)
{
    // Keeps the pool's order, which the tie rule of pickBest depends on.
    std::vector<std::size_t> out;
    for (const std::size_t i : pool)
        if (keep(candidates[i]))
            out.push_back(i);
    return out;
}

// The highest score of the pool; pools are in stored order, so ties keep the first.
template <typename Score>
std::optional<std::size_t> pickBest(const std::vector<std::size_t>& pool, Score score)
{
    // An empty optional marks "nothing yet" because scores can be negative: in the fill pass a
    // known field, recency 0 and two levels of distance give -2, which must still beat having no
    // pick.
    std::optional<std::size_t> best;
    int bestScore = 0;
    for (const std::size_t i : pool) {
        const int s = score(i);
        if (!best || s > bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return best;
}

// Difficult targets of the four newest sessions, as candidates, nearest level first.
std::vector<std::size_t> reviewTargets(const std::vector<Candidate>& candidates, const SessionRefs& sessions, int L)
{
    std::unordered_map<std::string, std::size_t> byKey;
    // For a duplicated id, emplace keeps the first candidate, so a review target leads to one
    // item.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        byKey.emplace(candidates[i].key, i);
    std::vector<std::size_t> review;
    std::unordered_set<std::string> seen;
    for (std::size_t s = 0; s < sessions.size() && s < 4; ++s) {
        for (const auto& response : sessionResponses(*sessions[s])) {
            if (!responseIsDifficult(response))
                continue;
            const Json* target = readMember(response, "targetId");
            const auto key = target ? idKey(*target) : std::nullopt;
            // A key is marked as seen at its first difficult response, so a target missed several
            // times is listed once, at its most recent place.
            if (!key || !seen.insert(*key).second)
                continue;
            const auto it = byKey.find(*key);
            if (it != byKey.end())
                review.push_back(it->second);
        }
    }
    // A candidate without a level is given distance 0, as if it were at the suggested level.
    const auto distance = [&](std::size_t i) { return std::abs((candidates[i].hasLevel ? candidates[i].level : L) - L); };
    // The sort must be stable: within the same distance, targets from newer sessions stay ahead.
    // With L = 2, levels found in the order 3, 2, 1 become 2, 3, 1.
    std::stable_sort(review.begin(), review.end(), [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    return review;
}

// Up to the review quota of review targets in the stage's fields; recently seen ones too.
void takeReview(Selection& selection, const std::vector<Candidate>& candidates, const std::vector<std::size_t>& review,
                const SelectionPreferences& prefs, std::size_t count)
{
    // A third of the session, but at least 1 and at most 2: a count of 5 gives 1, while 6 and 12
    // both give 2.
    const std::size_t quota = std::min<std::size_t>(2, std::max<std::size_t>(1, count / 3));
    std::size_t reviewTaken = 0;
    for (const std::size_t i : review) {
        if (reviewTaken >= quota || selection.full())
            break;
        // A target outside the stage's fields is passed over without using up the quota.
        if (!selection.taken(i) && prefs.inStage(candidates[i].field)) {
            selection.choose(i);
            ++reviewTaken;
        }
    }
}

// The pool of one level of the sequence, narrowed to its first preferred subset that is not
// empty; without fresh candidates, the open ones at the level.
std::vector<std::size_t> levelPool(const Selection& selection, const std::vector<Candidate>& candidates, int level,
                                   const SelectionPreferences& prefs, const std::unordered_set<std::string>& recentlySeen)
{
    const std::vector<std::size_t> pool = selection.open([&](const Candidate& c) {
        return !recentlySeen.count(c.key) && c.level == level && prefs.inStage(c.field);
    });
    // Without fresh candidates the rules are loosened one at a time: first recently seen items are
    // allowed, then fields outside the stage. The level itself is not given up here; an empty
    // result leaves the slot to the fill pass. The preferences below are not applied to these
    // fallback pools.
    if (pool.empty()) {
        auto inStage = selection.open([&](const Candidate& c) { return c.level == level && prefs.inStage(c.field); });
        if (!inStage.empty())
            return inStage;
        return selection.open([&](const Candidate& c) { return c.level == level; });
    }
    const bool territory = prefs.territoryFocus != "none";
    const ResolvedThematicTrack* track = prefs.track;
    // The order is the priority. The first preference that matches anything decides the pool
    // alone, so a single territory match outranks any number of weak-field matches.
    const std::vector<std::function<bool(const Candidate&)>> preferences{
        [&](const Candidate& c) { return territory && matchesTerritoryFocus(*c.item, prefs.territoryFocus); },
        [&](const Candidate& c) { return territory && isBoostedByTerritory(*c.item, prefs.territoryFocus); },
        [&](const Candidate& c) {
            return track && (track->semanticFields.empty() || contains(track->semanticFields, c.field))
                && (track->moduleId.empty() || (c.module && *c.module == track->moduleId));
        },
        [&](const Candidate& c) { return contains(prefs.weakFields, c.field); },
        [&](const Candidate& c) { return c.module && contains(prefs.moduleList, *c.module); },
        [&](const Candidate& c) { return contains(prefs.profileFields, c.field); },
    };
    for (const auto& prefer : preferences)
        if (auto subset = filtered(candidates, pool, prefer); !subset.empty())
            return subset;
    return pool;
}

// One item per entry of the level sequence, by recency and a new field.
void levelPass(Selection& selection, const std::vector<Candidate>& candidates, const std::vector<int>& levels,
               const SelectionPreferences& prefs, const std::unordered_set<std::string>& recentlySeen,
               const RecencyScores& recency)
{
    // A level with no open candidate is skipped, so this pass may end with fewer items than the
    // sequence has entries.
    for (const int level : levels) {
        if (selection.full())
            break;
        const auto pool = levelPool(selection, candidates, level, prefs, recentlySeen);
        // The two parts weigh against each other: an unseen item from a new field scores 2 + 2 =
        // 4, the same as a clean success due again from a field already chosen, 4 + 0, and then
        // stored order decides. The bonus changes with each choice, so scores are computed anew
        // for every level.
        if (const auto best = pickBest(
                pool, [&](std::size_t i) { return recency(candidates[i].key) + selection.newFieldBonus(i); }))
            selection.choose(*best);
    }
}

// The rest, fresh and in the stage's fields where there are such, nearest level first.
void fillPass(Selection& selection, const std::vector<Candidate>& candidates, const SelectionPreferences& prefs,
              const std::unordered_set<std::string>& recentlySeen, const RecencyScores& recency, int L)
{
    // Every turn either chooses one item or finds nothing open and stops, so the loop ends even
    // when there are fewer candidates than requested.
    while (!selection.full()) {
        auto pool = selection.open([](const Candidate&) { return true; });
        if (pool.empty())
            break;
        // Both narrowing steps apply only if something remains, so recently seen items and other
        // fields fill the session once the better ones run out.
        auto fresh = filtered(candidates, pool, [&](const Candidate& c) { return !recentlySeen.count(c.key); });
        if (!fresh.empty())
            pool = std::move(fresh);
        if (!prefs.stageFields.empty()) {
            auto matching = filtered(candidates, pool, [&](const Candidate& c) { return contains(prefs.stageFields, c.field); });
            if (!matching.empty())
                pool = std::move(matching);
        }
        // Level distance is a penalty here, not a filter. With L = 1, an unseen level 3 item from
        // a new field gets 2 + 2 - 2 = 2 and loses to a level 1 item with recency 3 from a known
        // field, which gets 3. An item without a level counts as level 1.
        const auto best = pickBest(pool, [&](std::size_t i) {
            return recency(candidates[i].key) + selection.newFieldBonus(i) - std::abs(candidates[i].level - L);
        });
        // The pool was checked to be non-empty and narrowing cannot empty it, so there is a best
        // entry to dereference.
        selection.choose(*best);
    }
}

// Shared by the public selection and the planner. The passes run in order of priority on one
// selection, each taking just the room left by those before it, so swapping them would change
// which items get in as well as their order.
Json selectFrom(const std::vector<const Json*>& candidateItems, const SessionRefs& sessions, const CurriculumStatus& curriculum,
                std::size_t count, const PracticeProfile& practiceProfile, const std::vector<std::string>& microPathModuleIds,
                const ResolvedThematicTrack* track, std::string_view territoryFocus, TimeMs now)
{
    const std::vector<Candidate> candidates = prepareCandidates(candidateItems);
    const int L = std::clamp(curriculum.suggestedLevel, 1, 3);
    // The two newest sessions make an item count as recently seen, while review looks back over
    // four. A difficult target from the last session can therefore return through review although
    // the later passes avoid it.
    const auto recentlySeen = targetKeys(sessions, 2);
    const RecencyScores recency(sessions, now);
    const SelectionPreferences prefs
        = selectionPreferences(sessions, curriculum, practiceProfile, microPathModuleIds, track, territoryFocus);

    Selection selection(candidates, count);
    takeReview(selection, candidates, reviewTargets(candidates, sessions, L), prefs, count);
    levelPass(selection, candidates, levelSequence(curriculum, L), prefs, recentlySeen, recency);
    fillPass(selection, candidates, prefs, recentlySeen, recency, L);
    return selection.items();
}

// Words marked as not nameable stay out; a missing mark counts as nameable.
std::vector<const Json*> namingCandidates(const Json& words)
{
    std::vector<const Json*> out = candidateRefs(words);
    // Only a boolean false excludes a word; a mark of another type, such as a text or a number,
    // leaves it in.
    std::erase_if(out, [](const Json* word) {
        const Json* eligible = readMember(*word, "naming_eligible");
        return eligible && eligible->is_boolean() && !eligible->get<bool>();
    });
    return out;
}

} // namespace

// Uses the candidates as given. The filter for nameable words belongs to getExercisePlan, so a
// caller selecting for naming has to apply its own.
Json selectSessionItems(const Json& candidates, const SessionRefs& sessions, const CurriculumStatus& curriculum,
                        std::size_t count, const PracticeProfile& practiceProfile,
                        const std::vector<std::string>& microPathModuleIds, const ResolvedThematicTrack* track,
                        std::string_view territoryFocus, TimeMs now)
{
    return selectFrom(candidateRefs(candidates), sessions, curriculum, count, practiceProfile, microPathModuleIds, track,
                      territoryFocus, now);
}

// History is used at two scopes: sessions of all types feed the severity profile and micro path,
// while curriculum status and item selection look at sessions of the requested type.
ExercisePlan getExercisePlan(const PlanInputs& inputs, std::string_view type, int count)
{
    // A static empty array lets the references below bind to a lasting object when an input is
    // null, without copying the stored data.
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
    // The configured count takes precedence; the `count` argument is a fallback for a configured
    // value of 0 or less.
    const long long configured = jsonInt(plan.supportConfig, "itemCount", 0);
    const long long itemCount = configured > 0 ? configured : count;

    const SessionRefs ofType = sessionsOfType(refs, type);
    const CurriculumStatus curriculum = getCurriculumStatus(type, ofType);
    const auto select = [&](const std::vector<const Json*>& candidates, long long n) {
        // Negative counts are raised to 0 before the cast, since a negative number turned into
        // size_t would become a huge count.
        return selectFrom(candidates, ofType, curriculum, static_cast<std::size_t>(std::max<long long>(0, n)),
                          practiceProfile, microPath.moduleIds, track ? &*track : nullptr, territory, inputs.now);
    };
    if (type == "functional")
        plan.words = select(candidateRefs(getFunctionalScenarios()), std::min<long long>(itemCount, 5));
    else if (type == "naming")
        plan.words = select(namingCandidates(words), itemCount);
    else
        plan.words = select(candidateRefs(words), itemCount);
    plan.curriculum = toJson(curriculum);
    plan.suggestedLevel = curriculum.suggestedLevel;
    return plan;
}

namespace {

// Two access profiles switch assisted reading on in every band; "motor-planning-fragile" does so
// only when the band is "elevato".
bool usesAssistedReading(std::string_view type, std::string_view accessId, std::string_view band)
{
    if (type != "reading")
        return false;
    return accessId == "high-support-augmentative" || accessId == "oral-output-limited"
        || (accessId == "motor-planning-fragile" && band == "elevato");
}

// Gives null for a missing text, so the session record keeps the same set of keys whether or not a
// track or stage applies.
Json textOrNull(const Json& record, std::string_view key)
{
    const auto text = readText(record, key);
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

// Reads items, support settings, track, stage and reading mode from the state, so these must be
// set before the call. Counters and lists start empty, to be filled as the session runs.
Json buildSessionRecord(const ExerciseRunState& state, const Json& profile, TimeMs now)
{
    const auto accessId = resolveAccessProfileId(profile);
    // Either the profile's own support level or one of the two access profiles is enough.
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
    // Decided before the items are set, because it determines where they come from, and the record
    // later stores it as the reading mode.
    state.assistedReadingActive = usesAssistedReading(type, accessId, band);
    if (state.assistedReadingActive) {
        // Uses the configured count, else the number of planned words, else 4, and limits the
        // result to 4: a configured 6 becomes 4, while 3 stays 3.
        long long n = jsonInt(plan.supportConfig, "itemCount", 0);
        if (n <= 0)
            n = plan.words.empty() ? 4 : static_cast<long long>(plan.words.size());
        n = std::min<long long>(n, 4);
        std::optional<ResolvedThematicTrack> track;
        // The plan carries its track as JSON, but the selection needs the resolved form, so the
        // track is looked up again by its module id.
        if (plan.thematicTrack.is_object())
            track = resolveTrackForModule(jsonString(plan.thematicTrack, "moduleId"), type);
        const PracticeProfile& practiceProfile = getPracticeProfile(resolvePracticeProfileId(inputs.profile));
        // These items replace the planned words in the state only; plan.words still holds the
        // original selection, so presenters should go by state.items.
        state.items = Json::array();
        for (auto& item : selectAssistedReadingItems(static_cast<std::size_t>(n), &practiceProfile, track ? &*track : nullptr,
                                                     band, random))
            state.items.push_back(std::move(item));
    } else {
        state.items = plan.words;
    }
    state.itemIndex = 0;
    state.suggestedLevel = std::clamp(plan.suggestedLevel, 1, 3);
    // The key is tested first because indexing a const JSON object cannot create a missing member.
    state.curriculumStage = plan.curriculum.is_object() && plan.curriculum.contains("stage") ? plan.curriculum["stage"] : Json(nullptr);
    state.supportConfig = plan.supportConfig;
    state.thematicTrack = plan.thematicTrack;
    state.previousAnswer.reset();
    // The one value carried over from the previous run; the other per-item members keep the
    // defaults of a fresh state.
    state.loadReductionPending = previous.loadReductionPending;
    // Must follow the assignments above, since the record copies its target count, labels and
    // level from the state. A non-null session is also what makes running() true.
    state.session = buildSessionRecord(state, inputs.profile, inputs.now);

    // Tests the access profile id that buildSupportConfig wrote into the config, and is limited to
    // these four types; writing and "sfa" keep the normal layout even with that profile.
    started.augmentativeMode = (type == "naming" || type == "comprehension" || type == "reading" || type == "functional")
        && jsonString(state.supportConfig, "accessProfileId") == "high-support-augmentative";
    return started;
}

} // namespace nomeva
