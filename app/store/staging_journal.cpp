#include "store/staging_journal.h"

#include "store/own_files.h"
#include "store/path_utf8.h"
#include "store/region_crop.h"
#include "vantelo/staged_file.h"
#include "vantelo/write_path.h"
#include "vantelo_engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
std::atomic<StagingJournal*> installed { nullptr };
constexpr const char* noteSuffix = ".staged";
constexpr const char* draftSuffix = ".draft";

bool writeAll (int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write (fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += size_t (n);
    }
    return true;
}

std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read (fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append (buffer, size_t (n));
    return text;
}

void engineHook (const char* stagedPath, int begin, void*)
{
    if (stagedPath == nullptr)
        return;
    if (begin == 2)
        StagingJournal::noteMade (stagedPath);
    else if (begin != 0)
        StagingJournal::noteBegin (stagedPath);
    else
        StagingJournal::noteEnd (stagedPath);
}

/** "<digits>-<digits><suffix>": the names begin() gives notes. */
bool isNoteName (const std::string& name, const std::string& suffix)
{
    if (name.size() <= suffix.size() || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string stem = name.substr (0, name.size() - suffix.size());
    const size_t dash = stem.find ('-');
    const auto digits = [] (const std::string& s) {
        return ! s.empty() && s.size() <= 10 && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits (stem.substr (0, dash)) && digits (stem.substr (dash + 1));
}
} // namespace

StagingJournal::StagingJournal (std::string f) : folder (std::move (f))
{}

StagingJournal::~StagingJournal()
{
    StagingJournal* self = this;
    installed.compare_exchange_strong (self, nullptr);
    std::lock_guard<std::mutex> lock (mutex);
    for (auto& [staged, note] : open)
    {
        ::close (note.fd);
        if (note.parent >= 0)
            ::close (note.parent);
    }
    if (folderFd >= 0)
        ::close (folderFd);
}

bool StagingJournal::begin (const std::string& stagedPath)
{
    if (folder.empty() || stagedPath.empty())
        return false;
    // The note names the file by a path without links, so that a start can reach it
    // again without following any.
    const fs::path staged (stagedPath);
    const std::string leaf = staged.filename().string();
    char* parent = ::realpath (folderOf (staged).c_str(), nullptr);
    if (parent == nullptr || namesNoFile (staged))
    {
        std::free (parent);
        return false;
    }
    const std::string absolute = (std::string (parent) == "/" ? std::string() : std::string (parent)) + "/" + leaf;
    std::free (parent);

    std::unique_lock<std::mutex> lock (mutex);
    // The process is ending: a file begun now could outlive the sweep that removes the
    // others, so this write waits for the end instead.
    changed.wait (lock, [this] { return ! ending; });
    if (folderFd < 0)
    {
        vantelo::makeFolderPath (fs::path (folder).parent_path().string());
        if (! vantelo_crop::makePrivateDirectory (folder))
            return false;
        folderFd = own_files::openOwnDirectory (folder, true);
        if (folderFd < 0)
            return false;
    }
    // The process id and a counter name the note, but a note a killed process of the
    // same id left (ids come round again) may still be there: it is never written over,
    // the next counter value is taken instead.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const std::string stem = std::to_string (::getpid()) + "-" + std::to_string (++counter);
        const std::string draft = stem + draftSuffix, note = stem + noteSuffix;
        // Written and locked under a draft name first: a start that sweeps meanwhile never
        // takes a half-written note for an abandoned one.
        const int fd = ::openat (folderFd, draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        bool placed = ::flock (fd, LOCK_EX) == 0 && writeAll (fd, absolute) && ::fsync (fd) == 0;
        if (placed)
        {
            placed = ::renameat2 (folderFd, draft.c_str(), folderFd, note.c_str(), RENAME_NOREPLACE) == 0;
            // A file system that cannot refuse to replace: a link refuses as well.
            if (! placed && (errno == EINVAL || errno == ENOSYS)
                && ::linkat (folderFd, draft.c_str(), folderFd, note.c_str(), 0) == 0)
                placed = true;
        }
        const bool taken = ! placed && errno == EEXIST;
        // The draft name goes either way: the note now holds the file, or nothing does.
        ::unlinkat (folderFd, draft.c_str(), 0);
        if (placed)
        {
            Note& noted = open[stagedPath] = { fd, note, absolute, std::nullopt, -1, {} };
            noted.parent = own_files::openParentWithoutLinks (absolute, noted.leaf);
            return true;
        }
        ::close (fd);
        if (! taken)
            return false;
    }
    return false;
}

void StagingJournal::made (const std::string& stagedPath, int fd)
{
    std::lock_guard<std::mutex> lock (mutex);
    const auto it = open.find (stagedPath);
    if (it == open.end())
        return;
    std::optional<own_files::FileIdentity> identity;
    if (fd >= 0)
        identity = own_files::identityOf (fd);
    else if (it->second.parent >= 0)
        identity = own_files::identityOf (it->second.parent, it->second.leaf);
    else
    {
        std::string leaf;
        if (const int dir = own_files::openParentWithoutLinks (it->second.absolute, leaf); dir >= 0)
        {
            identity = own_files::identityOf (dir, leaf);
            ::close (dir);
        }
    }
    it->second.identity = identity;
    changed.notify_all();
    if (identity)
    {
        const std::string text = std::string (1, '\0') + identity->toText();
        // A file made again under the same name replaces the identity noted before.
        const auto pathLength = static_cast<off_t> (it->second.absolute.size());
        if (::ftruncate (it->second.fd, pathLength) == 0 && ::lseek (it->second.fd, pathLength, SEEK_SET) >= 0
            && writeAll (it->second.fd, text))
            ::fdatasync (it->second.fd);
    }
}

void StagingJournal::end (const std::string& stagedPath)
{
    std::lock_guard<std::mutex> lock (mutex);
    const auto it = open.find (stagedPath);
    if (it == open.end())
        return;
    // Its writer removed it by its path, or moved it to its destination: only a file whose
    // folder was moved meanwhile is still there under its temporary name.
    removeNotedFile (it->second);
    ::unlinkat (folderFd, it->second.name.c_str(), 0);
    ::close (it->second.fd);
    if (it->second.parent >= 0)
        ::close (it->second.parent);
    open.erase (it);
    changed.notify_all();
}

int StagingJournal::removeAllBeforeEnding()
{
    std::unique_lock<std::mutex> lock (mutex);
    ending = true;
    // A file whose note is written is made within moments (or its making fails and the
    // note ends); a writer stuck longer than this leaves its file to the next start.
    changed.wait_for (lock, std::chrono::milliseconds (250), [this] {
        return std::all_of (open.begin(), open.end(), [] (const auto& entry) { return entry.second.identity.has_value(); });
    });
    int removed = 0;
    for (auto& [staged, note] : open)
    {
        if (! removeNotedFile (note))
            continue;
        ++removed;
        ::unlinkat (folderFd, note.name.c_str(), 0);
    }
    // Held to the end: no note may change, nor any new file begin, after this sweep.
    static_cast<void> (lock.release());
    return removed;
}

namespace
{
/** Removes the staged file at the absolute path staged, named in a note (of status note)
    whose writer was killed between making it and noting its identity: only a regular file
    of this user's with no other name, in a folder reached through no link, and changed no
    earlier than the note was written (a note is written before its file is made). */
bool removeUnidentified (const std::string& staged, const struct stat& note)
{
    std::string leaf;
    const int dir = own_files::openParentWithoutLinks (staged, leaf);
    if (dir < 0)
        return false;
    struct stat st
    {};
    const bool ours = ::fstatat (dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (st.st_mode)
        && st.st_uid == ::geteuid() && st.st_nlink == 1
        && (st.st_ctim.tv_sec > note.st_mtim.tv_sec
            || (st.st_ctim.tv_sec == note.st_mtim.tv_sec && st.st_ctim.tv_nsec >= note.st_mtim.tv_nsec));
    const bool removed = ours && ::unlinkat (dir, leaf.c_str(), 0) == 0;
    ::close (dir);
    return removed;
}
} // namespace

int StagingJournal::removeAbandoned (std::FILE* log)
{
    struct stat there = {};
    if (folder.empty() || ::lstat (folder.c_str(), &there) != 0)
        return 0; // nothing was ever noted
    const int dir = own_files::openOwnDirectory (folder, true);
    if (dir < 0)
    {
        std::fprintf (log, "[Vantelo] %s is not a private folder of this user; nothing in it is removed\n", folder.c_str());
        return 0;
    }
    int removed = 0;
    for (const auto& name : own_files::ownFileNames (dir))
    {
        if (! isNoteName (name, noteSuffix) && ! isNoteName (name, draftSuffix))
            continue;
        const int fd = ::openat (dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_uid != ::geteuid() || ::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd); // a write still under way in a running instance, or not a note
            continue;
        }
        if (isNoteName (name, noteSuffix))
        {
            const std::string text = readAll (fd);
            const size_t split = text.find ('\0');
            const std::string staged = text.substr (0, split);
            const auto identity = split == std::string::npos ? std::nullopt
                                                             : own_files::FileIdentity::fromText (text.substr (split + 1));
            // Only the very file that was noted, by an absolute path of a temporary name;
            // one whose maker was killed before it could note what it made (an empty file,
            // as often as not) by its name alone, made no earlier than its note.
            if (isMarkedStagedName (fs::path (staged).filename().string())
                && (identity ? own_files::removeIdentifiedFile (staged, *identity) : removeUnidentified (staged, st)))
                ++removed;
        }
        ::unlinkat (dir, name.c_str(), 0);
        ::close (fd);
    }
    ::close (dir);
    if (removed != 0)
        std::fprintf (log, "[Vantelo] Removed %d temporary file(s) of interrupted saves\n", removed);
    return removed;
}

bool StagingJournal::removeNotedFile (const Note& note)
{
    if (! note.identity)
        return false;
    return note.parent >= 0 ? own_files::removeIdentifiedFile (note.parent, note.leaf, *note.identity)
                            : own_files::removeIdentifiedFile (note.absolute, *note.identity);
}

void StagingJournal::install (StagingJournal* journal)
{
    installed.store (journal);
    vantelo_set_staging_hook (journal != nullptr ? engineHook : nullptr, nullptr);
}

bool StagingJournal::noteBegin (const std::string& stagedPath)
{
    StagingJournal* journal = installed.load();
    return journal != nullptr && journal->begin (stagedPath);
}

void StagingJournal::noteMade (const std::string& stagedPath, int fd)
{
    if (StagingJournal* journal = installed.load())
        journal->made (stagedPath, fd);
}

void StagingJournal::noteEnd (const std::string& stagedPath)
{
    if (StagingJournal* journal = installed.load())
        journal->end (stagedPath);
}

int StagingJournal::removeAllNotedBeforeEnding()
{
    StagingJournal* journal = installed.load();
    return journal != nullptr ? journal->removeAllBeforeEnding() : 0;
}

int StagingJournal::createNotedFile (const std::string& prefix, std::string& path, int mode)
{
    return createNotedFileIn (AT_FDCWD, std::string(), prefix, path, mode);
}

int StagingJournal::createNotedFileIn (int folderFd, const std::string& shown, const std::string& prefix, std::string& name,
                                       int mode)
{
    return vantelo::createStagedNameIn (
        folderFd,
        shown,
        prefix,
        name,
        [] (const std::string& staged, vantelo::StagedStep step, int fd) {
            if (step == vantelo::StagedStep::begin)
                noteBegin (staged);
            else if (step == vantelo::StagedStep::made)
                noteMade (staged, fd);
            else
                noteEnd (staged);
        },
        mode);
}

std::string StagingJournal::stagedTargetName (const std::string& name)
{
    constexpr size_t randomLength = kStagedNameRandomLength;
    if (name.size() < 2 + randomLength || name[0] != '.')
        return {};
    const std::string tail = name.substr (name.size() - randomLength);
    if (! std::all_of (tail.begin(), tail.end(), [] (char c) { return std::isalnum (static_cast<unsigned char> (c)) != 0; }))
        return {};
    const std::string rest = name.substr (1, name.size() - 1 - randomLength);
    for (const std::string marker : { ".vantelo-", "." })
        if (rest.size() > marker.size() && rest.compare (rest.size() - marker.size(), marker.size(), marker) == 0)
            return rest.substr (0, rest.size() - marker.size());
    return {};
}

bool StagingJournal::isMarkedStagedName (const std::string& name)
{
    const std::string marker = stagingMarker;
    constexpr size_t randomLength = kStagedNameRandomLength;
    return ! stagedTargetName (name).empty() && name.size() > marker.size() + randomLength
        && name.compare (name.size() - randomLength - marker.size(), marker.size(), marker) == 0;
}
} // namespace vantelo
