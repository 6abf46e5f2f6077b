#include "model/quoted_name.h"

namespace vantelo
{
namespace
{
// Noncharacters, which Unicode keeps for a program's own use and no text exchanged means:
// the start and the end of a quoted name, and the escape that a name's own copy of any of
// the three carries. (Qt's text documents use U+FDD0 and U+FDD1 themselves.)
constexpr std::string_view opens = "\uFDE0";
constexpr std::string_view closes = "\uFDE1";
constexpr std::string_view escapes = "\uFDE2";

bool markAt (std::string_view text, size_t at, std::string_view mark)
{
    return text.substr (at, mark.size()) == mark;
}
} // namespace

std::string quotedName (const std::string& name)
{
    std::string quoted (opens);
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (markAt (name, i, opens) || markAt (name, i, closes) || markAt (name, i, escapes))
            quoted += escapes;
        quoted += name[i];
    }
    return quoted += closes;
}

void forEachPart (std::string_view message, const std::function<void (std::string_view part, bool name)>& take)
{
    size_t textFrom = 0;
    for (size_t at = message.find (opens); at != std::string_view::npos; at = message.find (opens, at))
    {
        // The name runs to the first end that no escape comes before.
        std::string name;
        size_t i = at + opens.size();
        for (; i < message.size() && ! markAt (message, i, closes); ++i)
        {
            if (markAt (message, i, escapes) && i + escapes.size() < message.size())
                i += escapes.size();
            name += message[i];
        }
        if (i >= message.size())
            break;
        if (at > textFrom)
            take (message.substr (textFrom, at - textFrom), false);
        take (name, true);
        at = textFrom = i + closes.size();
    }
    if (textFrom < message.size())
        take (message.substr (textFrom), false);
}

std::string loggedText (const std::string& message)
{
    std::string logged;
    forEachPart (message, [&logged] (std::string_view part, bool) { logged += part; });
    return logged;
}
} // namespace vantelo
