// The signals that end the program end it even when no thread can be started to watch
// for them.

#include "desktop/shutdown_signals.h"
#include "support/address_space_limit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TEST (ShutdownSignalsWithoutRoom, EachEndingSignalEndsTheProgramWhenNoWatcherCanStart)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            vantelo::ShutdownSignals watcher;
            {
                FreshThreadStacks fresh;
                AddressSpaceLimit limit (4u << 20);
                watcher.watch ([] { _exit (3); }, [] (int) { _exit (4); });
            }
            kill (getpid(), signal);
            sleep (10);
            _exit (0); // blocked and unread: the signal did nothing
        }
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status)) << "signal " << signal << ": exit " << WEXITSTATUS (status);
        EXPECT_EQ (WTERMSIG (status), signal);
    }
}
