#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace nomeva {

// One-shot cancellable timers. The window uses Qt's timers; tests move time by hand.
class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;
    virtual TimerId schedule(int delayMs, std::function<void()> task) = 0;
    virtual void cancel(TimerId id) = 0;
};

// A scheduler whose time only moves when told; runs due tasks in due order.
class ManualScheduler final : public Scheduler {
public:
    TimerId schedule(int delayMs, std::function<void()> task) override
    {
        const TimerId id = ++lastId_;
        tasks_.emplace(id, Task{now_ + delayMs, std::move(task)});
        return id;
    }
    void cancel(TimerId id) override { tasks_.erase(id); }

    void advance(long long ms)
    {
        const long long target = now_ + ms;
        for (;;) {
            auto next = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
                if (it->second.due <= target && (next == tasks_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == tasks_.end())
                break;
            now_ = next->second.due;
            auto task = std::move(next->second.run);
            tasks_.erase(next);
            task();
        }
        now_ = target;
    }
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        long long due;
        std::function<void()> run;
    };
    long long now_ = 0;
    TimerId lastId_ = 0;
    std::map<TimerId, Task> tasks_;
};

} // namespace nomeva
