/*
 * Brings the stored word corpus to a target version. seedCorpus loads and parses the text on a
 * worker thread within a time limit, validates it both alone and against the stored corpus, writes
 * a backup, and then replaces the corpus. The version key is written last, so a run that stops
 * before it is repeated at the next start, and the backup step recognises that retry by its source
 * and target versions. Refusals travel as CorpusError, which DataService::init swallows.
 */
#include "records/corpus_seeding.h"

#include "common/assets.h"
#include "common/text.h"
#include "common/time.h"
#include "records/data_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace nomeva {

namespace {

const char* kLoadFailed = "Download del corpus non riuscito.";
const char* kTimedOut = "Download del corpus scaduto.";
const char* kIncomplete = "Corpus incompleto: aggiornamento annullato.";
const char* kBadIds = "Identificativi del corpus non validi.";
const char* kMissingFields = "Campi obbligatori del corpus mancanti.";
const char* kBadStructure = "Struttura del corpus non valida.";
const char* kBadReferences = "Riferimenti del corpus non validi.";
const char* kIncompatible = "Compatibilità del corpus precedente non rispettata.";
const char* kBadBackup = "Backup precedente non valido.";
const char* kBackupMismatch = "Verifica del backup non riuscita: aggiornamento annullato.";

constexpr std::string_view kPictureRoot = "/images/stimuli-v3/";
// 2^53 - 1 = 9007199254740991; above it, neighbouring integers can share one double, so two
// different ids could look equal.
constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

// The integer a JSON number stands for, when it is a whole number a double holds exactly.
std::optional<std::int64_t> safeInteger(const Json& value)
{
    // Unsigned is tested first because is_number_integer is also true for unsigned values, and
    // reading a huge one as signed would turn 2^64 - 1 into -1.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(kMaxSafeInteger))
            return static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if (i >= -kMaxSafeInteger && i <= kMaxSafeInteger)
            return i;
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 3.0 gives 3 while 3.5 gives nothing. The range test must precede the cast, since
        // converting a double that does not fit is undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= static_cast<double>(kMaxSafeInteger))
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Gives null for a missing key or a non-object instead of throwing. The pointer leads into the
// object itself, so it holds only while that object lives unchanged.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts null so that the result of member can be passed straight in; a missing field then counts
// as unfilled.
bool isFilledText(const Json* value)
{
    return value && value->is_string() && !isBlank(value->get_ref<const std::string&>());
}

// With nonEmpty false an empty list passes, which lets a word have no accepted variants while its
// cues need at least one entry.
bool isTextList(const Json* value, bool nonEmpty)
{
    if (!value || !value->is_array() || (nonEmpty && value->empty()))
        return false;
    for (const auto& element : *value)
        if (!isFilledText(&element))
            return false;
    return true;
}

bool isLevel(const Json* value)
{
    const auto level = value ? safeInteger(*value) : std::nullopt;
    return level && *level >= 1 && *level <= 3;
}

// An empty part is refused, so a path with nothing between its slashes or before ".jpg" does not
// pass.
bool inRange(std::string_view text, bool (*allowed)(char))
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!allowed(c))
            return false;
    return true;
}

