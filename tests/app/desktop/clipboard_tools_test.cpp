// Handing a text to an outside program, and the clipboard commands tried in turn.

#include "desktop/child_process.h"
#include "desktop/clipboard_tools.h"

#include "support/stub_commands.h"

#include <gtest/gtest.h>

TEST (RunWithInput, ReportsTheExitStatusOrNothing)
{
    StubCommands stubs;
    stubs.installReader ("tool", 3);
    EXPECT_EQ (vantelo::runWithInput ({ "tool", "-x" }, "abc", 5000), 3);
    EXPECT_EQ (stubs.input ("tool"), "abc");
    EXPECT_EQ (stubs.args ("tool"), std::vector<std::string> { "-x" });

    EXPECT_EQ (vantelo::runWithInput ({ "no-such-tool" }, "abc", 5000), std::nullopt);
    EXPECT_EQ (vantelo::runWithInput ({}, "abc", 5000), std::nullopt);
    // A tool that never ends is killed at the deadline and counts as a failure.
    EXPECT_EQ (vantelo::runWithInput ({ "/bin/sleep", "30" }, "", 200), std::nullopt);
}

TEST (RunWithInput, SurvivesAToolThatReadsNothing)
{
    // More than a pipe holds: the writes end in a broken pipe, which must not end the
    // program (SIGPIPE is not ignored in this test program).
    const std::string big (1 << 20, 'x');
    EXPECT_EQ (vantelo::runWithInput ({ "/bin/true" }, big, 5000), 0);
    EXPECT_EQ (vantelo::runWithInput ({ "/bin/false" }, big, 5000), 1);
}

TEST (ClipboardTools, StopsAtTheFirstToolThatTakesTheText)
{
    struct Case
    {
        std::vector<int> statuses; // of wl-copy, xclip, xsel; shorter: the rest are missing
        bool copied;
        int runs;
    };
    const Case cases[] = {
        { { 0, 0, 0 }, true, 1 },  { { 1, 0, 0 }, true, 2 }, { { 1, 1, 0 }, true, 3 },
        { { 1, 1, 1 }, false, 3 }, { { 1 }, false, 1 },      { {}, false, 0 },
    };
    const char* names[] = { "wl-copy", "xclip", "xsel" };
    const std::vector<std::string> args[] = { {}, { "-selection", "clipboard", "-i" }, { "--clipboard", "--input" } };
    for (const auto& c : cases)
    {
        StubCommands stubs;
        for (size_t i = 0; i < c.statuses.size(); ++i)
            stubs.installReader (names[i], c.statuses[i]);

        EXPECT_EQ (vantelo::copyWithClipboardTools ("K6cPiED08Zr3sdyq4uOFhyl"), c.copied) << c.statuses.size();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (stubs.ran (names[i]), i < c.runs) << names[i];
            if (i < c.runs)
            {
                EXPECT_EQ (stubs.args (names[i]), args[i]) << names[i];
                EXPECT_EQ (stubs.input (names[i]), "K6cPiED08Zr3sdyq4uOFhyl") << names[i]; // no line end
            }
        }
    }
}
