#pragma once
// Removing only files this program made. Every clean-up works inside a folder opened
// once, never through a link, and removes by name relative to that open folder, so that
// a link planted in the folder's place or along a recorded path cannot lead it anywhere
// else; a file named in a record is removed only while it is still the very file the
// record describes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantelo::own_files
{
/** Opens dir when it is a directory of this user and not a symbolic link; with
    privateOnly, also only when nobody else may write into it. -1 otherwise. */
int openOwnDirectory (const std::string& dir, bool privateOnly);

/** Opens the folder of an absolute path one component at a time, never through a link,
    and refuses ".", ".." and empty components; leaf receives the last name. -1 when the
    path is relative or any step fails. */
int openParentWithoutLinks (const std::string& absolutePath, std::string& leaf);

/** The names of the regular files of this user in the open folder; with links, also of
    this user's links to regular files. */
std::vector<std::string> ownFileNames (int dirFd, bool links = false);

/** Removes, in the open folder, the regular files of this user whose names shouldRemove
    accepts; with links, also this user's links to regular files (the link itself, never
    what it leads to). The number removed. */
int removeOwnFiles (int dirFd, const std::function<bool (const std::string&)>& shouldRemove, bool links = false);

/** What tells one file from any other that later takes its name: the device and inode,
    and the birth time where the file system keeps one. */
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    bool hasBirth = false;

    std::string toText() const;
    static std::optional<FileIdentity> fromText (const std::string& text);
    /** Same device and inode, and the same birth time when both know one. */
    bool sameFile (const FileIdentity& other) const;
};

/** The identity of an open file, or of name in the open folder (a link is not followed). */
std::optional<FileIdentity> identityOf (int fd);
std::optional<FileIdentity> identityOf (int dirFd, const std::string& name);

/** Removes the file at absolutePath when it is a regular file of this user, reached
    without links, and still the file identity describes. */
bool removeIdentifiedFile (const std::string& absolutePath, const FileIdentity& identity);
/** The same for name in the open folder, wherever that folder is now. */
bool removeIdentifiedFile (int dirFd, const std::string& name, const FileIdentity& identity);

/** Moves the file at from to the name to, replacing only the very file held (none: only
    where nothing is). A file of anyone else that took the name meanwhile stays where it
    is: false with errno EEXIST. Other failures keep the rename's errno. */
bool moveIntoPlace (const std::string& from, const std::string& to, const std::optional<FileIdentity>& held);
} // namespace vantelo::own_files
