#include "desktop/clipboard_tools.h"

#include "desktop/child_process.h"

#include <string>
#include <vector>

namespace vantelo
{
bool copyWithClipboardTools (std::string_view text)
{
    // Each tool leaves a process behind that serves the selection; the one we start exits
    // once it has read the text.
    static const std::vector<std::vector<std::string>> tools {
        { "wl-copy" },
        { "xclip", "-selection", "clipboard", "-i" },
        { "xsel", "--clipboard", "--input" },
    };
    constexpr int timeoutMs = 1000;
    for (const auto& argv : tools)
        if (runWithInput (argv, text, timeoutMs) == 0)
            return true;
    return false;
}
} // namespace vantelo
