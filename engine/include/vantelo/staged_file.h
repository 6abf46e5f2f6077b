#pragma once
// New private files under a random name: the engine's staged outputs and the app's staged
// copies and saves share the name's form (prefix and six letters or digits), which the
// journal that cleans up after a kill recognises.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
/** Letters and digits a staged name ends with. */
constexpr int kStagedNameRandomLength = 6;

/** The prefix, ending in ".vantelo-", of a staged file beside destination (a path):
    its folder, a dot, the destination's name and ".vantelo-". The name is cut short (at a
    whole UTF-8 character) only where the six random letters would otherwise take the
    staged name past the folder's file-system name limit, or its path past PATH_MAX: any
    destination the file system accepts can be staged beside. */
inline std::string stagedPrefixFor (const std::string& destination)
{
    const size_t slash = destination.rfind ('/');
    const std::string folder = slash == std::string::npos ? std::string() : destination.substr (0, slash + 1);
    const std::string name = destination.substr (folder.size());
    constexpr size_t added = 1 + 9 + kStagedNameRandomLength; // ".", ".vantelo-", the random letters
    const long nameMax = ::pathconf (folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t nameLimit = nameMax > 0 ? static_cast<size_t> (nameMax) : 255;
    const size_t pathLimit = PATH_MAX - 1;
    size_t keep = name.size();
    if (nameLimit > added)
        keep = std::min (keep, nameLimit - added);
    if (pathLimit > folder.size() + added)
        keep = std::min (keep, pathLimit - folder.size() - added);
    keep = std::max<size_t> (keep, 1);
    // Not in the middle of a character: back to the first byte of the one cut.
    while (keep > 1 && keep < name.size() && (static_cast<unsigned char> (name[keep]) & 0xC0) == 0x80)
        --keep;
    return folder + "." + name.substr (0, keep) + ".vantelo-";
}

/** The name, without any folder, that a staged file for name in the open folder begins
    with: a dot, the name and ".vantelo-", cut short (at a whole UTF-8 character) only where
    the six random letters would take it past the folder's file-system name limit. */
inline std::string stagedNameFor (int folderFd, const std::string& name)
{
    constexpr size_t added = 1 + 9 + kStagedNameRandomLength; // ".", ".vantelo-", the random letters
    const long nameMax = ::fpathconf (folderFd, _PC_NAME_MAX);
    const size_t nameLimit = nameMax > 0 ? static_cast<size_t> (nameMax) : 255;
    size_t keep = name.size();
    if (nameLimit > added)
        keep = std::min (keep, nameLimit - added);
    keep = std::max<size_t> (keep, 1);
    while (keep > 1 && keep < name.size() && (static_cast<unsigned char> (name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr (0, keep) + ".vantelo-";
}

/** The mode a staged file that is to take the name of name in the open folder is made
    with. For a new name 0666, as any program makes a file, so that the kernel gives it
    what every new file in that folder gets (the umask, or the folder's default access
    list); one that is to replace a file is made private and given that file's attributes
    (keepAttributesOf) before any byte is written, so that it is never more open than the
    file it replaces. */
inline int stagedCreationMode (int folderFd, const std::string& name)
{
    struct stat there
    {};
    return ::fstatat (folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (there.st_mode) ? 0600 : 0666;
}

/** The same for a destination given as a path. */
inline int stagedCreationMode (const std::string& destination)
{
    return stagedCreationMode (AT_FDCWD, destination);
}

/** A name by which the calls that take no folder (extended attributes) reach name in the
    open folder, or name itself from the working folder. */
inline std::string nameInFolder (int folderFd, const std::string& name)
{
    return folderFd == AT_FDCWD ? name : "/proc/self/fd/" + std::to_string (folderFd) + "/" + name;
}

namespace staged_attributes
{
/** The access list's extended attribute: a version word, then entries of a tag (16 bits),
    permissions (16 bits) and an id (32 bits), all little-endian. Reading and writing it
    raw needs no access-list library. */
constexpr const char* accessList = "system.posix_acl_access";
constexpr size_t headerSize = 4, entrySize = 8;
constexpr uint16_t owningGroupTag = 0x04;

/** Fills out by get, a call of the getxattr kind (its size asked with no room, then its
    bytes), asking again while it grows between the two. The size, or -1 with errno kept. */
template <typename Get>
ssize_t readGrowing (std::string& out, Get get)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const ssize_t size = get (nullptr, 0);
        if (size < 0)
            return -1;
        out.resize (static_cast<size_t> (size));
        const ssize_t got = get (out.data(), out.size());
        if (got >= 0)
        {
            out.resize (static_cast<size_t> (got));
            return got;
        }
        if (errno != ERANGE)
            return -1;
    }
    return -1;
}

/** The value of the attribute name of the file at path, empty when it has none or its
    file system keeps none; false with errno kept when it cannot be read. */
inline bool read (const std::string& path, const char* name, std::string& value)
{
    if (readGrowing (value, [&] (char* room, size_t size) { return ::lgetxattr (path.c_str(), name, room, size); }) >= 0)
        return true;
    value.clear();
    return errno == ENODATA || errno == ENOTSUP;
}

/** The user's own attributes ("user.*") of the file at path, and the administrator's
    ("trusted.*"), as name and value; false with errno kept when they cannot be read. The
    kernel lists trusted names only to a process that may read and set them (the superuser's),
    so a file replaced by one keeps them as it keeps the user's. The security name space is
    the system's: a label is given by the kernel, and file capabilities must never pass to
    an audio file. */
inline bool readUserAttributes (const std::string& path, std::vector<std::pair<std::string, std::string>>& found)
{
    found.clear();
    std::string names;
    if (readGrowing (names, [&] (char* room, size_t size) { return ::llistxattr (path.c_str(), room, size); }) < 0)
        return errno == ENOTSUP;
    for (size_t at = 0; at < names.size();)
    {
        const std::string name (names.c_str() + at);
        at += name.size() + 1;
        if (name.compare (0, 5, "user.") != 0 && name.compare (0, 8, "trusted.") != 0)
            continue;
        std::string value;
        if (! read (path, name.c_str(), value))
            return false;
        found.emplace_back (name, std::move (value));
    }
    return true;
}

/** Takes every right from the owning group's entry of an access list (its raw value). */
inline void withdrawOwningGroup (std::string& list)
{
    for (size_t at = headerSize; at + entrySize <= list.size(); at += entrySize)
        if ((static_cast<unsigned char> (list[at]) | static_cast<unsigned char> (list[at + 1]) << 8) == owningGroupTag)
            list[at + 2] = list[at + 3] = 0;
}
} // namespace staged_attributes

/** Gives the new file open as fd, which is to take destination's name, what the file it
    replaces there is beyond its bytes: its owner and group where this process may give
    them, its extended attributes (the user's, and the administrator's where this process
    may carry them), its access list and its permission bits. Set-ID bits are never
    carried: the new file holds data, not a program. A group that cannot be kept is given
    no rights (its bits go to no other group); the permission bits never take an access
    list's mask as the group's. Where no regular file is (nothing, or a link, which is
    replaced and not followed) nothing is done: the file was made as a new one. Called
    before anything is written to fd, so the file is never more open than it will end. The
    permission bits come last: the kernel lets only a user who may write a file set its
    attributes, so a read-only file's would otherwise be refused to its own owner. 0, or the
    errno why what the file is cannot be carried (EPERM: it belongs to another user, unless
    takeOver: a file of the program's own, in the user's own folder, that the user takes
    back as any other file whose group cannot be kept; EACCES: this process may not read
    it, nor so its attributes, whether or not it has any); then the new file must not take
    its name. Everything is read before anything of the new file changes. */
inline int keepAttributesOf (int fd, int folderFd, const std::string& name, bool takeOver = false)
{
    namespace attr = staged_attributes;
    struct stat there
    {};
    if (::fstatat (folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (there.st_mode))
        return 0;
    const std::string destination = nameInFolder (folderFd, name);
    // The user's own file that the user may not read gives the same answer whether or not
    // it has attributes, which could not be read. Another user's is refused as such, or
    // taken back (its attributes, where it has any, still cannot be read).
    if (::faccessat (folderFd, name.c_str(), R_OK, AT_EACCESS) != 0)
    {
        if (there.st_uid == ::geteuid())
            return errno;
        if (! takeOver)
            return EPERM;
    }
    std::string list;
    std::vector<std::pair<std::string, std::string>> userAttributes;
    if (! attr::read (destination, attr::accessList, list) || ! attr::readUserAttributes (destination, userAttributes))
        return errno != 0 ? errno : EIO;

    const bool ownerAndGroup = ::fchown (fd, there.st_uid, there.st_gid) == 0;
    // Another user's file would become this user's, and its owner lose it.
    if (! ownerAndGroup && there.st_uid != ::geteuid() && ! takeOver)
        return EPERM;
    mode_t mode = there.st_mode & 0777;
    if (! ownerAndGroup)
    {
        // Where an access list holds them, the group bits are its mask, which stays.
        if (list.empty())
            mode &= ~mode_t (S_IRWXG);
        else
            attr::withdrawOwningGroup (list);
    }
    for (const auto& [attribute, value] : userAttributes)
        if (::fsetxattr (fd, attribute.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    // The new file may have taken entries from the folder's default list that the file it
    // replaces does not give: its list is the replaced file's, or none.
    if (list.empty() ? ::fremovexattr (fd, attr::accessList) != 0 && errno != ENODATA && errno != ENOTSUP
                     : ::fsetxattr (fd, attr::accessList, list.data(), list.size(), 0) != 0)
        return errno;
    // A list's owner, mask and other entries are the permission bits: set after it, the
    // bits leave its named entries as they are.
    if (::fchmod (fd, mode) != 0)
        return errno;
    return 0;
}

/** The same for a destination given as a path. */
inline int keepAttributesOf (int fd, const std::string& destination, bool takeOver = false)
{
    return keepAttributesOf (fd, AT_FDCWD, destination, takeOver);
}

/** Makes a rename into the open folder durable: a crash after it cannot bring back the old
    entry, or leave the name with nothing. The renamed file itself is synced before. */
inline void syncFolder (int folderFd)
{
    const int dir = ::openat (folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    ::fsync (dir);
    ::close (dir);
}

/** Makes a rename into path's folder durable: a crash after it cannot bring back the old
    entry, or leave the name with nothing. The renamed file itself is synced before. */
inline void syncFolderOf (const std::string& path)
{
    const size_t slash = path.rfind ('/');
    const std::string folder = slash == std::string::npos ? std::string (".")
        : slash == 0                                      ? std::string ("/")
                                                          : path.substr (0, slash);
    const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    ::fsync (dir);
    ::close (dir);
}

/** What a staged name's note is told: the name is about to be made, the file now exists,
    or the name could not be used. */
enum class StagedStep
{
    begin,
    made,
    abandoned
};

/** Makes a new file in the open folder named prefix (a name, no folder) followed by six
    random letters or digits, with the given permission bits, never through a link; name
    receives its name there. The note is told the file's path as shown + name (shown: the
    folder's text, ending in a slash): note (path, StagedStep::begin, -1) before the file is
    made (so that no kill can leave it unnoted), note (path, StagedStep::made, fd) once it
    exists, and note (path, StagedStep::abandoned, -1) when that name could not be used. The
    descriptor, or -1 with name empty and errno kept. */
template <typename Note>
int createStagedNameIn (int folderFd, const std::string& shown, const std::string& prefix, std::string& name, Note&& note,
                        int mode = 0600)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 names { std::random_device {}() };
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        name = prefix;
        for (int i = 0; i < kStagedNameRandomLength; ++i)
            name += letters[names() % (sizeof (letters) - 1)];
        const std::string path = shown + name;
        note (path, StagedStep::begin, -1);
        const int fd = ::openat (
            folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t> (mode));
        if (fd >= 0)
        {
            note (path, StagedStep::made, fd);
            return fd;
        }
        error = errno;
        note (path, StagedStep::abandoned, -1);
        if (error != EEXIST)
            break;
    }
    name.clear();
    errno = error;
    return -1;
}

/** The same with prefix a path (its folder reached by name from the working folder);
    path receives the new file's path. */
template <typename Note>
int createStagedName (const std::string& prefix, std::string& path, Note&& note, int mode = 0600)
{
    return createStagedNameIn (AT_FDCWD, std::string(), prefix, path, std::forward<Note> (note), mode);
}
} // namespace vantelo
