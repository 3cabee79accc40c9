#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "records/local_store.h"
#include "records/preference_store.h"
#include "records/store_error.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace nomeva {

class DataService;

inline constexpr const char* kCorpusFile = "data/colfis_sample.json";
inline constexpr const char* kCorpusVersion = "2026-10-27-v22";
inline constexpr const char* kCorpusBasePath = "./";
inline constexpr std::size_t kCorpusWordCount = 352;
inline constexpr long long kSeedTimeLimitMs = 10000;

// A refused corpus update. It is a StoreError, so callers that catch store failures catch it
// too; the message is Italian.
class CorpusError : public StoreError {
public:
    using StoreError::StoreError;
};

// Loads the shipped corpus text; nothing means the load failed. It runs on a worker thread
// and should give up soon after a stop is requested. It is copied to that thread, so it must
// own what it uses.
using CorpusLoader = std::function<std::optional<std::string>(std::stop_token)>;

// Reads a file of the content packed into the program.
CorpusLoader embeddedCorpusLoader(std::string path);

// Checks a parsed corpus, and its compatibility with the stored one when given (an array);
// throws CorpusError with the first failure found.
void validateCorpus(const Json& corpus, const Json* previousCorpus);

// Every preference whose key begins with "nomeva_" or "nomeva-", in the store's order.
Json snapshotPreferences(const PreferenceStore* preferences);

// Writes (or keeps, when a retry finds its own) the backup taken before the corpus is replaced
// and returns what is stored. Throws CorpusError when a kept backup is incomplete or the
// written one does not read back the same.
Json writePreUpdateBackup(LocalStore& store, const PreferenceStore* preferences, const Clock& clock,
                          const Json& sourceVersion, std::string_view targetVersion, const Json& previousCorpus);

// Makes the store hold the corpus at targetVersion. Returns false when it already does (two
// reads, no write), true after writing it. Throws CorpusError (or StoreError from the store);
// the stored corpus and version are untouched by every failure.
bool seedCorpus(LocalStore& store, const CorpusLoader& load, std::string_view targetVersion,
                std::string_view basePath, const PreferenceStore* preferences, const Clock& clock,
                long long timeLimitMs = kSeedTimeLimitMs);

// The seeding DataService::init runs (shipped file, current version), without swallowing
// failures.
bool seedShippedCorpus(DataService& data);

} // namespace nomeva
