#pragma once

#include "records/local_store.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <thread>

namespace nomeva::host {

// Reads every page of the store on a worker thread once the first screen is up. A damaged file
// is marked for the next opening, which sets it aside; onDamaged runs on the thread of `context`.
// Leaving cancels the check and waits for the worker.
class BackgroundStoreCheck {
public:
    BackgroundStoreCheck(const std::filesystem::path& dataDir, QObject* context, std::function<void()> onDamaged);
    ~BackgroundStoreCheck();
    BackgroundStoreCheck(const BackgroundStoreCheck&) = delete;
    BackgroundStoreCheck& operator=(const BackgroundStoreCheck&) = delete;
    void start();
    void wait();

private:
    std::filesystem::path dataDir_;
    QObject* context_;
    std::function<void()> onDamaged_;
    StoreFileCheck check_;
    std::thread worker_;
};

} // namespace nomeva::host
