#include "generation/output_folder.h"

#include "model/controller_utils.h"
#include "model/quoted_name.h"
#include "store/own_files.h"
#include "store/path_utf8.h"
#include "store/region_crop.h"
#include "store/staging_journal.h"
#include "vantelo/write_path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
std::atomic<int32_t> outputCounter { 0 };

fs::path temporaryRoot()
{
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path (ec);
    return ec || tmp.empty() ? fs::path ("/tmp") : tmp;
}

std::string perUserName()
{
    return "vantelo-" + std::to_string (geteuid());
}

std::string chooseFolder()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return pathToUtf8 (fs::path (home) / ".local" / "share" / "vantelo");
    // Without a home the folder lies in the shared temporary folder, where another
    // user could have made it first: only a private folder of ours is used.
    for (const auto& name : { std::string ("vantelo"), perUserName() })
    {
        const auto dir = temporaryRoot() / name;
        if (vantelo_crop::makePrivateDirectory (pathToUtf8 (dir)))
            return pathToUtf8 (dir);
    }
    return {};
}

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

/** Why the folder dir could not be made: a link on its way that points nowhere is named
        as such (the system only says that a file exists there); otherwise the error. */
std::string whyNotMade (const fs::path& dir, const std::error_code& error)
{
    fs::path prefix;
    for (const auto& part : dir)
    {
        prefix /= part;
        std::error_code ec;
        if (! fs::is_symlink (fs::symlink_status (prefix, ec)))
            continue;
        const auto target = fs::status (prefix, ec);
        if (target.type() != fs::file_type::not_found)
            continue;
        const fs::path to = fs::read_symlink (prefix, ec);
        const std::string what = prefix == dir ? std::string ("it") : quotedName (pathToUtf8 (prefix));
        return what + " is a link to a missing folder" + (ec ? std::string() : ", " + quotedName (pathToUtf8 (to)));
    }
    return error.message();
}

/** The folder itself carries the instance lock: a lock on a file inside it would be lost
        to anyone who removes that file's name while the program runs, and a later start
        would then remove the results this instance lists. A link in the folder's place is
        followed, as the results go where it leads. */
