#pragma once

#include "common/scheduler.h"

#include <QTimer>

#include <map>
#include <memory>

namespace nomeva::shell {

// Scheduler on Qt's event loop: one single-shot QTimer per task.
class QtScheduler final : public Scheduler {
public:
    TimerId schedule(int delayMs, std::function<void()> task) override;
    void cancel(TimerId id) override;

private:
    TimerId lastId_ = 0;
    std::map<TimerId, std::unique_ptr<QTimer>> timers_;
};

// Loads a packed picture (icons, stimuli); a null pixmap when missing or unreadable.
class QPixmap assetPixmap(const char* path);

} // namespace nomeva::shell
