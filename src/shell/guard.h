#pragma once

#include <functional>
#include <string>

namespace nomeva::shell {

// What a user event threw: its message (empty when it had none) and whether the store raised it.
struct EventFailure {
    std::string message;
    bool store = false;
};

// Runs one user event inside a Qt slot so that nothing it throws leaves the slot: a failure is
// handed to `show`, which puts it on the screen's status line or the window's toast.
void guarded(const std::function<void()>& event, const std::function<void(const EventFailure&)>& show) noexcept;

// "{lead}: {message}", or "{lead}." for a failure without a message.
std::string failureText(const std::string& lead, const EventFailure& failure);

} // namespace nomeva::shell
