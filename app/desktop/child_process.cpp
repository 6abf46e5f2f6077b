#include "desktop/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>

extern char** environ;

namespace vantelo
{
namespace
{
    std::vector<char*> makeArgv (const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        argv.reserve (args.size() + 1);
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        return argv;
    }

    void waitFor (pid_t pid)
    {
        int status = 0;
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    // Children started without waiting, until they are reaped. Never destroyed: a start
    // may come from any thread, also late in the program's exit.
    std::mutex& childrenMutex()
    {
        static auto* m = new std::mutex();
        return *m;
    }
    std::vector<pid_t>& startedChildren()
    {
        static auto* children = new std::vector<pid_t>();
        return *children;
    }

    /** Reaps what has ended; the caller holds childrenMutex. */
    int reapLocked()
    {
        auto& children = startedChildren();
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [] (pid_t pid) {
                                            int status = 0;
                                            pid_t r;
                                            while ((r = waitpid (pid, &status, WNOHANG)) < 0 && errno == EINTR)
                                            {
                                            }
                                            return r != 0; // ended and reaped now, or not ours any more
                                        }),
                        children.end());
        return static_cast<int> (children.size());
    }
} // namespace

bool haveCommand (const std::string& name)
{
    if (name.empty())
        return false;
    if (name.find ('/') != std::string::npos)
        return access (name.c_str(), X_OK) == 0;
    const char* path = std::getenv ("PATH");
    std::stringstream dirs (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline (dirs, dir, ':');)
    {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (stat (candidate.c_str(), &st) == 0 && S_ISREG (st.st_mode) && access (candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::optional<std::string> runAndCapture (const std::vector<std::string>& args)
{
    if (args.empty())
        return std::nullopt;
    int pipeFds[2];
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    auto argv = makeArgv (args);
    pid_t pid = 0;
    const int rc = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeFds[1]);
    if (rc != 0)
    {
        close (pipeFds[0]);
        return std::nullopt;
    }

    std::string out;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read (pipeFds[0], buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append (buffer, static_cast<size_t> (n));
    }
    close (pipeFds[0]);
    waitFor (pid);
    return out;
}

void runAndWait (const std::vector<std::string>& args)
{
    if (args.empty())
        return;
    auto argv = makeArgv (args);
    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
        waitFor (pid);
}

bool startWithoutWaiting (const std::vector<std::string>& args)
{
    if (args.empty())
        return false;
    // The child starts with every signal at its default and none blocked: this program
    // ignores SIGPIPE, and the calling thread may block signals, neither of which the
    // opener should inherit.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, none;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto argv = makeArgv (args);
    std::lock_guard<std::mutex> lock (childrenMutex());
    reapLocked();
    pid_t pid = 0;
    const bool started = posix_spawnp (&pid, argv[0], nullptr, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy (&attributes);
    if (started)
        startedChildren().push_back (pid);
    return started;
}

int reapFinishedChildren()
{
    std::lock_guard<std::mutex> lock (childrenMutex());
    return reapLocked();
}

std::string trimLineBreaks (std::string text)
{
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace vantelo
