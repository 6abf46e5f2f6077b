#pragma once
// The results' library files: what each must hold (the result's own length, channels and
// rate, and a fingerprint of its samples taken when the save wrote it). A library file is
// read (played, copied, converted) only while it holds that audio, whatever became of its
// inode or modification time: one removed, cut short or holding other audio is named as
// such, never passed off as the result.

#include "store/own_files.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantelo
{
/** What an audio file holds: its decoded shape and a fingerprint of its samples. */
struct AudioPrint
{
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
    uint64_t samples = 0; // a hash of every decoded sample, in order
};

/** Decodes the file at path once, to its end; nothing when it holds no audio. */
std::optional<AudioPrint> readAudioPrint (const std::string& path);

/** The print of audio already decoded into one block per channel: the same as
    readAudioPrint gives for the file it came from. */
AudioPrint printOfChannels (const float* const* channels, int channelCount, int64_t frames, int sampleRate);

/** One result's library file. */
struct ResultFile
{
    int64_t frames = 0;
    int channels = 0;
    int sampleRate = 0;
    /** Set once the save wrote the file: the file, its size and its samples then. */
    std::optional<own_files::FileIdentity> identity;
    int64_t size = 0;
    std::optional<uint64_t> samples;
};

/** True when print is the audio expected: its shape, and its samples once the save's
    fingerprint of them is known. */
bool holdsResultAudio (const AudioPrint& print, const ResultFile& expected);

/** The library files by result path. Any thread. */
class ResultFiles
{
public:
    /** A new result at path holds this audio; nothing is written yet. */
    void expect (const std::string& path, int64_t frames, int channels, int sampleRate);
    /** The save of path put this file (open as fd) there. Reads the whole file: call it
        off the UI thread. */
    void written (const std::string& path, int fd);
    std::optional<ResultFile> find (const std::string& path) const;
    void forget (const std::string& path);

private:
    mutable std::mutex mutex;
    std::map<std::string, ResultFile> files;
};

/** What a look at a result's library file found. */
struct LibraryFile
{
    int fd = -1; // open for reading when the file holds the result's audio
    std::string damage; // otherwise why not, naming the file
    /** The result's audio is not there (removed, cut short, other audio); false when the
        file could merely not be read now (its permissions, an I/O error). */
    bool gone = false;
};

/** How closely a library file is looked at: its header alone (cheap enough for the UI
    thread), or every sample against the save's fingerprint. */
enum class LibraryCheck
{
    header,
    samples
};

/** "the result's file <path>", the path quoted (quotedName): how a message names it. */
std::string resultFileNamed (const std::string& path);

/** Opens the library file at path for reading when it holds the result's audio. */
LibraryFile openLibraryFile (const std::string& path, const ResultFile& expected, LibraryCheck check = LibraryCheck::samples);

/** Clear's removal of a result's library file, judged as Play and export judge it: the file
    at path goes when it holds the result's audio, whatever became of its inode or time;
    anything else there (other audio, a file that cannot be read now, a link) is kept.
    Why it was kept, naming it; empty when it was removed or nothing is there. Reads every
    sample: call it off the UI thread. */
std::string removeLibraryFile (const std::string& path, const ResultFile& expected);

/** Why the library file open as fd, at path, no longer holds the result's audio (a cause
    naming it, as openLibraryFile gives); empty when it still does. Reads every sample. */
std::string libraryFileDamage (int fd, const std::string& path, const ResultFile& expected);
/** The same for the print of the file already read (none: it held no audio). */
std::string libraryFileDamage (int fd, const std::string& path, const ResultFile& expected, const std::optional<AudioPrint>& read);

/** Why an audio file (an export just written) does not hold the audio of expected, its
    length, channels and rate; empty when it does. */
std::string audioShapeMismatch (const std::string& path, const ResultFile& expected);

/** A path that reads the file open as fd, whatever becomes of its name meanwhile. */
std::string openFilePath (int fd);
} // namespace vantelo
