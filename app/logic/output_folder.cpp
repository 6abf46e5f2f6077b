/*
 * Picks the folder for result files, names new results in it and clears out leftovers at start-up.
 * The folder is chosen once, at construction, and an empty string stands for having none;
 * directory() creates it on demand and the other methods pass the empty value on. Clean-up runs
 * only under an flock on a file in the folder, held through lockFd until the object is destroyed.
 * The name tests decide which files in the folder may be deleted, so they must match the names
 * that results and their temporary files are given.
 */
#include "logic/output_folder.h"

#include "logic/controller_utils.h"
#include "store/path_utf8.h"
#include "store/region_crop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
    // Shared by every OutputFolder in the process, so two paths asked for in the same millisecond
    // still get different counters.
    std::atomic<int32_t> outputCounter { 0 };

    std::string chooseFolder()
    {
        if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
            return pathToUtf8 (fs::path (home) / ".local" / "share" / "vantelo");
        // Without a home the folder lies in the shared temporary folder, where another
        // user could have made it first: only a private folder of ours is used.
        std::error_code ec;
        fs::path tmp = fs::temp_directory_path (ec);
        if (ec || tmp.empty())
            tmp = "/tmp";
        // The second name is tried when the first cannot be made private, for instance because
        // another user owns it; for user 1000 it is vantelo-1000.
        for (const auto& name : { std::string ("vantelo"), "vantelo-" + std::to_string (geteuid()) })
        {
            const auto dir = tmp / name;
            if (vantelo_crop::makePrivateDirectory (pathToUtf8 (dir)))
                return pathToUtf8 (dir);
        }
        return {};
    }

    // Tests the half-open range [from, to). One leading minus is allowed, but an empty range or a
    // lone minus is not a number.
    bool isDigits (const std::string& s, size_t from, size_t to)
    {
        if (from < to && s[from] == '-')
            ++from;
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i)
            if (s[i] < '0' || s[i] > '9')
                return false;
        return true;
    }

    /** Removes the regular files (links not followed) of dir that keep says to remove. */
    template <typename Keep>
    int removeFiles (const std::string& dir, Keep shouldRemove)
    {
        std::error_code ec;
        fs::directory_iterator it (utf8ToPath (dir), ec), end;
        int removed = 0;
        for (; ! ec && it != end; it.increment (ec))
        {
            // Kept apart from ec, which ends the loop: a file that cannot be examined is skipped
            // and the rest are still visited.
            std::error_code statError;
            // is_regular_file follows links, so a link to a regular file passes it and needs the
            // second test.
            if (! it->is_regular_file (statError) || it->is_symlink (statError))
                continue;
            if (! shouldRemove (pathToUtf8 (it->path().filename())))
                continue;
            std::error_code removeError;
            // remove returns false without an error when the file is already gone, so such a file
            // is not counted.
            if (fs::remove (it->path(), removeError) && ! removeError)
                ++removed;
        }
        return removed;
    }
} // namespace

OutputFolder::OutputFolder() : folder (chooseFolder()) {}

OutputFolder::OutputFolder (std::string f) : folder (std::move (f)) {}

OutputFolder::~OutputFolder()
{
    if (lockFd >= 0)
        ::close (lockFd);  // closing releases the lock
}

std::string OutputFolder::directory() const
{
    if (folder.empty())
        return {};
    // Creation is attempted on each call, so a folder deleted while the program runs comes back
    // before the next result path is handed out.
    std::error_code ec;
    fs::create_directories (utf8ToPath (folder), ec);
    if (ec || ! fs::is_directory (utf8ToPath (folder), ec))
        return {};
    return folder;
}

std::string OutputFolder::previewCacheDirectory() const
{
    return folder.empty() ? std::string() : pathToUtf8 (utf8ToPath (folder) / "preview_cache");
}

std::string OutputFolder::tempOutputPath() const
{
    const auto dir = directory();
    if (dir.empty())
        return {};
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    const int counter = outputCounter.fetch_add (1);
    return pathToUtf8 (utf8ToPath (dir) / ControllerUtils::tempOutputFilename (ms, counter));
}

