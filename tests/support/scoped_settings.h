#pragma once
// Process-wide settings a test changes for its own scope and gives back as it found them:
// the rest of the test meets them as they were, and so do the tests a hand run of a test
// program gives one process (ctest gives each test a process of its own).

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

/** Sets (or, with nullptr, removes) an environment variable; puts back the value it had. */
class ScopedEnv
{
public:
    ScopedEnv (const char* variable, const char* value) : name (variable)
    {
        if (const char* old = std::getenv (variable))
            previous = old;
        set (value);
    }
    ScopedEnv (const char* variable, const std::string& value) : ScopedEnv (variable, value.c_str()) {}
    ~ScopedEnv() { set (previous ? previous->c_str() : nullptr); }
    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

    /** Changes the value again within the same scope; the first one is still what returns. */
    void set (const char* value) const
    {
        if (value != nullptr)
            setenv (name.c_str(), value, 1);
        else
            unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;
};

/** Makes folder the current folder; goes back to the one it found. */
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder (const std::filesystem::path& folder) : previous (std::filesystem::current_path())
    {
        std::filesystem::current_path (folder);
    }
    ~ScopedCurrentFolder()
    {
        std::error_code ec;
        std::filesystem::current_path (previous, ec);
    }
    ScopedCurrentFolder (const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator= (const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path previous;
};

/** Lowers a resource's soft limit; puts back the limits it had. */
class ScopedResourceLimit
{
public:
    ScopedResourceLimit (int which, rlim_t soft) : resource (which)
    {
        getrlimit (resource, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        setrlimit (resource, &lowered);
    }
    ~ScopedResourceLimit() { setrlimit (resource, &saved); }
    ScopedResourceLimit (const ScopedResourceLimit&) = delete;
    ScopedResourceLimit& operator= (const ScopedResourceLimit&) = delete;

private:
    int resource;
    rlimit saved {};
};

/** Handles a signal another way (SIG_IGN, say); puts back the handling it had, flags and
    mask included. */
class ScopedSignal
{
public:
    ScopedSignal (int which, void (*handler) (int)) : signal (which)
    {
        struct sigaction next
        {};
        next.sa_handler = handler;
        sigemptyset (&next.sa_mask);
        sigaction (signal, &next, &previous);
    }
    ~ScopedSignal() { sigaction (signal, &previous, nullptr); }
    ScopedSignal (const ScopedSignal&) = delete;
    ScopedSignal& operator= (const ScopedSignal&) = delete;

private:
    int signal;
    struct sigaction previous
    {};
};

/** A file that grows past bytes fails its write (EFBIG) rather than ending the process. */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes) : ignored (SIGXFSZ, SIG_IGN), limit (RLIMIT_FSIZE, bytes) {}
    ScopedSignal ignored;
    ScopedResourceLimit limit;
};

/** Sets the file-creation mask; puts back the mask it had. */
class ScopedUmask
{
public:
    explicit ScopedUmask (mode_t mask) : previous (umask (mask)) {}
    ~ScopedUmask() { umask (previous); }
    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;

private:
    mode_t previous;
};

/** Switches the C library's locale (all categories); puts back the one it had. */
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr)),
          switched (std::setlocale (LC_ALL, name) != nullptr)
    {}
    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }
    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;

    /** Whether the locale exists here and was switched to. */
    bool active() const { return switched; }

private:
    std::string previous;
    bool switched;
};
