#pragma once
// The one way the program starts a thread. Whatever a thread's body throws (a failed
// allocation, a file-system error) ends that body, never the program: one "[Vantelo]"
// line goes to standard error, the caller's recovery puts its own state right, and the
// window is told through the reporter the controller installs.

#include <functional>
#include <string>
#include <thread>

namespace vantelo
{
/** Told, on the failing thread, the text of each failure; the controller posts it to the
    window. Null for none. */
void setThreadFailureReporter (std::function<void (const std::string&)> reporter);

/** Runs body; when it throws, "[Vantelo] The <task> stopped: <reason>" goes to standard
    error, recovery runs (what it throws is caught too), and the reporter is told
    "The <task> stopped: <reason>". Never throws. */
void runGuarded (const std::string& task, const std::function<void()>& body, const std::function<void()>& recovery = {}) noexcept;

/** A thread that runs body as runGuarded does. */
template <typename Body>
std::thread startGuardedThread (std::string task, Body body, std::function<void()> recovery = {})
{
    return std::thread ([task = std::move (task), body = std::move (body), recovery = std::move (recovery)]() mutable {
        runGuarded (task, [&body] { body(); }, recovery);
    });
}
} // namespace vantelo
