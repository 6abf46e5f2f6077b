#pragma once
// The desktop's own file chooser, reached through the XDG desktop portal on the session
// bus. The outcome tells "unusable" apart from "answered without a path", because the
// command-line fallbacks are tried only in the first case.

#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
struct PortalResult
{
    int status = 2;    // 0: a path was chosen; 1: answered without a usable path; 2: unusable
    std::string path;  // not empty exactly when status is 0
};

using FileFilter = std::pair<std::string, std::vector<std::string>>;

PortalResult portalFileChooser (bool save,
                                const std::string& title,
                                const std::string& suggestedName,
                                const std::string& startFolder,
                                const std::vector<FileFilter>& filters);

/** The local path a file URI names, or "" for anything else (other schemes, other
    hosts, an escaped NUL). */
std::string uriToPath (const char* uri);
} // namespace vantelo
