#pragma once
// Whole-file reads and crash-safe whole-file writes for the JSON files in the
// configuration folder.

#include "vantelo/write_path.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantelo
{
/** A configuration file that could not be read. damaged() tells a file that is no use
    as it stands (not a regular file, too large, nested too deep, not JSON), which may be
    kept aside so that a new one is started, from one that cannot be read just now (no
    permission, an I/O error), which is best left as it is. */
class ConfigFileError : public std::runtime_error
{
public:
    ConfigFileError (const std::string& reason, bool damaged, bool missing = false)
        : std::runtime_error (reason),
          unusable (damaged),
          absent (missing)
    {}
    bool damaged() const noexcept { return unusable; }
    /** No such file (nor, it may be, its folder), reached by no refused link. */
    bool missing() const noexcept { return absent; }

private:
    bool unusable;
    bool absent;
};

/** The largest configuration file read: ten thousand saved presets with long chains stay
    well below it. */
inline constexpr std::uintmax_t kMaxJsonFileBytes = 64u << 20;
/** The settings file holds a few short fields; a megabyte leaves room for long folder names. */
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1u << 20;
/** The deepest nesting read. Our files nest three levels, and an entry nested deeper is
    read as one of the wrong type and left out alone; but copying and writing a document
    recurse once per level, so a file nested a hundred thousand levels deep would end the
    program at every start. */
inline constexpr int kMaxJsonDepth = 512;

/** The whole content of a regular file of at most maxBytes, following a link. Opened
    without blocking and checked before it is read, so that a FIFO or a device at the path
    (or a link to one) never stalls the program or fills its memory. Throws
    ConfigFileError with the reason. */
std::string readConfigFile (const std::filesystem::path& path, std::uintmax_t maxBytes);

/** The JSON document in the file. Throws ConfigFileError with the reason when the file
    cannot be read (as readConfigFile), nests deeper than kMaxJsonDepth or is not JSON; the
    size and depth are checked before anything is parsed. */
nlohmann::json readJsonFile (const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxJsonFileBytes);

/** Moves a damaged file aside, beside itself, as NAME.damaged (or .damaged-2 and on, never
    over an earlier copy), so that no later write replaces what the user had. The new
    path, or nothing when it could not be moved. */
std::optional<std::filesystem::path> keepAside (const std::filesystem::path& path);

/** Replaces the file's content with text so that a crash, a full disk or a power cut
    leaves either the old or the new content, never a truncated file: the text goes to a
    temporary file beside the target, is flushed to disk and renamed over it. A symbolic
    link at the path is written through to its target. Returns false, leaving the old
    file as it was, when anything fails; error then receives the system's reason. */
bool writeFileAtomically (const std::filesystem::path& path, const std::string& text, std::string* error = nullptr);

/** The configuration folder: $XDG_CONFIG_HOME/vantelo when that is absolute, else
    <home>/.config/vantelo. Creates nothing. */
std::filesystem::path configurationDirectory();

/** The home folder: $HOME, else the user database's entry for the real user, else ".";
    the results' folder is found in the same home. */
std::string userHomeFolder();

/** Why a folder of the program's own, of status folder, is not the user's alone: another
    user may write to it (everyone, or a group that holds another user) and no sticky bit
    keeps their entries apart. Empty when it is the user's alone. */
std::string othersMayWrite (const struct stat& folder);

/** Creates the folder and its parents, through no link a neighbour put in a shared
    folder; on failure, or when the folder is one that other users may write to
    (othersMayWrite), prints one line naming the folder and returns the cause (empty when
    the folder is there and the user's alone); openToOthers, when given, tells the latter. */
std::string ensureDirectory (const std::filesystem::path& dir, bool* openToOthers = nullptr);

/** Whether the bytes are valid UTF-8 (as the JSON writer requires). */
bool isValidUtf8 (const std::string& text);
} // namespace vantelo
