#include "threads/guarded_thread.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace vantelo
{
namespace
{
    std::mutex reporterMutex;
    std::shared_ptr<const std::function<void (const std::string&)>> threadFailureReporter;

    std::string reasonOf (const std::exception_ptr& error)
    {
        try
        {
            std::rethrow_exception (error);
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

    void tell (const std::string& task, const std::exception_ptr& error);

    void report (const std::string& task, const std::exception_ptr& error) noexcept
    {
        try
        {
            tell (task, error);
        }
        catch (...)
        {
            std::fputs ("[Vantelo] A worker thread stopped\n", stderr);
        }
    }

    void tell (const std::string& task, const std::exception_ptr& error)
    {
        const std::string text = "The " + task + " stopped: " + reasonOf (error);
        std::fprintf (stderr, "[Vantelo] %s\n", text.c_str());
        std::shared_ptr<const std::function<void (const std::string&)>> reporter;
        {
            std::lock_guard<std::mutex> lock (reporterMutex);
            reporter = threadFailureReporter;
        }
        if (reporter != nullptr && *reporter)
        {
            try
            {
                (*reporter) (text);
            }
            catch (...)
            {
                // The line above already told what happened.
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

void runGuarded (const std::string& task, const std::function<void()>& body, const std::function<void()>& recovery) noexcept
{
    try
    {
        body();
        return;
    }
    catch (...)
    {
        report (task, std::current_exception());
    }
    if (recovery)
    {
        try
        {
            recovery();
        }
        catch (...)
        {
            report (task + "'s recovery", std::current_exception());
        }
    }
}
} // namespace vantelo
