// Starting outside programs without waiting for them: the argument vector arrives intact,
// the caller goes on while the program still runs, and ended programs are reaped.

#include "desktop/child_process.h"
#include "support/stub_commands.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
/** Waits until every child started without waiting has ended and been reaped. */
bool allReaped()
{
    return waitUntil ([] { return vantelo::reapFinishedChildren() == 0; });
}
} // namespace

TEST (StartWithoutWaiting, ReturnsWhileTheProgramRunsAndReapsItLater)
{
    StubCommands stubs;
    // The stand-in holds on until the test opens its gate (or 3 s pass).
    const std::string gate = (stubs.root / "gate").string();
    stubs.install ("opener", {}, "i=0; while [ ! -f '" + gate + "' ] && [ $i -lt 300 ]; do /bin/sleep 0.01; i=$((i+1)); done");

    const std::string address = "mailto:a@b.c?subject=\"$(id)\" `x` ; |";
    ASSERT_TRUE (vantelo::startWithoutWaiting ({ "opener", address }));
    ASSERT_TRUE (stubs.waitForRun ("opener"));
    EXPECT_EQ (stubs.args ("opener"), std::vector<std::string> { address });
    EXPECT_EQ (vantelo::reapFinishedChildren(), 1) << "the stand-in is still waiting for its gate";

    // A later start reaps nothing that still runs and adds its own child.
    ASSERT_TRUE (vantelo::startWithoutWaiting ({ "opener", "second" }));
    ASSERT_TRUE (stubs.waitForRun ("opener", 1));
    EXPECT_EQ (vantelo::reapFinishedChildren(), 2);

    std::ofstream { gate };
    EXPECT_TRUE (allReaped());
}

TEST (StartWithoutWaiting, AProgramThatCannotStartIsReported)
{
    StubCommands stubs;
    EXPECT_FALSE (vantelo::startWithoutWaiting ({ "no-such-opener", "https://x" }));
    EXPECT_FALSE (vantelo::startWithoutWaiting ({}));
    EXPECT_EQ (vantelo::reapFinishedChildren(), 0);
}
