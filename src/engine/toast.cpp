/*
 * Keeps the latest message and queues its hiding; the queued callback captures this, so the Toast
 * must outlive it.
 */
#include "engine/toast.h"

namespace nomeva {

void Toast::showToast(const std::string& text, const std::string& kind)
{
    text_ = text;
    kind_ = kind;
    visible_ = true;
    if (onChanged)
        onChanged();
    scheduler_.schedule(kPeriodMs, [this] {
        visible_ = false;
        if (onChanged)
            onChanged();
    });
}

} // namespace nomeva
