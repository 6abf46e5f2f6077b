#pragma once
// The folder that holds each run's result WAV files, the names of new result files, and
// the start-up clean-up of results an earlier run left behind. Only files this program
// names itself are removed, and never while another instance of the program holds the
// folder.

#include <cstdio>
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

    /** The folder as UTF-8, created with its parents; empty when it cannot be had. */
    std::string directory() const;
    /** The "preview_cache" folder inside it (not created); empty without a folder. */
    std::string previewCacheDirectory() const;
    /** A fresh result file path, unique within the process; empty without a folder. Any thread. */
    std::string tempOutputPath() const;

    /** Start-up: takes the folder's instance lock for this object's lifetime and, when it
        got it, removes stale result files, the temporary files of interrupted saves, and the
        preview cache's WAVs, reporting to log. */
    void cleanUpAtStartup (std::FILE* log);
    /** Whether this object holds the folder's instance lock. */
    bool holdsLock() const { return lockFd >= 0; }

    /** Whether a file name is one this program gives results: vantelo_<int>_<int>.wav. */
    static bool isResultFileName (const std::string& name);
    /** Whether a file name is one of the temporary files a save or a copy of a result
        file is written to before it takes the result's name: ".<result name>.XXXXXX" or
        ".<result name>.vantelo-XXXXXX", X a letter or a digit. */
    static bool isStagedResultFileName (const std::string& name);

private:
    int removeStaleResults() const;
    int removePreviewCacheWavs() const;

    std::string folder;
    int lockFd = -1;
};
} // namespace vantelo