bool OutputFolder::isResultFileName (const std::string& name)
{
    const std::string prefix = "vantelo_", suffix = ".wav";
    if (name.size() <= prefix.size() + suffix.size() || name.compare (0, prefix.size(), prefix) != 0
        || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // In "vantelo_12_3.wav" first is 8, sep is 10 and last is 12, leaving "12" and "3" to test. A
    // further underscore lands in the second range and fails.
    const size_t first = prefix.size(), last = name.size() - suffix.size();
    const size_t sep = name.find ('_', first);
    if (sep == std::string::npos || sep >= last)
        return false;
    return isDigits (name, first, sep) && isDigits (name, sep + 1, last);
}

bool OutputFolder::isStagedResultFileName (const std::string& name)
{
    // mkstemp's six characters are letters and digits.
    constexpr size_t randomLength = 6;
    // The length check also keeps the substr arithmetic below from wrapping around.
    if (name.size() < 2 + randomLength || name[0] != '.')
        return false;
    const std::string tail = name.substr (name.size() - randomLength);
    if (! std::all_of (tail.begin(), tail.end(), [] (char c) { return std::isalnum (static_cast<unsigned char> (c)) != 0; }))
        return false;
    // ".vantelo_12_3.wav.vantelo-a1B2c3" becomes "vantelo_12_3.wav.vantelo-" here; cutting the
    // marker leaves the result name to test.
    std::string rest = name.substr (1, name.size() - 1 - randomLength);
    for (const std::string marker : { ".vantelo-", "." })
        if (rest.size() > marker.size() && rest.compare (rest.size() - marker.size(), marker.size(), marker) == 0)
            return isResultFileName (rest.substr (0, rest.size() - marker.size()));
    return false;
}

void OutputFolder::cleanUpAtStartup (std::FILE* log)
{
    const auto dir = directory();
    if (dir.empty())
    {
        std::fputs ("[Vantelo] No usable output folder; results cannot be saved\n", log);
        return;
    }
    // A repeated call must reuse the lock: flock treats a second open of the file as a rival, even
    // within one process.
    if (lockFd < 0)
    {
        const auto lockPath = utf8ToPath (dir) / ".instance.lock";
        // O_CLOEXEC keeps a program started from here from inheriting the descriptor, which would
        // hold the lock after this object closes its own.
        const int fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
        {
            std::fputs ("[Vantelo] The output folder cannot be locked; old results are kept\n", log);
            return;
        }
        // LOCK_NB makes start-up go on at once when another instance holds the lock, rather than
        // wait for it to exit.
        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd);
            std::fputs ("[Vantelo] Another instance uses the output folder; old results are kept\n", log);
            return;
        }
        lockFd = fd;
    }
    if (const int n = removeStaleResults(); n != 0)
        std::fprintf (log, "[Vantelo] Cleaned up %d orphan file(s)\n", n);
    if (const int n = removePreviewCacheWavs(); n != 0)
        std::fprintf (log, "[Vantelo] Cleaned up %d preview cache file(s)\n", n);
}

int OutputFolder::removeStaleResults() const
{
    // Call only with the lock held, since a running instance's results have the same names as
    // stale ones.
    return removeFiles (folder, [] (const std::string& name) { return isResultFileName (name) || isStagedResultFileName (name); });
}

int OutputFolder::removePreviewCacheWavs() const
{
    const auto cache = previewCacheDirectory();
    std::error_code ec;
    // The cache folder itself must not be a link planted to lead the removal elsewhere.
    if (cache.empty() || ! fs::is_directory (fs::symlink_status (utf8ToPath (cache), ec)))
        return 0;
    return removeFiles (cache, [] (const std::string& name) {
        // Any WAV name counts here, not just result names; a file called just ".wav" is kept.
        return name.size() > 4 && name.compare (name.size() - 4, 4, ".wav") == 0;
    });
}
} // namespace vantelo
