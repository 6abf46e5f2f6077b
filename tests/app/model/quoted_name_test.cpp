// A name quoted in a message comes back out of it whole and alone, whatever it holds, and
// the line on standard error prints the message with the name as it was.

#include "model/quoted_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace vantelo;

TEST (QuotedName, ANameComesBackWholeAndAloneAndIsLoggedAsItIs)
{
    // U+FDE0..U+FDE2 are the noncharacters the marks are made of: a name may hold them too.
    const std::string names[] = {
        "/home/u/take 1.wav",
        "",
        "/tmp/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12/a.wav",
        "report\u202Eexe.3pm \u2068x\u2069 two\nlines",
        "end \uFDE1 early",
        "open \uFDE0 twice \uFDE0",
        "escape \uFDE2\uFDE1 and \uFDE2",
        "\uFDE2",
        std::string ("nul \0 inside", 12),
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const std::string message = "Failed to export file: " + quotedName (name) + ": it is a folder, and " + quotedName ("b");
        std::vector<std::pair<std::string, bool>> parts;
        forEachPart (message, [&parts] (std::string_view part, bool isName) { parts.emplace_back (part, isName); });
        const std::vector<std::pair<std::string, bool>> expected = {
            { "Failed to export file: ", false }, { name, true }, { ": it is a folder, and ", false }, { "b", true }
        };
        EXPECT_EQ (parts, expected);
        EXPECT_EQ (loggedText (message), "Failed to export file: " + name + ": it is a folder, and b");
    }
    // Text without marks, or with a start that no end follows, is only text.
    for (const std::string text : { "Failed to load audio", "a \uFDE0 without its end", "" })
    {
        std::string seen;
        forEachPart (text, [&seen] (std::string_view part, bool isName) { seen += isName ? "<name>" : std::string (part); });
        EXPECT_EQ (seen, text);
        EXPECT_EQ (loggedText (text), text);
    }
}
