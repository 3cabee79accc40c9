/*
 * Runs a callback and turns whatever it throws into an EventFailure, shown only after the first
 * try block has ended. As guarded is noexcept, an exception that escaped it would end the program.
 */
#include "shell/guard.h"

#include "records/store_error.h"

#include <exception>
#include <optional>

namespace nomeva::shell {

void guarded(const std::function<void()>& event, const std::function<void(const EventFailure&)>& show) noexcept
{
    std::optional<EventFailure> failure;
    try {
        event();
    } catch (const StoreError& e) {
        // Handlers are tried in order, so this one stands before the general ones to keep the
        // store flag.
        failure = EventFailure{e.what(), true};
    } catch (const std::exception& e) {
        failure = EventFailure{e.what(), false};
    } catch (...) {
        failure = EventFailure{};
    }
    if (!failure || !show)
        return;
    try {
        show(*failure);
    } catch (...) {
        // Showing the failure failed too: the slot still returns normally.
    }
}

std::string failureText(const std::string& lead, const EventFailure& failure)
{
    return failure.message.empty() ? lead + "." : lead + ": " + failure.message;
}

} // namespace nomeva::shell
