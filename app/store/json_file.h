#pragma once
// Whole-file reads and crash-safe whole-file writes for the JSON files in the
// configuration folder.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantelo
{
/** The whole content of a file, or nothing when it cannot be read. */
std::optional<std::string> readWholeFile (const std::filesystem::path& path, std::string* error = nullptr);

/** The largest configuration file read: ten thousand saved presets with long chains stay
    well below it. */
inline constexpr std::uintmax_t kMaxJsonFileBytes = 64u << 20;
/** The deepest nesting read. Our files nest three levels; copying, writing and freeing a
    document recurse once per level, so a file nested a hundred thousand levels deep would
    end the program at every start. */
inline constexpr int kMaxJsonDepth = 64;

/** The JSON document in the file. Throws std::runtime_error with the reason when the file
    cannot be read, is larger than kMaxJsonFileBytes, nests deeper than kMaxJsonDepth or is
    not JSON; the size and depth are checked before anything is parsed. */
nlohmann::json readJsonFile (const std::filesystem::path& path);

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
