#pragma once
// The desktop's own file chooser, reached through the XDG desktop portal on the session
// bus. The outcome tells "unusable" apart from "answered without a path", because the
// command-line fallbacks are tried only in the first case.

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
struct PortalResult
{
    int status = 2; // 0: a path was chosen; 1: answered without a usable path; 2: unusable
    std::string path; // not empty exactly when status is 0
};

using FileFilter = std::pair<std::string, std::vector<std::string>>;

/** Asks the portal and waits for its answer. When `stop` turns true during the wait, the
    portal's dialog is closed and the answer is status 1. */
PortalResult portalFileChooser (bool save, const std::string& title, const std::string& suggestedName,
                                const std::string& startFolder, const std::vector<FileFilter>& filters,
                                const std::atomic<bool>* stop = nullptr);

/** The local path a file URI names, or "" for anything else (other schemes, other
    hosts, an escaped NUL). */
std::string uriToPath (const char* uri);
} // namespace vantelo
