#pragma once
// The one way the program starts a thread. Whatever a thread's body throws (a failed
// allocation, a file-system error) ends that body, never the program: one "[Vantelo]"
// line goes to standard error, the caller's recovery puts its own state right, and the
// window is told through the reporter the controller installs. A thread the system will
// not create (its thread or memory limits reached) is reported the same way, and the
// caller learns it from the thread it gets back, which is then not joinable.

#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace vantelo
{
/** Told, on the failing thread, the text of each failure; the controller posts it to the
    window. Null for none. */
void setThreadFailureReporter (std::function<void (const std::string&)> reporter);

/** Puts the caller's state right after its work failed; told the reason ("out of memory",
    the system's text, ...). */
using Recovery = std::function<void (const char* reason)>;

/** Runs body; when it throws, "[Vantelo] The <task> stopped: <reason>" goes to standard
    error, recovery runs (what it throws is caught too), and the reporter is told
    "The <task> stopped: <reason>". A failed allocation's reason is "out of memory". Never
    throws. */
void runGuarded (const std::string& task, const std::function<void()>& body, const Recovery& recovery = {}) noexcept;

/** A thread that runs body as runGuarded does. When no thread can be started, "[Vantelo]
    The <task> could not be started: <reason>" goes to standard error and to the reporter,
    recovery runs here, on the calling thread, and the thread returned is not joinable: the
    caller then does without it (does the work itself, or gives up on it). Never throws. */
template <typename Body>
std::thread startGuardedThread (const std::string& task, Body body, Recovery recovery = {}) noexcept;

namespace detail
{
/** Reports the failed start that threw error, and runs recovery. */
void notStarted (const std::string& task, const std::exception_ptr& error, const Recovery& recovery) noexcept;
} // namespace detail

template <typename Body>
std::thread startGuardedThread (const std::string& task, Body body, Recovery recovery) noexcept
{
    try
    {
        return std::thread ([task, body = std::move (body), recovery]() mutable {
            runGuarded (
                task, [&body] { body(); }, recovery);
        });
    }
    catch (...)
    {
        detail::notStarted (task, std::current_exception(), recovery);
        return std::thread();
    }
}
} // namespace vantelo
