/*
 * Gives each test its own temporary folder and, inside it, a store, preferences and a data service
 * running on a fixed clock.
 */
#pragma once

#include "common/clock.h"
#include "records/data_service.h"
#include "records/local_store.h"
#include "records/preference_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace nomeva::testing {

// A fresh data folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("nomeva-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : store(dir.path() / kStoreFileName), preferences(dir.path() / kPreferencesFileName),
          data(store, preferences, clock)
    {
    }

    // Members are destroyed in reverse order, so the folder must stay first: it is removed after
    // the store and service that use its files.
    TempDir dir;
    FixedClock clock{1781532245123}; // 2026-06-15T14:04:05.123Z
    LocalStore store;
    PreferenceStore preferences;
    DataService data;
};

} // namespace nomeva::testing
