#pragma once
// A note in the program's own data folder of every temporary file a save, conversion,
// copy or settings write is about to make beside its destination, so that a start after
// an instance was killed mid-write removes what that instance left beside the user's
// files, and only that. Each note is held locked by the writing process while the write
// runs: a note nobody holds belongs to a write that can no longer finish. A note names
// the file by its absolute path without links, and once the file exists, by its identity
// too: a start removes a file only while it is still the very file that was noted.

#include "store/own_files.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantelo
{
class StagingJournal
{
public:
    /** Notes go to folder (made private when missing). */
    explicit StagingJournal (std::string folder);
    ~StagingJournal();
    StagingJournal (const StagingJournal&) = delete;
    StagingJournal& operator= (const StagingJournal&) = delete;

    /** Notes path before the temporary file is made; the note is on disk when this
        returns. False when it could not be noted (the write may still go ahead). */
    bool begin (const std::string& stagedPath);
    /** The temporary file now exists (open as fd, or -1 to look it up by its path): its
        identity joins the note, in place of one noted before. Without it, a later start
        leaves the file alone. */
    void made (const std::string& stagedPath, int fd = -1);
    /** The temporary file is gone (renamed or removed): its note goes. A file its writer
        could not remove because its folder was moved meanwhile is removed where the folder
        now is, while it is still the very file made. */
    void end (const std::string& stagedPath);

    /** Start-up: for each note no running process holds, removes its temporary file when
        that still is the file noted and has a temporary file's name, then the note;
        reports to log. Only a private folder of this user, not a link, is swept. The
        number of temporary files removed. */
    int removeAbandoned (std::FILE* log);

    /** For a process that ends at once, without letting its writes finish: from now on no
        temporary file is begun (a thread about to begin one waits for the end), a file
        already noted but not yet made is waited for a moment, and every noted file that
        is still the very file made is removed with its note, in its folder wherever that
        now is. The journal stays held: call
        it only right before the process ends. The number of files removed. */
    int removeAllBeforeEnding();

    /** The journal that begin/end below and the engine's writes use, or none. */
    static void install (StagingJournal* journal);
    static bool noteBegin (const std::string& stagedPath);
    static void noteMade (const std::string& stagedPath, int fd = -1);
    static void noteEnd (const std::string& stagedPath);
    /** removeAllBeforeEnding() of the installed journal; 0 without one. */
    static int removeAllNotedBeforeEnding();
    /** Makes a new file (with mode, less the umask) at prefix followed by six letters or
        digits, noted before it exists; its descriptor, or -1 with path empty.
        noteEnd(path) once it is gone. prefix should end in stagingMarker. */
    static int createNotedFile (const std::string& prefix, std::string& path, int mode = 0600);
    /** The same in the open folder (folderFd, as a walk judged it): prefix is a name, and
        name receives the new file's name there; its notes name it shown + name (shown: the
        folder's path, ending in a slash). */
    static int createNotedFileIn (int folderFd, const std::string& shown, const std::string& prefix, std::string& name,
                                  int mode = 0600);
    /** What ends every temporary name before its six random letters or digits. */
    static constexpr const char* stagingMarker = ".vantelo-";

    /** The destination's name when a file name is one of the temporary names writes give
        (".<name>.XXXXXX" or ".<name>.vantelo-XXXXXX", X a letter or a digit); else empty. */
    static std::string stagedTargetName (const std::string& name);
    /** Whether a name is ".<name>.vantelo-XXXXXX": the only names a start removes by note. */
    static bool isMarkedStagedName (const std::string& name);

private:
    struct Note
    {
        int fd = -1;
        std::string name; // in the folder
        std::string absolute; // the staged file's path without links
        std::optional<own_files::FileIdentity> identity; // once the file is made
        // The staged file's folder, held open from the start: the file is found there even
        // after the folder was moved, when its path leads nowhere.
        int parent = -1;
        std::string leaf;
    };
    /** Removes the noted file in its folder, wherever that is now, while it is still the
        very file made. */
    static bool removeNotedFile (const Note& note);
    std::string folder;
    std::mutex mutex;
    std::condition_variable changed; // a note was made or ended
    bool ending = false;
    int folderFd = -1;
    std::map<std::string, Note> open; // staged path as given -> its note
    unsigned counter = 0;
};
} // namespace vantelo
