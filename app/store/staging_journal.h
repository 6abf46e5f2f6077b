#pragma once
// A note in the program's own data folder of every temporary file a save, conversion or
// copy is about to write beside its destination, so that a start after an instance was
// killed mid-write removes what that instance left beside the user's files, and only
// that. Each note is held locked by the writing process while the write runs: a note
// nobody holds belongs to a write that can no longer finish.

#include <cstdio>
#include <map>
#include <mutex>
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
    /** The temporary file is gone (renamed or removed): its note goes. */
    void end (const std::string& stagedPath);

    /** Start-up: removes the temporary files of notes no running process holds, when
        their names are a temporary file's, and the notes; reports to log. The number removed. */
    int removeAbandoned (std::FILE* log);

    /** The journal that begin/end below and the engine's writes use, or none. */
    static void install (StagingJournal* journal);
    static bool noteBegin (const std::string& stagedPath);
    static void noteEnd (const std::string& stagedPath);
    /** Makes a new private file at prefix followed by six letters or digits, noted before
        it exists; its descriptor, or -1 with path empty. noteEnd(path) once it is gone. */
    static int createNotedFile (const std::string& prefix, std::string& path);

    /** The destination's name when a file name is one of the temporary names writes give
        (".<name>.XXXXXX" or ".<name>.vantelo-XXXXXX", X a letter or a digit); else empty. */
    static std::string stagedTargetName (const std::string& name);

private:
    std::string folder;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> open; // staged path -> note's descriptor and path
    unsigned counter = 0;
};
} // namespace vantelo
