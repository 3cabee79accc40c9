#include "records/data_service.h"

#include "common/time.h"
#include "content/access_profiles.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace nomeva {

DataService::DataService(LocalStore& store, PreferenceStore& preferences, const Clock& clock)
    : store_(store), preferences_(preferences), clock_(clock)
{
}

std::optional<Json> DataService::getUserProfile()
{
    const auto value = store_.get(kUserProfileKey);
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
    if (profile.is_object())
        for (const auto& [key, value] : profile.items())
            record[key] = value;
    record["accessProfile"] = accessId;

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

Json orderSessionsNewestFirst(const Json& sessions)
{
    if (!sessions.is_array())
        return Json::array();
    std::vector<std::pair<TimeMs, std::size_t>> keys;
    keys.reserve(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i)
        keys.emplace_back(sortTime(sessions[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Json ordered = Json::array();
    for (const auto& [time, index] : keys)
        ordered.push_back(sessions[index]);
    return ordered;
}

std::shared_ptr<const Json> DataService::getSessions()
{
    const auto stored = store_.get(kSessionsKey);
    if (!stored) {
        static const auto empty = std::make_shared<const Json>(Json::array());
        return empty;
    }
    if (stored != sortedFrom_) {
        sorted_ = std::make_shared<const Json>(orderSessionsNewestFirst(*stored));
        sortedFrom_ = stored;
    }
    return sorted_;
}

namespace {
bool idTaken(const Json& list, const std::string& id)
{
    return std::any_of(list.begin(), list.end(), [&](const Json& s) {
        const auto it = s.is_object() ? s.find("id") : s.end();
        return s.is_object() && it != s.end() && it->is_string() && it->get_ref<const std::string&>() == id;
    });
}

// The save time in milliseconds; a later millisecond when a stored session already holds it, so
// that sessions saved within the same millisecond never share an id.
void giveIdIfMissing(Json& session, const Json& list, TimeMs now)
{
    const auto id = session.find("id");
    const bool hasId = id != session.end() && !id->is_null() && !(id->is_string() && id->get_ref<const std::string&>().empty());
    if (hasId)
        return;
    session.erase("id");
    TimeMs stamp = now;
    while (idTaken(list, std::to_string(stamp)))
        ++stamp;
    session["id"] = std::to_string(stamp);
}

Json storedList(LocalStore& store)
{
    const auto stored = store.get(kSessionsKey);
    return stored && stored->is_array() ? *stored : Json::array();
}
} // namespace

Json DataService::saveSession(Json session)
{
    if (!session.is_object())
        session = Json::object();
    Json list = storedList(store_);
    giveIdIfMissing(session, list, clock_.nowMs());
    list.push_back(session);
    store_.put(kSessionsKey, std::move(list));
    return session;
}

// The two below are the only writes of a finished session besides saveSession; they stay small
// so that a different storage layout can replace them together.
Json DataService::saveSessionAndClearPending(Json session)
{
    if (!session.is_object())
        session = Json::object();
    Json list = storedList(store_);
    giveIdIfMissing(session, list, clock_.nowMs());
    list.push_back(session);
    store_.putAndRemove(kSessionsKey, std::move(list), kPendingSessionKey);
    return session;
}

bool DataService::updateSessionById(const std::string& id, const std::function<void(Json&)>& change)
{
    Json list = storedList(store_);
    for (auto& session : list) {
        const auto it = session.is_object() ? session.find("id") : session.end();
        if (session.is_object() && it != session.end() && it->is_string() && it->get_ref<const std::string&>() == id) {
            change(session);
            store_.put(kSessionsKey, std::move(list));
            return true;
        }
    }
    return false;
}

void DataService::updateLastSession(const std::function<void(Json&)>& change)
{
    const auto stored = store_.get(kSessionsKey);
    if (!stored || !stored->is_array() || stored->empty())
        return;
    Json ordered = orderSessionsNewestFirst(*stored);
    change(ordered[0]);
    store_.put(kSessionsKey, std::move(ordered));
}

void DataService::savePendingSession(const Json* session)
{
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
        static const auto empty = std::make_shared<const Json>(Json::array());
        return empty;
    }
    return value;
}

std::shared_ptr<const SessionDigest> DataService::getSessionDigest()
{
    auto sessions = getSessions();
    if (!digest_ || sessions != digestFrom_ || digest_->timeZone != currentTimeZoneName()) {
        digest_ = std::make_shared<const SessionDigest>(digestSessions(*sessions));
        digestFrom_ = std::move(sessions);
    }
    return digest_;
}

} // namespace nomeva
