#include "threads/guarded_thread.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

namespace vantelo
{
namespace
{
std::mutex reporterMutex;
std::shared_ptr<const std::function<void (const std::string&)>> threadFailureReporter;

/** The reason error gives, found without allocating: a failure to allocate is itself
        what is being reported, and there may be no memory to describe it with. The text
        lives as long as error does. */
const char* reasonOf (const std::exception_ptr& error) noexcept
{
    try
    {
        std::rethrow_exception (error);
    }
    catch (const std::bad_alloc&)
    {
        return "out of memory";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "an unknown error";
    }
}

/** "[Vantelo] The <task> <what>: <reason>" on standard error, then to the reporter. The
        line is written first and from the stack, so that it goes out even when nothing
        more can be allocated. */
void report (const std::string& task, const char* what, const char* reason) noexcept
{
    std::fprintf (stderr, "[Vantelo] The %s %s: %s\n", task.c_str(), what, reason);
    try
    {
        std::shared_ptr<const std::function<void (const std::string&)>> reporter;
        {
            std::lock_guard<std::mutex> lock (reporterMutex);
            reporter = threadFailureReporter;
        }
        if (reporter != nullptr && *reporter)
            (*reporter) ("The " + task + " " + what + ": " + reason);
    }
    catch (...)
    {
        // The line above already told what happened.
    }
}

void recover (const std::string& task, const Recovery& recovery, const char* reason) noexcept
{
    if (! recovery)
        return;
    try
    {
        recovery (reason);
    }
    catch (...)
    {
        const std::exception_ptr error = std::current_exception();
        try
        {
            report (task + "'s recovery", "stopped", reasonOf (error));
        }
        catch (...)
        {
            report (task, "stopped while recovering", reasonOf (error));
        }
    }
}
} // namespace

void setThreadFailureReporter (std::function<void (const std::string&)> reporter)
{
    auto next = reporter ? std::make_shared<const std::function<void (const std::string&)>> (std::move (reporter)) : nullptr;
    std::lock_guard<std::mutex> lock (reporterMutex);
    threadFailureReporter = std::move (next);
}

void runGuarded (const std::string& task, const std::function<void()>& body, const Recovery& recovery) noexcept
{
    std::exception_ptr error;
    try
    {
        body();
        return;
    }
    catch (...)
    {
        error = std::current_exception();
    }
    const char* reason = reasonOf (error);
    report (task, "stopped", reason);
    recover (task, recovery, reason);
}

namespace detail
{
void notStarted (const std::string& task, const std::exception_ptr& error, const Recovery& recovery) noexcept
{
    // The system's own words ("Resource temporarily unavailable") do not say that it
    // was a thread it refused.
    char reason[256];
    bool refused = false;
    try
    {
        std::rethrow_exception (error);
    }
    catch (const std::system_error&)
    {
        refused = true;
    }
    catch (...)
    {}
    if (refused)
        std::snprintf (reason, sizeof (reason), "the system would not create a thread (%s)", reasonOf (error));
    else
        std::snprintf (reason, sizeof (reason), "%s", reasonOf (error));
    report (task, "could not be started", reason);
    recover (task, recovery, reason);
}
} // namespace detail
} // namespace vantelo
