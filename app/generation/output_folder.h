#pragma once
// The folder that holds each run's result WAV files, the names of new result files, and
// the start-up clean-up of results an earlier run left behind. Only files this program
// names itself are removed, and never while another instance of the program holds the
// folder: every instance holds the folder's lock shared while it writes or lists a file
// there, and the clean-up needs it alone. An instance that could not get the lock writes
// nothing there.

#include "store/own_files.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantelo
{
class OutputFolder
{
public:
    /** Chooses the folder from the environment: $HOME/.local/share/vantelo; without HOME
        a private <tmp>/vantelo, else a private <tmp>/vantelo-<uid>, else none. */
    OutputFolder();
    /** A folder chosen by the caller ("" for none). */
    explicit OutputFolder (std::string folder);
    ~OutputFolder();
    OutputFolder (const OutputFolder&) = delete;
    OutputFolder& operator= (const OutputFolder&) = delete;

    /** The folder as UTF-8, created with its parents; empty when it cannot be had. Once
        cleanUpAtStartup ran, a folder made anew (someone removed it, or it could not be had
        at the start) gets this instance's lock before anything is written into it. Any thread. */
    std::string directory() const;
    /** The "preview_cache" folder inside it (not created); empty without a folder. */
    std::string previewCacheDirectory() const;
    /** A fresh result file path. Its name is taken in the folder by an empty file made
        only where nothing was, so no other instance, and no earlier run whose files are
        kept, can have it: a name already there (a clock set back, two runs ending in the
        same millisecond) is passed over for the next counter value. Any thread. Without a
        usable folder the path still names the result (in the folder it would have had),
        but nothing may be written there: ask saveRefusal first. */
    std::string tempOutputPath() const;
    /** Moves a finished file (staged, in the same folder) to the result's path: over the
        empty file tempOutputPath left there, or where nothing is; never over anything
        else. False with errno EEXIST when another file holds the name. Any thread. to, when
        given, is the name by which the move reaches path (through the folder held open). */
    bool placeResult (const std::string& staged, const std::string& path, const std::string& to = {}) const;
    /** Gives up the name of a result that will not be written there: the empty file that
        held it is removed while it still is that very file. Any thread. */
    void releaseName (const std::string& path) const;

    /** Why a result cannot be written to the folder now. */
    struct Refusal
    {
        bool noRoom = false; // the disk lacks the bytes plus saveMargin
        std::string reason; // names the folder and the cause
    };
    /** Why a result file of this many bytes cannot be written here: no folder can be had,
        it cannot be written to, another instance still cleans it up, or its disk lacks
        the room. None when it can (or the system does not tell). Once cleanUpAtStartup
        ran, a result may be written only after this said none: it then holds the
        folder's lock, waiting for it a while when another instance cleans up. Any
        thread; it may block, so not the UI thread. */
    std::optional<Refusal> saveRefusal (uint64_t resultBytes) const;
    /** Why no folder can be had (empty when one can). */
    std::string unusableReason() const;
    /** What a save leaves free on its disk, so that the system and other programs go on. */
    static constexpr uint64_t saveMargin = 50ull * 1024 * 1024;

    /** Start-up: when no other instance holds the folder, removes stale result files, the
        temporary files of interrupted saves, and the preview cache's WAVs, reporting to
        log; then holds the folder's instance lock, shared, for this object's lifetime. */
    void cleanUpAtStartup (std::FILE* log);
    /** Whether this object holds the folder's instance lock (shared with other instances). */
    bool holdsLock() const;

    /** Whether a file name is one this program gives results: vantelo_<int>_<int>.wav. */
    static bool isResultFileName (const std::string& name);
    /** Whether a file name is one of the temporary files a save or a copy of a result
        file is written to before it takes the result's name: ".<result name>.XXXXXX" or
        ".<result name>.vantelo-XXXXXX", X a letter or a digit. */
    static bool isStagedResultFileName (const std::string& name);

private:
    int removeStaleResults() const;
    int removePreviewCacheWavs() const;
    /** The folder, created with its parents; empty when it cannot be had. */
    std::string madeFolder() const;
    /** Re-takes the shared lock when the folder is no longer the one held (it was removed
        and made again, or made only now), or when it could not be had before, waiting up
        to attempts times 50 ms for it. Why it is not held (empty when it is). Called with
        lockMutex held. */
    std::string keepLockLocked (int attempts) const;

    std::string folder;
    mutable std::mutex reservedMutex;
    mutable std::map<std::string, own_files::FileIdentity> reserved; // path -> the empty file holding its name
    mutable std::mutex lockMutex;
    mutable int lockFd = -1;
    std::atomic<bool> wantsLock { false };
};
} // namespace vantelo
