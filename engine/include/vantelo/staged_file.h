#pragma once
// New private files under a random name: the engine's staged outputs and the app's staged
// copies and saves share the name's form (prefix and six letters or digits), which the
// journal that cleans up after a kill recognises.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <string>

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

/** The permissions a newly created file gets: 0666 less the process's file-creation mask,
    read without changing it (umask() would change it for every thread at once; the
    kernel states it in the process's status). A mask of 022 when the system does not tell. */
inline mode_t newFileMode()
{
    unsigned mask = 022;
    if (std::FILE* f = std::fopen ("/proc/self/status", "re"))
    {
        char line[256];
        while (std::fgets (line, sizeof (line), f) != nullptr)
            if (std::sscanf (line, "Umask: %o", &mask) == 1)
                break;
        std::fclose (f);
    }
    return static_cast<mode_t> (0666 & ~mask);
}

/** Gives the new file open as fd, which is to take destination's name, what the file it
    replaces there has: its permission bits and, where this process may give them, its
    owner and group. A read-only file stays read-only, a private one private. Where no
    regular file is (nothing, or a link, which is replaced and not followed) it gets the
    permissions of a newly created file. Called before anything is written to fd, so the
    file is never more open than it will end. */
inline void keepAttributesOf (int fd, const std::string& destination)
{
    struct stat there
    {};
    if (::lstat (destination.c_str(), &there) != 0 || ! S_ISREG (there.st_mode))
    {
        ::fchmod (fd, newFileMode());
        return;
    }
    // The owner first: a change of owner clears the set-ID bits, which are kept only
    // with the owner they belong to.
    const bool owned = ::fchown (fd, there.st_uid, there.st_gid) == 0;
    ::fchmod (fd, there.st_mode & (owned ? 07777 : 0777));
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

/** Makes a new file at prefix followed by six random letters or digits, with the given
    permission bits, never through a link. note (path, StagedStep::begin, -1) is called
    before the file is made (so that no kill can leave it unnoted), note (path,
    StagedStep::made, fd) once it exists, and note (path, StagedStep::abandoned, -1) when
    that name could not be used. The descriptor, or -1 with path empty and errno kept. */
template <typename Note>
int createStagedName (const std::string& prefix, std::string& path, Note&& note, int mode = 0600)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 names { std::random_device {}() };
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        path = prefix;
        for (int i = 0; i < kStagedNameRandomLength; ++i)
            path += letters[names() % (sizeof (letters) - 1)];
        note (path, StagedStep::begin, -1);
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t> (mode));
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
    path.clear();
    errno = error;
    return -1;
}
} // namespace vantelo
