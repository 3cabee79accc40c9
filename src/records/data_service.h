#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "records/local_store.h"
#include "records/preference_store.h"
#include "records/progress_stats.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nomeva {

// Store keys.
inline constexpr const char* kUserProfileKey = "user_profile";
inline constexpr const char* kSessionsKey = "sessions";
inline constexpr const char* kPendingSessionKey = "pending_session";
inline constexpr const char* kDisclaimerKey = "disclaimer_accepted";
inline constexpr const char* kCorpusKey = "colfis_words";
inline constexpr const char* kSeedVersionKey = "seed_version";
inline constexpr const char* kBackupKey = "pre_content_update_backup_v1";

// The only access to the local store. Operations run on the caller's thread in call order;
// store failures surface as StoreError with an Italian message.
class DataService {
public:
    DataService(LocalStore& store, PreferenceStore& preferences, const Clock& clock);

    std::optional<Json> getUserProfile();
    // Fills defaults, normalises the access profile and its recommended settings, writes.
    Json saveUserProfile(const Json& profile);

    // Newest first by endedAt, else startedAt; equal times keep their stored order.
    std::shared_ptr<const Json> getSessions();
    // Appends one record; the cost does not grow with the history.
    Json saveSession(Json session);
    void updateLastSession(const std::function<void(Json&)>& change);
    // Closing a session: appended to the list and the pending copy removed in one transaction,
    // so a crash can never leave both behind. Returns the record as stored, id included.
    Json saveSessionAndClearPending(Json session);
    // Applies the change to the stored session with that id; false when none has it.
    bool updateSessionById(const std::string& id, const std::function<void(Json&)>& change);

    // An import in one transaction: the profile, when given, replaces the stored one (with the
    // defaults of saveUserProfile) and the sessions `chooseNew` picks, given the stored list
    // newest first, follow that list. Returns the sessions added.
    Json importRecords(const Json* profile, const std::function<Json(const Json& storedNewestFirst)>& chooseNew);

    void savePendingSession(const Json* session);
    std::optional<Json> getPendingSession();
    void clearPendingSession();

    std::optional<std::string> getDisclaimerAccepted();
    void setDisclaimerAccepted();

    std::shared_ptr<const Json> getAllWords();

    // The sessions as the statistics read them, in getSessions' order: the newest ones whole,
    // the rest as their stored summaries, so that a first dashboard does not parse ten years.
    // Every figure made from it equals the one made from getSessions.
    std::shared_ptr<const Json> getSessionsForStatistics();

    // The statistics' one-pass digest of the sessions, kept while the store is the same snapshot
    // and the time zone has not changed.
    std::shared_ptr<const SessionDigest> getSessionDigest();

    // Installs or updates the shipped corpus; never fails.
    void init();

    LocalStore& store() { return store_; }
    PreferenceStore& preferences() { return preferences_; }
    const Clock& clock() const { return clock_; }

private:
    LocalStore& store_;
    PreferenceStore& preferences_;
    const Clock& clock_;
    Json appendSession(Json session, bool clearPending);

    // getSessions' order, kept while the store has not changed; our own saves update it in place.
    std::shared_ptr<Json> sorted_;
    std::uint64_t sortedRevision_ = 0;
    std::shared_ptr<Json> summarized_;
    std::uint64_t summarizedRevision_ = 0;
    std::shared_ptr<const SessionDigest> digest_;
    std::uint64_t digestRevision_ = 0;
    std::shared_ptr<Json> readSummarizedSessions();
};

// The ordering of getSessions, as a pure function over a stored list.
Json orderSessionsNewestFirst(const Json& sessions);

// The profile record saveUserProfile would write for a given object at a given time.
Json normalizeUserProfile(const Json& profile, TimeMs now);

} // namespace nomeva
