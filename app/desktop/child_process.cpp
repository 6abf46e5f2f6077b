#include "desktop/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantelo
{
namespace
{
/** Spawn attributes that start the child with every signal at its default and none
        blocked: this program ignores SIGPIPE and blocks the signals that end it (a thread
        of its own takes those), neither of which a dialog or an opener should inherit. */
struct SpawnDefaults
{
    posix_spawnattr_t value;
    SpawnDefaults()
    {
        posix_spawnattr_init (&value);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGPIPE);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&value, &defaults);
        posix_spawnattr_setsigmask (&value, &none);
        posix_spawnattr_setflags (&value, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnDefaults() { posix_spawnattr_destroy (&value); }
    SpawnDefaults (const SpawnDefaults&) = delete;
    SpawnDefaults& operator= (const SpawnDefaults&) = delete;
};

std::vector<char*> makeArgv (const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve (args.size() + 1);
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    return argv;
}

/** Starts args (looked up on PATH) with every signal at its default; actions may be
        null. The child's number, or nullopt when it could not be started. */
std::optional<pid_t> spawn (const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions)
{
    auto argv = makeArgv (args);
    SpawnDefaults attributes;
    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], actions, &attributes.value, argv.data(), environ) != 0)
        return std::nullopt;
    return pid;
}

/** A started child and this side's end of the pipe to or from it. */
struct PipedChild
{
    pid_t pid;
    int fd;
};

/** Starts args with one end of a fresh pipe as its stream (standard input or output)
        and standard output and error, where not piped, on /dev/null. Our end is
        close-on-exec, so no other child holds it open. */
std::optional<PipedChild> spawnPiped (const std::vector<std::string>& args, int stream)
{
    int pipeFds[2];
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const int childEnd = stream == STDIN_FILENO ? pipeFds[0] : pipeFds[1];
    const int ourEnd = stream == STDIN_FILENO ? pipeFds[1] : pipeFds[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, childEnd, stream);
    for (const int quiet : { STDOUT_FILENO, STDERR_FILENO })
        if (quiet != stream)
            posix_spawn_file_actions_addopen (&actions, quiet, "/dev/null", O_WRONLY, 0);
    const auto pid = spawn (args, &actions);
    posix_spawn_file_actions_destroy (&actions);
    close (childEnd);
    if (! pid)
    {
        close (ourEnd);
        return std::nullopt;
    }
    return PipedChild { *pid, ourEnd };
}

void waitFor (pid_t pid)
{
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {}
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

// Children that runAndCapture waits for, so that the program's end can stop them.
std::vector<pid_t>& capturedChildren()
{
    static auto* children = new std::vector<pid_t>();
    return *children;
}

/** Reaps what has ended; the caller holds childrenMutex (the lock shows it). */
int reapLocked (const std::unique_lock<std::mutex>& lock)
{
    assert (lock.owns_lock() && lock.mutex() == &childrenMutex());
    (void) lock;
    auto& children = startedChildren();
    children.erase (std::remove_if (children.begin(),
                                    children.end(),
                                    [] (pid_t pid) {
                                        int status = 0;
                                        pid_t r;
                                        while ((r = waitpid (pid, &status, WNOHANG)) < 0 && errno == EINTR)
                                        {}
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
        struct stat st
        {};
        if (stat (candidate.c_str(), &st) == 0 && S_ISREG (st.st_mode) && access (candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::optional<std::string> runAndCapture (const std::vector<std::string>& args)
{
    if (args.empty())
        return std::nullopt;
    const auto child = spawnPiped (args, STDOUT_FILENO);
    if (! child)
        return std::nullopt;
    const pid_t pid = child->pid;

    {
        std::lock_guard<std::mutex> lock (childrenMutex());
        capturedChildren().push_back (pid);
    }
    std::string out;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read (child->fd, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append (buffer, static_cast<size_t> (n));
    }
    close (child->fd);
    {
        // Taken off the list before it is reaped: a signal never reaches a reused number.
        std::lock_guard<std::mutex> lock (childrenMutex());
        auto& captured = capturedChildren();
        captured.erase (std::remove (captured.begin(), captured.end(), pid), captured.end());
    }
    waitFor (pid);
    return out;
}

void endCapturedChildren()
{
    std::lock_guard<std::mutex> lock (childrenMutex());
    for (const pid_t pid : capturedChildren())
        kill (pid, SIGTERM);
}

namespace
{
using Clock = std::chrono::steady_clock;

int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}

/** Writes as much of the input as the child takes before the deadline. A child that
        closed its input raises SIGPIPE, which must not end the program: it is blocked in
        this thread for the write and a pending one is taken back before unblocking. */
void feed (int fd, std::string_view input, Clock::time_point deadline)
{
    sigset_t pipeSignal, previous;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);

    bool brokenPipe = false;
    while (! input.empty())
    {
        const ssize_t n = write (fd, input.data(), input.size());
        if (n > 0)
        {
            input.remove_prefix (static_cast<size_t> (n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
        {
            pollfd p { fd, POLLOUT, 0 };
            const int left = millisecondsLeft (deadline);
            if (left > 0 && poll (&p, 1, left) > 0)
                continue;
        }
        brokenPipe = n < 0 && errno == EPIPE;
        break;
    }

    if (brokenPipe && sigismember (&previous, SIGPIPE) == 0)
    {
        const timespec none {};
        while (sigtimedwait (&pipeSignal, nullptr, &none) < 0 && errno == EINTR)
        {}
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}
} // namespace

std::optional<int> runWithInput (const std::vector<std::string>& args, std::string_view input, int timeoutMs)
{
    if (args.empty())
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));
    const auto child = spawnPiped (args, STDIN_FILENO);
    if (! child)
        return std::nullopt;
    const pid_t pid = child->pid;

    fcntl (child->fd, F_SETFL, O_NONBLOCK);
    feed (child->fd, input, deadline);
    close (child->fd);

    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid (pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == pid)
            return WIFEXITED (status) ? std::optional<int> (WEXITSTATUS (status)) : std::nullopt;
        if (done < 0)
            return std::nullopt;
        const int left = millisecondsLeft (deadline);
        if (left == 0)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (left, 2)));
    }
    kill (pid, SIGKILL);
    waitFor (pid);
    return std::nullopt;
}

bool startWithoutWaiting (const std::vector<std::string>& args)
{
    if (args.empty())
        return false;
    std::unique_lock<std::mutex> lock (childrenMutex());
    reapLocked (lock);
    const auto pid = spawn (args, nullptr);
    if (pid)
        startedChildren().push_back (*pid);
    return pid.has_value();
}

int reapFinishedChildren()
{
    std::unique_lock<std::mutex> lock (childrenMutex());
    return reapLocked (lock);
}

std::string trimLineBreaks (std::string text)
{
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace vantelo
