/*
 * Stands between the program and the local store, and keeps three views of the session history in
 * memory: the full list newest first, a lighter list mixing summaries with whole records, and a
 * digest for the statistics. Each view is tagged with a store revision and is rebuilt when a read
 * finds the tag out of date. Saving a session can instead slip the new record into the cached
 * lists, provided nothing else was committed and nobody holds them. Changes that must read before
 * writing, or that touch several keys, run in one store transaction.
 */
#include "records/data_service.h"

#include "common/time.h"
#include "content/access_profiles.h"
#include "records/session_summaries.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace nomeva {

// Only references are kept, so the store, the preferences and the clock must outlive this object.
DataService::DataService(LocalStore& store, PreferenceStore& preferences, const Clock& clock)
    : store_(store), preferences_(preferences), clock_(clock)
{
}

std::optional<Json> DataService::getUserProfile()
{
    const auto value = store_.get(kUserProfileKey);
    // A stored null counts as no profile, just like a missing key.
    if (!value || value->is_null())
        return std::nullopt;
    return *value;
}

Json normalizeUserProfile(const Json& profile, TimeMs now)
{
    const std::string accessId(resolveAccessProfileId(profile.is_object() ? profile : Json::object()));
    const auto& recommended = getAccessProfile(accessId).recommendedSettings;

    Json record = {
        {"onboardingCompletedAt", toIsoTime(now)},
        {"userPath", "general"},
        {"weeklyGoalSessions", 4},
        {"preferredSessionMinutes", 20},
        {"preferredInputMode", "manual"},
        {"practiceProfile", "casa-bisogni"},
        {"accessProfile", "standard-guided"},
        {"territoryFocus", "none"},
        {"supportLevel", "guided"},
        {"voiceSupport", "avoid"},
        {"baselineAssessment",
         {{"naming", "guided"}, {"comprehension", "guided"}, {"reading", "guided"}, {"functional", "guided"}}},
    };
    // Given members replace the defaults whole and are not merged: a baselineAssessment with one
    // entry drops the other default entries. Members unknown to the defaults are kept as well.
    if (profile.is_object())
        for (const auto& [key, value] : profile.items())
            record[key] = value;
    // Must follow the copy above, which may have brought in the unresolved id.
    record["accessProfile"] = accessId;

    // Looks at the given profile and not at the record, where the defaults have already filled
    // these members. Null and "" count as not given, so a supportLevel of "" takes the access
    // profile's recommendation.
    const auto recommend = [&](const char* key, std::string_view fallback) {
        const auto it = profile.is_object() ? profile.find(key) : profile.end();
        const bool given = profile.is_object() && it != profile.end() && !it->is_null()
            && !(it->is_string() && it->get_ref<const std::string&>().empty());
        if (!given)
            record[key] = std::string(fallback);
    };
    recommend("preferredInputMode", recommended.preferredInputMode);
    recommend("supportLevel", recommended.supportLevel);
    recommend("voiceSupport", recommended.voiceSupport);
    return record;
}

Json DataService::saveUserProfile(const Json& profile)
{
    Json record = normalizeUserProfile(profile, clock_.nowMs());
    store_.put(kUserProfileKey, record);
    return record;
}

namespace {
// Text that does not parse falls through to the next member, so a bad endedAt still leaves
// startedAt to sort by. Without either the result is 0, which places the session after those with
// later times.
TimeMs sortTime(const Json& session)
{
    for (const char* key : {"endedAt", "startedAt"}) {
        const std::string text = jsonString(session, key);
        if (!text.empty())
            if (const auto t = parseIsoTime(text))
                return *t;
    }
    return 0;
}
} // namespace

namespace {
// Positions of the list newest first; equal times keep their stored order.
std::vector<std::size_t> newestFirstOrder(const Json& sessions)
{
    // Each time is parsed once up front, not again at each comparison of the sort.
    std::vector<std::pair<TimeMs, std::size_t>> keys;
    keys.reserve(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i)
        keys.emplace_back(sortTime(sessions[i]), i);
    // The strict comparison and the stable sort together keep ties in stored order: times 5, 9, 5
    // give positions 1, 0, 2.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& [time, index] : keys)
        order.push_back(index);
    return order;
}

// A record just saved takes its place in a list newest first.
void insertNewest(Json& sessions, const Json& session)
{
    const TimeMs t = sortTime(session);
    std::size_t pos = 0;
    // Passing equal times puts the record behind them, where the stable sort would place one
    // appended last. With times 9, 5, 5, 2, a new 5 goes to position 3. A different rule would
    // make the cached order differ from a fresh read.
    while (pos < sessions.size() && sortTime(sessions[pos]) >= t)
        ++pos;
    sessions.insert(sessions.begin() + static_cast<std::ptrdiff_t>(pos), session);
}
} // namespace

