/*
 * Works on files and folders by open descriptor and by identity, so that an operation meets the
 * entry that was judged rather than whatever a path leads to later. A folder is opened first, and
 * the names in it are then listed, checked and removed relative to that descriptor. A file's
 * device, inode and birth time form an identity that can be kept as text and compared afterwards,
 * before a file is deleted or a placeholder replaced. Failures come back as -1, false, an empty
 * list or nothing, without exceptions.
 */
#include "store/own_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace vantelo::own_files
{
namespace
{
bool ownedRegularFile (const struct stat& st)
{
    return S_ISREG (st.st_mode) && st.st_uid == ::geteuid();
}

/** A regular file of this user's, or with links, a link of this user's to a regular file. */
bool ownEntry (int dirFd, const std::string& name, bool links)
{
    struct stat st
    {
    }, target {};
    if (::fstatat (dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The link itself must be this user's, but its target may belong to anyone; a dangling link
    // fails the second fstatat and is left out.
    if (links && S_ISLNK (st.st_mode))
        return st.st_uid == ::geteuid() && ::fstatat (dirFd, name.c_str(), &target, 0) == 0 && S_ISREG (target.st_mode);
    return ownedRegularFile (st);
}

std::optional<FileIdentity> fromStatx (const struct statx& sx)
{
    FileIdentity id;
    // Major and minor numbers share one value, major in the upper half: major 8, minor 1 gives
    // 34359738369.
    id.device = (static_cast<uint64_t> (sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    // A file system may not report a birth time; the mask tells, and sameFile then leaves the time
    // out of its comparison.
    if ((sx.stx_mask & STATX_BTIME) != 0)
    {
        id.hasBirth = true;
        id.bornSeconds = sx.stx_btime.tv_sec;
        id.bornNanoseconds = sx.stx_btime.tv_nsec;
    }
    return id;
}
} // namespace

// Returns a descriptor the caller must close, or -1. O_NOFOLLOW refuses a link only as the last
// part of the path. Owner and mode are read from the opened folder, so they describe the one being
// returned. With privateOnly, mode 0755 passes and 0775 does not.
int openOwnDirectory (const std::string& dir, bool privateOnly)
{
    if (dir.empty())
        return -1;
    const int fd = ::open (dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st
    {};
    if (::fstat (fd, &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::geteuid()
        || (privateOnly && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

// Opens one part at a time, each relative to the folder before it, so a link at any level ends the
// walk. For "/a/b/c" it returns b's descriptor, which the caller closes, and sets leaf to "c";
// whether c exists is not checked.
int openParentWithoutLinks (const std::string& absolutePath, std::string& leaf)
{
    if (absolutePath.size() < 2 || absolutePath[0] != '/')
        return -1;
    int dir = ::open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 1;
    while (dir >= 0)
    {
        const size_t slash = absolutePath.find ('/', start);
        const std::string part = absolutePath.substr (start, slash == std::string::npos ? std::string::npos : slash - start);
        // Doubled or trailing slashes give an empty part, so "/a/" is refused, as are dot parts
        // that would step elsewhere.
        if (part.empty() || part == "." || part == "..")
            break;
        if (slash == std::string::npos)
        {
            leaf = part;
            return dir;
        }
        const int next = ::openat (dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close (dir);
        dir = next;
        start = slash + 1;
    }
    if (dir >= 0)
        ::close (dir);
    return -1;
}

std::vector<std::string> ownFileNames (int dirFd, bool links)
{
    std::vector<std::string> names;
    // The listing takes over the descriptor it is given and closedir closes it, so a copy is
    // handed over and the caller's stays open.
    const int listFd = ::dup (dirFd);
    DIR* listing = listFd >= 0 ? ::fdopendir (listFd) : nullptr;
    if (listing == nullptr)
    {
        if (listFd >= 0)
            ::close (listFd);
        return names;
    }
    while (const dirent* entry = ::readdir (listing))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && ownEntry (dirFd, name, links))
            names.push_back (name);
    }
    ::closedir (listing);
    return names;
}

// Names are gathered before the first removal, so the folder is not changed while it is being
// read. With links, unlinkat takes away the link and leaves its target. A file that fails a step
// is just not counted.
int removeOwnFiles (int dirFd, const std::function<bool (const std::string&)>& shouldRemove, bool links)
{
    int removed = 0;
    for (const auto& name : ownFileNames (dirFd, links))
        // Looked at again right before the removal: the listing may be old by now.
        if (shouldRemove (name) && ownEntry (dirFd, name, links) && ::unlinkat (dirFd, name.c_str(), 0) == 0)
            ++removed;
    return removed;
}

std::string FileIdentity::toText() const
{
    char text[128];
    std::snprintf (text,
                   sizeof text,
                   "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu32 " %d",
                   device,
                   inode,
                   bornSeconds,
                   bornNanoseconds,
                   hasBirth ? 1 : 0);
    return text;
}

std::optional<FileIdentity> FileIdentity::fromText (const std::string& text)
{
    FileIdentity id;
    int birth = 0, used = 0;
    // The %n is not counted in sscanf's result, hence 5. It records how far the match got, so "5 7
    // 0 0 0" is accepted with used at 9, while any text after it is refused.
    if (std::sscanf (text.c_str(),
                     "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNu32 " %d%n",
                     &id.device,
                     &id.inode,
                     &id.bornSeconds,
                     &id.bornNanoseconds,
                     &birth,
                     &used)
            != 5
        || static_cast<size_t> (used) != text.size() || (birth != 0 && birth != 1) || id.inode == 0)
        return std::nullopt;
    id.hasBirth = birth == 1;
    return id;
}

bool FileIdentity::sameFile (const FileIdentity& other) const
{
    if (device != other.device || inode != other.inode)
        return false;
    // An inode number can be reused after a deletion, which the birth time exposes; when either
    // side lacks one, device and inode alone decide.
    return ! hasBirth || ! other.hasBirth || (bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds);
}

std::optional<FileIdentity> identityOf (int fd)
{
    struct statx sx
    {};
    // The empty name with AT_EMPTY_PATH makes statx describe the descriptor itself.
    if (::statx (fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    return fromStatx (sx);
}

std::optional<FileIdentity> identityOf (int dirFd, const std::string& name)
{
    struct statx sx
    {};
    if (::statx (dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    return fromStatx (sx);
}

bool removeIdentifiedFile (const std::string& absolutePath, const FileIdentity& identity)
{
    std::string leaf;
    const int dir = openParentWithoutLinks (absolutePath, leaf);
    if (dir < 0)
        return false;
    const bool removed = removeIdentifiedFile (dir, leaf, identity);
    ::close (dir);
    return removed;
}

bool removeIdentifiedFile (int dirFd, const std::string& name, const FileIdentity& identity)
{
    struct stat st
    {};
    const auto current = identityOf (dirFd, name);
    // The entry is judged without following links, so a link under this name is never a regular
    // file and stays.
    return ::fstatat (dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ownedRegularFile (st) && current
        && current->sameFile (identity) && ::unlinkat (dirFd, name.c_str(), 0) == 0;
}

// Without held, the move succeeds only where nothing has the name to. With held, to may also be
// the empty placeholder of that identity. On false, errno tells why, EEXIST meaning another file
// has the name.
bool moveIntoPlace (const std::string& from, const std::string& to, const std::optional<FileIdentity>& held)
{
    // Reads errno, so it must be asked directly after the failed call.
    const auto unsupported = [] { return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    if (held)
    {
        // Swapped in one step, then the file taken out is looked at: what was not the
        // one held goes back, so no moment exists in which another's file is gone.
        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
        {
            // The held file is the empty placeholder: a removed one's inode can come back
            // for another's file, so what is taken out must still be empty too.
            const auto out = identityOf (AT_FDCWD, from);
            struct stat outStat
            {};
            if (out && out->sameFile (*held) && ::lstat (from.c_str(), &outStat) == 0 && outStat.st_size == 0)
            {
                ::unlink (from.c_str());
                return true;
            }
            ::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
            // Set after swapping back, since that call may change errno.
            errno = EEXIST;
            return false;
        }
        if (unsupported())
        {
            // A file system that cannot swap: look, then replace.
            const auto there = identityOf (AT_FDCWD, to);
            struct stat thereStat
            {};
            if (there && there->sameFile (*held) && ::lstat (to.c_str(), &thereStat) == 0 && thereStat.st_size == 0)
                return std::rename (from.c_str(), to.c_str()) == 0;
            // Something else has the name; if nothing could be identified there, the move that
            // refuses to replace is tried below.
            if (there)
            {
                errno = EEXIST;
                return false;
            }
        }
        else if (errno != ENOENT)
            return false;
        // The file held is gone: the name is taken only where nothing is.
    }
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (! unsupported())
        return false;
    // A link refuses a taken name as well; then the first name goes.
    if (::link (from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink (from.c_str());
    return true;
}
} // namespace vantelo::own_files
