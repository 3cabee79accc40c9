#pragma once

#include "common/scheduler.h"

#include <functional>
#include <string>

namespace nomeva {

// The single transient message strip. Every call shows it and starts its own 4000 ms
// period; the end of any period hides the strip, whatever was shown since.
class Toast {
public:
    static constexpr int kPeriodMs = 4000;

    explicit Toast(Scheduler& scheduler) : scheduler_(scheduler) {}

    void showToast(const std::string& text, const std::string& kind = "error");

    bool visible() const { return visible_; }
    const std::string& text() const { return text_; }
    // "info" is the informational look; every other kind is the error look.
    bool infoLook() const { return kind_ == "info"; }
    const std::string& kind() const { return kind_; }

    // Told after every change, so a widget can repaint.
    std::function<void()> onChanged;

private:
    Scheduler& scheduler_;
    bool visible_ = false;
    std::string text_;
    std::string kind_ = "error";
};

} // namespace nomeva