Json orderSessionsNewestFirst(const Json& sessions)
{
    if (!sessions.is_array())
        return Json::array();
    Json ordered = Json::array();
    for (const auto index : newestFirstOrder(sessions))
        ordered.push_back(sessions[index]);
    return ordered;
}

std::shared_ptr<const Json> DataService::getSessions()
{
    // The revision is taken before the list is read. A commit in between leaves the older tag on
    // the list, which costs one more read but never passes off old data as current.
    const auto revision = store_.revision();
    if (sorted_ && revision == sortedRevision_)
        return sorted_;
    const auto stored = store_.get(kSessionsKey);
    // A new list is made and the old one is left alone, so callers still holding it keep their
    // snapshot.
    sorted_ = std::make_shared<Json>(stored ? orderSessionsNewestFirst(*stored) : Json::array());
    sortedRevision_ = revision;
    return sorted_;
}

namespace {
bool hasUsableId(const Json& session)
{
    const auto id = session.find("id");
    return id != session.end() && !id->is_null() && !(id->is_string() && id->get_ref<const std::string&>().empty());
}
} // namespace

Json DataService::appendSession(Json session, bool clearPending)
{
    if (!session.is_object())
        session = Json::object();
    const auto before = store_.revision();
    // Both flags must be taken before the transaction, whose commit moves the revision on and
    // would make each list look out of date.
    const bool sortedCurrent = sorted_ && sortedRevision_ == before;
    const bool summarizedCurrent = summarized_ && summarizedRevision_ == before;
    store_.transact([&](StoreTransaction& tx) {
        if (!hasUsableId(session)) {
            // Sessions saved within one millisecond still get distinct ids.
            TimeMs stamp = clock_.nowMs();
            // The search runs in the same transaction as the append. With "1000" and "1001" taken,
            // a clock at 1000 gives "1002".
            while (tx.hasId(kSessionsKey, std::to_string(stamp)))
                ++stamp;
            session.erase("id");
            session["id"] = std::to_string(stamp);
        }
        tx.append(kSessionsKey, session);
        if (clearPending)
            tx.remove(kPendingSessionKey);
    });
    // Only our own commit happened since the sorted list was made, and nobody else holds it:
    // the new record takes its place in it without copying the history.
    const bool onlyOurs = store_.revision() == before + 1;
    // A use count above one means a caller is still reading the list, which must not change under
    // it. The old tag then stays, and the next read rebuilds the list.
    if (sortedCurrent && sorted_.use_count() == 1 && onlyOurs) {
        insertNewest(*sorted_, session);
        sortedRevision_ = before + 1;
    }
    // The record is whole, so the newest stay whole.
    if (summarizedCurrent && summarized_.use_count() == 1 && onlyOurs) {
        insertNewest(*summarized_, session);
        summarizedRevision_ = before + 1;
    }
    return session;
}

Json DataService::saveSession(Json session)
{
    return appendSession(std::move(session), false);
}

Json DataService::saveSessionAndClearPending(Json session)
{
    return appendSession(std::move(session), true);
}

bool DataService::updateSessionById(const std::string& id, const std::function<void(Json&)>& change)
{
    bool found = false;
    // The change runs inside the transaction, and found carries the outcome out of it.
    store_.transact([&](StoreTransaction& tx) { found = tx.updateById(kSessionsKey, id, change); });
    return found;
}

void DataService::updateLastSession(const std::function<void(Json&)>& change)
{
    store_.transact([&](StoreTransaction& tx) {
        const Json stored = tx.readList(kSessionsKey);
        if (stored.empty())
            return;
        // The session changed is the newest by time, not the last one appended. The list is
        // written back newest first, and since ties keep their order, later reads sort it the same
        // way.
        Json ordered = orderSessionsNewestFirst(stored);
        change(ordered[0]);
        tx.put(kSessionsKey, ordered);
    });
}

