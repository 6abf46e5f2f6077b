#pragma once
// Whole-file reads and crash-safe whole-file writes for the JSON files in the
// configuration folder.

#include <filesystem>
#include <optional>
#include <string>

namespace vantelo
{
/** The whole content of a file, or nothing when it cannot be read. */
std::optional<std::string> readWholeFile (const std::filesystem::path& path, std::string* error = nullptr);

/** Replaces the file's content with text so that a crash, a full disk or a power cut
    leaves either the old or the new content, never a truncated file: the text goes to a
    temporary file beside the target, is flushed to disk and renamed over it. A symbolic
    link at the path is written through to its target. Returns false, leaving the old
    file as it was, when anything fails; error then receives the system's reason. */
bool writeFileAtomically (const std::filesystem::path& path, const std::string& text, std::string* error = nullptr);

/** The configuration folder: $XDG_CONFIG_HOME/vantelo when that is absolute, else
    <home>/.config/vantelo. Creates nothing. */
std::filesystem::path configurationDirectory();

/** The home folder: the user database's entry for the real user, else $HOME, else ".". */
std::string userHomeFolder();

/** Creates the folder and its parents; prints one line and returns false on failure. */
bool ensureDirectory (const std::filesystem::path& dir);

/** Whether the bytes are valid UTF-8 (as the JSON writer requires). */
bool isValidUtf8 (const std::string& text);
} // namespace vantelo