int openFolderForLock (const std::string& dir)
{
    return ::open (utf8ToPath (dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// How long a start-up or a new folder waits for the lock (while another instance
// cleans up), and how long a save waits before it gives up and keeps its result in
// memory: 50 ms steps.
constexpr int startLockAttempts = 40;
constexpr int saveLockAttempts = 200;

// How many taken result names a new result passes over before it gives up (its save
// then fails rather than replace anything).
constexpr int maxNameAttempts = 100000;

/** Takes fd's lock shared: 0, or why not (EWOULDBLOCK: held alone all along). Another
        instance holds it alone only while it cleans up at its start, so this waits a
        little for that, never for ever. */
int lockShared (int fd, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (::flock (fd, LOCK_SH | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return EWOULDBLOCK;
}

/** Removes the regular files of this user (links not followed) of dir that
        shouldRemove accepts, when dir is a folder of this user and not a link. */
template <typename Predicate>
int removeFiles (const std::string& dir, Predicate shouldRemove)
{
    const int fd = own_files::openOwnDirectory (dir, false);
    if (fd < 0)
        return 0;
    const int removed = own_files::removeOwnFiles (fd, shouldRemove);
    ::close (fd);
    return removed;
}
} // namespace

OutputFolder::OutputFolder() : folder (chooseFolder())
{}

OutputFolder::OutputFolder (std::string f) : folder (std::move (f))
{}

OutputFolder::~OutputFolder()
{
    if (lockFd >= 0)
        ::close (lockFd); // closing releases the lock
}

std::string OutputFolder::madeFolder() const
{
    // Nothing is made, nor written, through a neighbour's link in a shared folder.
    if (folder.empty() || makeFolderPath (utf8ToPath (folder).string()).file.empty())
        return {};
    return folder;
}

std::string OutputFolder::directory() const
{
    const auto dir = madeFolder();
    if (! dir.empty() && wantsLock)
    {
        std::lock_guard<std::mutex> lock (lockMutex);
        keepLockLocked (startLockAttempts);
    }
    return dir;
}

std::string OutputFolder::unusableReason() const
{
    if (folder.empty())
        return "no private folder for results can be made in " + quotedName (pathToUtf8 (temporaryRoot()));
    const WritePath made = makeFolderPath (utf8ToPath (folder).string());
    const auto quoted = [] (const std::string& link) { return quotedName (pathToUtf8 (fs::path (link))); };
    if (! made.refusedLink.empty())
        return "the folder " + quotedName (folder) + ": " + linkRefusalOf (made, quoted);
    if (made.error != 0)
        return "the folder " + quotedName (folder) + " cannot be made ("
            + whyNotMade (utf8ToPath (folder), std::error_code (made.error, std::generic_category())) + ")";
    return {};
}

bool OutputFolder::holdsLock() const
{
    std::lock_guard<std::mutex> lock (lockMutex);
    return lockFd >= 0;
}

std::string OutputFolder::keepLockLocked (int attempts) const
{
    // The lock lives on the folder's inode: a folder removed and made again, or made only
    // now, is a new one that nobody holds, and a later start would clean up our listed
    // results there.
    struct stat held
    {
    }, current {};
    const auto dir = utf8ToPath (folder);
    if (lockFd >= 0 && ::fstat (lockFd, &held) == 0 && ::stat (dir.c_str(), &current) == 0 && held.st_dev == current.st_dev
        && held.st_ino == current.st_ino)
        return {};
    if (lockFd >= 0)
        ::close (lockFd);
    lockFd = openFolderForLock (folder);
    const int error = lockFd < 0 ? errno : lockShared (lockFd, attempts);
    if (error == 0)
        return {};
    if (lockFd >= 0)
        ::close (lockFd);
    lockFd = -1;
    if (error == EWOULDBLOCK)
        return "another instance of the program is still cleaning up " + quotedName (folder);
    return "the folder " + quotedName (folder) + " cannot be locked (" + std::strerror (error) + ")";
}

std::string OutputFolder::previewCacheDirectory() const
{
    return folder.empty() ? std::string() : pathToUtf8 (utf8ToPath (folder) / "preview_cache");
}

std::string OutputFolder::tempOutputPath() const
{
    // A folder that cannot be had still names the result: it is kept in memory, listed
    // under this path, and never written there.
    auto dir = directory();
    const bool usable = ! dir.empty();
    if (! usable)
        dir = folder.empty() ? pathToUtf8 (temporaryRoot() / perUserName()) : folder;
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    for (int attempt = 0;; ++attempt)
    {
        const int counter = outputCounter.fetch_add (1);
        const auto path = pathToUtf8 (utf8ToPath (dir) / ControllerUtils::tempOutputFilename (ms, counter));
        // The name and the clock say nothing of what the folder holds: another instance
        // keeps its results here, and an earlier run's stay while one does.
        if (! usable || attempt == maxNameAttempts)
            return path;
        const int fd = ::open (utf8ToPath (path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd >= 0)
        {
            if (const auto id = own_files::identityOf (fd))
            {
                std::lock_guard<std::mutex> lock (reservedMutex);
                reserved[path] = *id;
            }
            ::close (fd);
        }
        // Without the empty file the name is still free: the save then takes it only
        // where nothing is.
        return path;
    }
}

bool OutputFolder::placeResult (const std::string& staged, const std::string& path, const std::string& to) const
{
    std::optional<own_files::FileIdentity> held;
    {
        std::lock_guard<std::mutex> lock (reservedMutex);
        if (const auto it = reserved.find (path); it != reserved.end())
            held = it->second;
    }
    if (! own_files::moveIntoPlace (staged, to.empty() ? path : to, held))
        return false;
    std::lock_guard<std::mutex> lock (reservedMutex);
    reserved.erase (path);
    return true;
}

void OutputFolder::releaseName (const std::string& path) const
{
    std::optional<own_files::FileIdentity> held;
    {
        std::lock_guard<std::mutex> lock (reservedMutex);
        if (const auto it = reserved.find (path); it != reserved.end())
        {
            held = it->second;
            reserved.erase (it);
        }
    }
    struct stat st = {};
    if (held && ::lstat (utf8ToPath (path).c_str(), &st) == 0 && S_ISREG (st.st_mode) && st.st_size == 0)
        if (const auto there = own_files::identityOf (AT_FDCWD, path); there && there->sameFile (*held))
            ::unlink (utf8ToPath (path).c_str());
}

std::optional<OutputFolder::Refusal> OutputFolder::saveRefusal (uint64_t resultBytes) const
{
    if (const auto why = unusableReason(); ! why.empty())
        return Refusal { false, why };
    const auto dir = directory();
    if (dir.empty())
        return Refusal { false, "the folder " + quotedName (folder) + " cannot be used" };
    // access() also tells a folder on a read-only file system from a writable one.
    if (::access (utf8ToPath (dir).c_str(), W_OK) != 0)
        return Refusal { false, "the folder " + quotedName (dir) + " is not writable (" + std::strerror (errno) + ")" };
    if (wantsLock)
    {
        // Only a file written while this instance holds the lock is safe from another
        // instance's start-up clean-up: that one holds it alone while it removes files.
        std::lock_guard<std::mutex> lock (lockMutex);
        if (auto why = keepLockLocked (saveLockAttempts); ! why.empty())
            return Refusal { false, std::move (why) };
    }
    std::error_code ec;
    const auto space = fs::space (utf8ToPath (dir), ec);
    if (ec || space.available >= resultBytes + saveMargin)
        return std::nullopt;
    const auto megabytes = [] (uint64_t bytes) { return std::to_string ((bytes + (1u << 20) - 1) >> 20); };
    return Refusal { true,
                     "the disk of " + quotedName (dir) + " is full (" + megabytes (resultBytes + saveMargin) + " MB needed, "
                         + megabytes (space.available) + " MB free)" };
}

bool OutputFolder::isResultFileName (const std::string& name)
{
    const std::string prefix = "vantelo_", suffix = ".wav";
    if (name.size() <= prefix.size() + suffix.size() || name.compare (0, prefix.size(), prefix) != 0
        || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const size_t first = prefix.size(), last = name.size() - suffix.size();
    const size_t sep = name.find ('_', first);
    if (sep == std::string::npos || sep >= last)
        return false;
    return isDigits (name, first, sep) && isDigits (name, sep + 1, last);
}

bool OutputFolder::isStagedResultFileName (const std::string& name)
{
    return isResultFileName (StagingJournal::stagedTargetName (name));
}

void OutputFolder::cleanUpAtStartup (std::FILE* log)
{
    std::lock_guard<std::mutex> lock (lockMutex);
    // From now on nothing is written into the folder before this instance holds its lock,
    // also into a folder that can only be had later (a file in its place removed, the
    // folder removed and made again).
    wantsLock = true;
    const auto dir = madeFolder();
    if (dir.empty())
    {
        std::fprintf (log,
                      "[Vantelo] No usable output folder: %s; results are kept in memory until saved elsewhere\n",
                      loggedText (unusableReason()).c_str());
        return;
    }
    if (lockFd >= 0)
        ::close (lockFd);
    lockFd = openFolderForLock (dir);
    if (lockFd < 0)
    {
        std::fprintf (
            log, "[Vantelo] The output folder %s cannot be locked (%s); old results are kept\n", dir.c_str(), std::strerror (errno));
        return;
    }
    // Every running instance holds the lock shared, so having it alone means no instance
    // lists a file here. Downgrading is not atomic, but nothing of ours is listed yet.
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        std::fputs ("[Vantelo] Another instance uses the output folder; old results are kept\n", log);
    else if (struct stat st {}; ::lstat (utf8ToPath (dir).c_str(), &st) == 0 && ! S_ISDIR (st.st_mode))
        // A link in the folder's place may lead to any folder of the user's.
        std::fprintf (log, "[Vantelo] The output folder %s is a link; old results there are kept\n", dir.c_str());
    else
    {
        if (const int n = removeStaleResults(); n != 0)
            std::fprintf (log, "[Vantelo] Cleaned up %d orphan file(s)\n", n);
        if (const int n = removePreviewCacheWavs(); n != 0)
            std::fprintf (log, "[Vantelo] Cleaned up %d preview cache file(s)\n", n);
    }
    if (lockShared (lockFd, startLockAttempts) != 0)
    {
        ::close (lockFd);
        lockFd = -1;
    }
}

int OutputFolder::removeStaleResults() const
{
    return removeFiles (folder, [] (const std::string& name) { return isResultFileName (name) || isStagedResultFileName (name); });
}

int OutputFolder::removePreviewCacheWavs() const
{
    // The cache folder itself must not be a link planted to lead the removal elsewhere.
    return removeFiles (previewCacheDirectory(), [] (const std::string& name) {
        return name.size() > 4 && name.compare (name.size() - 4, 4, ".wav") == 0;
    });
}
} // namespace vantelo
