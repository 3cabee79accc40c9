/*
 * Runs delayed tasks on Qt timers kept in a map by id, and loads packed pictures as pixmaps.
 */
#include "shell/qt_scheduler.h"

#include "common/assets.h"

#include <QPixmap>

namespace nomeva::shell {

Scheduler::TimerId QtScheduler::schedule(int delayMs, std::function<void()> task)
{
    const TimerId id = ++lastId_;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, task = std::move(task)] {
        // The timer is inside its own signal: hand it to the event loop for deletion.
        if (auto it = timers_.find(id); it != timers_.end()) {
            it->second.release()->deleteLater();
            timers_.erase(it);
        }
        // The entry is already gone, so a task that cancels its own id does nothing and one that
        // schedules again gets a new id.
        task();
    });
    timer->start(delayMs);
    timers_.emplace(id, std::move(timer));
    return id;
}

void QtScheduler::cancel(TimerId id)
{
    // Erasing destroys the timer and so stops it; an unknown or already fired id is ignored.
    timers_.erase(id);
}

QPixmap assetPixmap(const char* path)
{
    QPixmap pixmap;
    if (const auto asset = loadAsset(path))
        pixmap.loadFromData(reinterpret_cast<const uchar*>(asset->bytes.data()), static_cast<uint>(asset->bytes.size()));
    return pixmap;
}

} // namespace nomeva::shell