// "/images/stimuli-v3/" [a-z_]+ "/" [a-z0-9-]+ ".jpg", nothing else.
bool isPicturePath(const Json* value)
{
    if (!value || !value->is_string())
        return false;
    std::string_view path = value->get_ref<const std::string&>();
    if (!path.starts_with(kPictureRoot) || !path.ends_with(".jpg"))
        return false;
    path.remove_prefix(kPictureRoot.size());
    path.remove_suffix(4);
    const auto slash = path.find('/');
    if (slash == std::string_view::npos)
        return false;
    // "/images/stimuli-v3/food/red-apple.jpg" is split into "food" and "red-apple". Neither
    // character set has a slash or a dot, so deeper folders and ".." fail here.
    return inRange(path.substr(0, slash), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; })
        && inRange(path.substr(slash + 1),
                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The part of a stored picture path a new corpus must keep, when there is one.
std::optional<std::string_view> lockedPicturePath(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string_view path = value->get_ref<const std::string&>();
    // Searched for anywhere, because stored paths carry the base path in front:
    // "./images/stimuli-v3/a/b.jpg" yields "/images/stimuli-v3/a/b.jpg". Paths outside this root,
    // or with a query or fragment after it, put no condition on the new corpus.
    const auto at = path.find(kPictureRoot);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto ending = path.substr(at);
    if (ending.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    return ending;
}

// The loader's answer as seen by the waiting side.
struct Download {
    // Guards the fields below while the worker may still be running.
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool failed = false;
    std::optional<std::string> parseError;
    Json corpus;
};

Json downloadCorpus(const CorpusLoader& load, long long timeLimitMs)
{
    // Shared ownership keeps this alive until both sides are finished, whichever ends last.
    auto download = std::make_shared<Download>();
    std::stop_source stop;
    // The worker owns its copies, so a timed-out load may finish after we have given up on it.
    std::thread worker([download, load, token = stop.get_token()] {
        // Results are built in locals so that the lock is held just for the hand-over, not while
        // loading or parsing. An exception leaving the thread function would end the program,
        // hence the catch-all.
        bool failed = false;
        std::optional<std::string> parseError;
        Json corpus;
        try {
            auto text = load(token);
            if (!text)
                failed = true;
            else if (!token.stop_requested())
                corpus = Json::parse(*text);
        } catch (const Json::parse_error& e) {
            parseError = e.what();
        } catch (...) {
            failed = true;
        }
        const std::lock_guard lock(download->mutex);
        download->failed = failed;
        download->parseError = std::move(parseError);
        download->corpus = std::move(corpus);
        download->done = true;
        download->ready.notify_all();
    });

    std::unique_lock lock(download->mutex);
    // The predicate covers a worker that finished before the wait began as well as spurious
    // wake-ups. A negative limit counts as zero.
    const bool answered = download->ready.wait_for(lock, std::chrono::milliseconds(std::max(0LL, timeLimitMs)),
                                                   [&] { return download->done; });
    lock.unlock();
    if (!answered) {
        // A thread cannot be stopped from outside, so the loader is merely asked to give up.
        // Detaching is needed because destroying a joinable std::thread terminates the program.
        stop.request_stop();
        worker.detach();
        throw CorpusError(kTimedOut);
    }
    worker.join();
    if (download->failed)
        throw CorpusError(kLoadFailed);
    if (download->parseError)
        throw CorpusError(*download->parseError);
    // After the join nobody else touches the result, so it can be moved out without the lock.
    return std::move(download->corpus);
}

} // namespace

CorpusLoader embeddedCorpusLoader(std::string path)
{
    // The path is captured by value, so the loader owns what it uses on the worker thread. The
    // stop token is ignored.
    return [path = std::move(path)](std::stop_token) -> std::optional<std::string> {
        auto asset = loadAsset(path);
        if (!asset)
            return std::nullopt;
        return std::move(asset->bytes);
    };
}

void validateCorpus(const Json& corpus, const Json* previousCorpus)
{
    if (!corpus.is_array() || corpus.size() != kCorpusWordCount)
        throw CorpusError(kIncomplete);

    // All ids are gathered in this first pass, since a distractor may name a word that comes later
    // in the list.
    std::unordered_set<std::int64_t> ids;
    for (const auto& word : corpus) {
        const Json* idValue = member(word, "id");
        const auto id = idValue ? safeInteger(*idValue) : std::nullopt;
        // insert reports false for an id already present, which is how duplicates are refused.
        if (!id || *id <= 0 || !ids.insert(*id).second)
            throw CorpusError(kBadIds);
        for (const char* key : {"word", "lemma", "definition", "semantic_field", "category"})
            if (!isFilledText(member(word, key)))
                throw CorpusError(kMissingFields);
        // Just the array type is checked here; the entries have to wait until every id is known.
        // An empty array is accepted.
        const Json* distractors = member(word, "comprehension_distractors");
        if (!isLevel(member(word, "difficulty_level")) || !isTextList(member(word, "cues"), true)
            || !isTextList(member(word, "accepted_variants"), false) || !distractors || !distractors->is_array()
            || !isPicturePath(member(word, "image_path")))
            throw CorpusError(kBadStructure);
    }

    for (const auto& word : corpus) {
        // The first pass has proved that these keys exist and that the id is usable, so direct
        // access is fine from here on.
        const auto own = safeInteger(word["id"]);
        for (const auto& distractor : word["comprehension_distractors"]) {
            const auto id = safeInteger(distractor);
            if (!id || *id == *own || !ids.contains(*id))
                throw CorpusError(kBadReferences);
        }
    }

    if (!previousCorpus || !previousCorpus->is_array())
        return;
    // The pointers lead into corpus, which is not changed while the map is in use.
    std::unordered_map<std::int64_t, const Json*> byId;
    for (const auto& word : corpus)
        byId.emplace(*safeInteger(word["id"]), &word);
    // Each old word must survive under its id, and an old entry without a usable id refuses the
    // update too. Its other fields may change, except a locked picture path.
    for (const auto& old : *previousCorpus) {
        const Json* idValue = member(old, "id");
        const auto id = idValue ? safeInteger(*idValue) : std::nullopt;
        const auto it = id ? byId.find(*id) : byId.end();
        if (it == byId.end())
            throw CorpusError(kIncompatible);
        if (const auto locked = lockedPicturePath(member(old, "image_path")))
            if ((*it->second)["image_path"].get_ref<const std::string&>() != *locked)
                throw CorpusError(kIncompatible);
    }
}

// Without a preference store the snapshot is an empty object, not null, so a backup holding it
// still counts as complete on a retry.
Json snapshotPreferences(const PreferenceStore* preferences)
{
    Json snapshot = Json::object();
    if (!preferences)
        return snapshot;
    for (const auto& [key, value] : preferences->entries())
        if (key.starts_with("nomeva_") || key.starts_with("nomeva-"))
            snapshot[key] = value;
    return snapshot;
}

Json writePreUpdateBackup(LocalStore& store, const PreferenceStore* preferences, const Clock& clock,
                          const Json& sourceVersion, std::string_view targetVersion, const Json& previousCorpus)
{
    // A backup of this same update is kept, not rewritten. If the last run stopped between storing
    // the corpus and storing the version, the store already holds the new corpus, and a fresh
    // backup would lose the old one.
    if (const auto existing = store.get(kBackupKey); existing && existing->is_object()) {
        const Json* format = member(*existing, "formatVersion");
        const Json* target = member(*existing, "targetVersion");
        const Json* source = member(*existing, "sourceVersion");
        const bool sameUpdate = format && safeInteger(*format) == 1 && target && target->is_string()
            && target->get_ref<const std::string&>() == targetVersion && source && *source == sourceVersion;
        if (sameUpdate) {
            const Json* database = member(*existing, "database");
            const Json* local = member(*existing, "localStorage");
            // An incomplete backup of the same update stops the seeding rather than being
            // overwritten.
            if (!database || database->is_null() || !local || local->is_null())
                throw CorpusError(kBadBackup);
            return *existing;
        }
    }

    Json database = Json::object();
    for (const auto& key : store.keys()) {
        // The corpus and its version have fields of their own in the backup, and copying the
        // earlier backup would nest one inside the next.
        if (key == kBackupKey || key == kCorpusKey || key == kSeedVersionKey)
            continue;
        const auto value = store.get(key);
        database[key] = value ? *value : Json(nullptr);
    }
    Json backup = {
        {"formatVersion", 1},
        {"createdAt", toIsoTime(clock.nowMs())},
        {"sourceVersion", sourceVersion},
        {"targetVersion", std::string(targetVersion)},
        {"previousCorpus", previousCorpus},
        {"database", std::move(database)},
        {"localStorage", snapshotPreferences(preferences)},
    };
    // Taken before the write, to be compared as text with what the store gives back.
    const std::string written = dumpJson(backup);
    store.put(kBackupKey, backup);

    // From the file, not from the copy just cached: only that proves the backup was kept.
    const auto readBack = store.storedText(kBackupKey);
    if (!readBack || *readBack != written)
        throw CorpusError(kBackupMismatch);
    return backup;
}

bool seedCorpus(LocalStore& store, const CorpusLoader& load, std::string_view targetVersion,
                std::string_view basePath, const PreferenceStore* preferences, const Clock& clock,
                long long timeLimitMs)
{
    const auto storedVersion = store.get(kSeedVersionKey);
    // The version alone is not enough: if the corpus value is gone, it is seeded again even though
    // the version matches.
    if (storedVersion && storedVersion->is_string() && storedVersion->get_ref<const std::string&>() == targetVersion
        && store.holdsValue(kCorpusKey))
        return false;
    // A stored null counts as no corpus, so the new one is then validated on its own.
    const auto stored = store.get(kCorpusKey);
    const bool hasCorpus = stored && !stored->is_null();

    Json corpus = downloadCorpus(load, timeLimitMs);
    // Validation and backup both come before the first change to the corpus, so a failure in
    // either leaves it as it was.
    validateCorpus(corpus, hasCorpus ? stored.get() : nullptr);
    writePreUpdateBackup(store, preferences, clock, storedVersion ? *storedVersion : Json(nullptr), targetVersion,
                         hasCorpus ? *stored : Json(nullptr));

    for (auto& word : corpus) {
        auto& path = word["image_path"].get_ref<std::string&>();
        // Validation guarantees the leading slash dropped here: with base path "./",
        // "/images/stimuli-v3/a/b.jpg" becomes "./images/stimuli-v3/a/b.jpg".
        path = std::string(basePath) + path.substr(1);
    }
    store.put(kCorpusKey, std::move(corpus));
    // Must stay after the corpus: written first, it could mark an old corpus as current if the
    // second write failed.
    store.put(kSeedVersionKey, std::string(targetVersion));
    return true;
}

bool seedShippedCorpus(DataService& data)
{
    return seedCorpus(data.store(), embeddedCorpusLoader(std::string(kCorpusBasePath) + kCorpusFile), kCorpusVersion,
                      kCorpusBasePath, &data.preferences(), data.clock());
}

void DataService::init()
{
    try {
        seedShippedCorpus(*this);
    } catch (...) {
        // Practice goes on with whatever corpus is stored; an empty one only empties word exercises.
    }
}

} // namespace nomeva