Json DataService::importRecords(const Json* profile, const std::function<Json(const Json&)>& chooseNew)
{
    Json added;
    store_.transact([&](StoreTransaction& tx) {
        Json stored = orderSessionsNewestFirst(tx.readList(kSessionsKey));
        // Choosing inside the transaction means the sessions are compared with the very list they
        // are then added to.
        added = chooseNew(stored);
        if (profile)
            tx.put(kUserProfileKey, normalizeUserProfile(*profile, clock_.nowMs()));
        // When nothing is new the session list is not rewritten, even if the profile was.
        if (added.is_array() && !added.empty()) {
            // Added sessions go behind the stored ones, so at equal times the stored ones still
            // come first.
            for (const auto& session : added)
                stored.push_back(session);
            tx.put(kSessionsKey, stored);
        }
    });
    return added.is_array() ? added : Json::array();
}

void DataService::savePendingSession(const Json* session)
{
    // Null leaves an existing pending copy in place; removing it is the job of
    // clearPendingSession.
    if (!session)
        return;
    store_.put(kPendingSessionKey, *session);
}

std::optional<Json> DataService::getPendingSession()
{
    const auto value = store_.get(kPendingSessionKey);
    if (!value || value->is_null())
        return std::nullopt;
    return *value;
}

void DataService::clearPendingSession()
{
    store_.remove(kPendingSessionKey);
}

std::optional<std::string> DataService::getDisclaimerAccepted()
{
    const auto value = store_.get(kDisclaimerKey);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

void DataService::setDisclaimerAccepted()
{
    store_.put(kDisclaimerKey, toIsoTime(clock_.nowMs()));
}

std::shared_ptr<const Json> DataService::getAllWords()
{
    const auto value = store_.get(kCorpusKey);
    if (!value || !value->is_array()) {
        // One empty list, made on first use, serves all such calls, so callers always get a
        // pointer they can follow.
        static const auto empty = std::make_shared<const Json>(Json::array());
        return empty;
    }
    return value;
}

std::shared_ptr<Json> DataService::readSummarizedSessions()
{
    std::shared_ptr<Json> list;
    std::vector<long long> rebuilt;
    // Both reads must see the same state of the store, since the row numbers from the first are
    // used to fetch elements in the second.
    store_.readConsistently([&] {
        auto read = store_.readRowSummaries(kSessionsKey);
        // The list stays null when the store has no summaries to give, and
        // getSessionsForStatistics then falls back to the full list.
        if (!read)
            return;
        rebuilt = std::move(read->rebuilt);
        const auto order = newestFirstOrder(read->summaries);
        list = std::make_shared<Json>(Json::array());
        std::vector<long long> rows;
        rows.reserve(order.size());
        // List and rows are filled in the same order, so rows[i] is the stored row of element i.
        // Moving each summary out is fine because its index occurs once and the sorting is over.
        for (const auto index : order) {
            list->push_back(std::move(read->summaries[index]));
            rows.push_back(read->rows[index]);
        }
        const auto whole = sessionsReadWhole(*list);
        std::vector<long long> wanted;
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (whole[i])
                wanted.push_back(rows[i]);
        auto elements = store_.readRowElements(kSessionsKey, wanted);
        // Whole records take the place of their summaries at the same position; a row that was not
        // returned keeps its summary.
        for (std::size_t i = 0; i < whole.size(); ++i)
            if (whole[i])
                if (const auto it = elements.find(rows[i]); it != elements.end())
                    (*list)[i] = std::move(it->second);
    });
    // Kept for the next start; this changes no element, only what is beside them.
    store_.keepRowSummaries(kSessionsKey, rebuilt);
    return list;
}

std::shared_ptr<const Json> DataService::getSessionsForStatistics()
{
    auto revision = store_.revision();
    // The full list is preferred when current: it is already in memory and holds at least as much
    // as the summaries.
    if (sorted_ && sortedRevision_ == revision)
        return sorted_;
    if (summarized_ && summarizedRevision_ == revision)
        return summarized_;
    auto list = readSummarizedSessions();
    if (!list)
        return getSessions();
    // Read before any summary was kept: a commit in between makes the next call read again.
    summarized_ = std::move(list);
    summarizedRevision_ = revision;
    return summarized_;
}

std::shared_ptr<const SessionDigest> DataService::getSessionDigest()
{
    const auto sessions = getSessionsForStatistics();
    const auto revision = store_.revision();
    if (!digest_ || digestRevision_ != revision || digest_->timeZone != currentTimeZoneName()) {
        // A new digest replaces the pointer and leaves the old object unchanged, so a caller still
        // holding the former one reads consistent figures.
        digest_ = std::make_shared<const SessionDigest>(digestSessions(*sessions));
        digestRevision_ = revision;
    }
    return digest_;
}

} // namespace nomeva
