/*
 * Runs the store file check on a worker thread and posts the damage callback to the context
 * object's event loop.
 */
#include "host/store_check.h"

#include <QMetaObject>

namespace nomeva::host {

BackgroundStoreCheck::BackgroundStoreCheck(const std::filesystem::path& dataDir, QObject* context,
                                           std::function<void()> onDamaged)
    : dataDir_(dataDir), context_(context), onDamaged_(std::move(onDamaged)), check_(dataDir / kStoreFileName)
{
}

BackgroundStoreCheck::~BackgroundStoreCheck()
{
    // Cancel comes before the join, so closing need not sit through the whole check.
    check_.cancel();
    wait();
}

void BackgroundStoreCheck::start()
{
    // A finished but unjoined thread still counts as joinable, and assigning over it would
    // terminate the program.
    if (worker_.joinable())
        return;
    worker_ = std::thread([this] {
        if (check_.run() != false)
            return;
        // Marked first: even if the window closes now, the next opening sets the file aside.
        requestFullStoreCheck(dataDir_);
        // The callback is copied because this object may be gone when the queued call runs.
        QMetaObject::invokeMethod(context_, [callback = onDamaged_] {
            if (callback)
                callback();
        }, Qt::QueuedConnection);
    });
}

void BackgroundStoreCheck::wait()
{
    if (worker_.joinable())
        worker_.join();
}

} // namespace nomeva::host
