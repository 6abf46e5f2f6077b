/*
 * Turns the ending signals into reads on a descriptor, so the handlers run as ordinary code on the
 * watcher thread, not inside a signal handler. The watcher polls signalFd for signals and stopFd
 * for the wish to end. The destructor closes both only after stop has joined the thread that uses
 * them.
 */
#include "desktop/shutdown_signals.h"

#include "threads/guarded_thread.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace vantelo
{
namespace
{
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGHUP);
    return set;
}
} // namespace

void ignoreFailedWriteSignals()
{
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}

ShutdownSignals::ShutdownSignals()
{
    const sigset_t set = endingSignals();
    // A signalfd receives only blocked signals; unblocked, they would still take their default
    // action.
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    signalFd = signalfd (-1, &set, SFD_CLOEXEC);
    stopFd = eventfd (0, EFD_CLOEXEC);
}

ShutdownSignals::~ShutdownSignals()
{
    stop();
    if (signalFd >= 0)
        close (signalFd);
    if (stopFd >= 0)
        close (stopFd);
}

void ShutdownSignals::stop()
{
    // Makes stop harmless before watch and when repeated, as the destructor does.
    if (! watcher.joinable())
        return;
    const uint64_t one = 1;
    while (write (stopFd, &one, sizeof (one)) < 0 && errno == EINTR)
    {}
    watcher.join();
}

void ShutdownSignals::watch (std::function<void()> first, std::function<void (int)> again)
{
    if (watcher.joinable())
        return;
    if (signalFd >= 0 && stopFd >= 0)
        watcher = startGuardedThread ("signal watcher", [this, first = std::move (first), again = std::move (again)] {
            bool seen = false;
            for (;;)
            {
                pollfd fds[2] = { { signalFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
                if (poll (fds, 2, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return;
                }
                // Looked at before signalFd, so a signal that arrives together with stop stays
                // unread.
                if (fds[1].revents != 0)
                    return;
                signalfd_siginfo info {};
                if (read (signalFd, &info, sizeof (info)) != static_cast<ssize_t> (sizeof (info)))
                    continue;
                if (! seen)
                {
                    seen = true;
                    first();
                }
                else
                    again (static_cast<int> (info.ssi_signo));
            }
        });
    // True when a descriptor is missing or the thread did not start.
    if (! watcher.joinable())
    {
        // Nobody would read them: the signals end the program as they do any other, at
        // once (one already pending does so here).
        const sigset_t set = endingSignals();
        pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
    }
}
} // namespace vantelo
