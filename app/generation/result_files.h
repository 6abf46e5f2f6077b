#pragma once
// The results' library files: what each must hold (the result's own length, channels and
// rate) and, once its save put it in place, which file that was. A library file is read
// (played, copied, converted) only while it is still the very file the save wrote: one
// removed, cut short or replaced from outside is named as such, never passed off as the
// result.

#include "store/own_files.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantelo
{
/** One result's library file. */
struct ResultFile
{
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
    /** Set once the save wrote the file: the file, its size and modification time then. */
    std::optional<own_files::FileIdentity> identity;
    int64_t size = 0;
    int64_t modifiedNs = 0;
};

/** The library files by result path. Any thread. */
class ResultFiles
{
public:
    /** A new result at path holds this audio; nothing is written yet. */
    void expect (const std::string& path, int64_t frames, int channels, int sampleRate);
    /** The save of path put this file (open as fd) there. */
    void written (const std::string& path, int fd);
    std::optional<ResultFile> find (const std::string& path) const;
    void forget (const std::string& path);

private:
    mutable std::mutex mutex;
    std::map<std::string, ResultFile> files;
};

/** Opens the library file at path for reading when it is still the file the save wrote
    and holds the result's audio; its descriptor. Otherwise -1, and why says what became of
    it, naming the file: removed (with its folder), cut short, replaced or changed. */
int openLibraryFile (const std::string& path, const ResultFile& expected, std::string& why);

/** Why an audio file (an export just written) does not hold the audio of expected, its
    length, channels and rate; empty when it does. */
std::string audioShapeMismatch (const std::string& path, const ResultFile& expected);

/** A path that reads the file open as fd, whatever becomes of its name meanwhile. */
std::string openFilePath (int fd);
} // namespace vantelo
