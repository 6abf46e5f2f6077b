#pragma once
// Where a write to a path lands, and whether it may: every link on the way (the name, each
// folder of the path, each hop of a chain of links) is judged as the kernel judges the links
// it follows under fs.protected_symlinks. A path resolved with realpath and then renamed
// over never asks the kernel, and the rule may be off on this machine: the engine's save
// and conversion and every file the program writes ask here instead.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
/** The most links one walk follows, as the kernel's own bound: more is a loop. */
constexpr int kMaxLinkHops = 40;

/** The file system type of /proc, whose links to open files lead by what they are. */
constexpr long kProcFileSystem = 0x9fa0;

/** An open descriptor the walk hands back, closed with it: a folder as it was judged (or
    the file the walk ended at), opened as a path only (O_PATH), so that what is done next
    is done there and not wherever the path's text leads by then. */
class WalkHandle
{
public:
    WalkHandle() = default;
    explicit WalkHandle (int descriptor) noexcept : fd (descriptor) {}
    WalkHandle (WalkHandle&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    WalkHandle& operator= (WalkHandle&& other) noexcept
    {
        if (this != &other)
            reset (std::exchange (other.fd, -1));
        return *this;
    }
    WalkHandle (const WalkHandle&) = delete;
    WalkHandle& operator= (const WalkHandle&) = delete;
    ~WalkHandle() { reset(); }

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }
    void reset (int descriptor = -1) noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = descriptor;
    }

private:
    int fd = -1;
};

/** What a walk of a path found. */
struct WritePath
{
    /** Where the path leads, as the kernel would resolve it: absolute, with no link, "."
        or ".." left. Only its last part may be missing (a write makes it). Empty when the
        walk could not end (a refused link, or error). Its text names the place for people;
        what is done there goes by folder and name, since the text may lead elsewhere by
        then (or be too long for one call). */
    std::string file;
    /** The folder that holds the path's last part, as the walk opened and judged it; valid
        whenever file is not empty. */
    WalkHandle folder;
    /** The last part's name in folder; empty where the path is the root itself. */
    std::string name;
    /** What the path leads to, opened as the walk reached it, when it exists. */
    WalkHandle end;
    /** The first link a write must not follow: its own path (where it sits), empty when none.
        Then file is empty. */
    std::string refusedLink;
    /** The refused link is the path's own name, reached without another link before it. */
    bool refusedName = false;
    /** The path's own name is a link. */
    bool nameIsLink = false;
    /** The path (or the last link's text on the way) ends in a slash: it names a folder,
        and a missing last part is one no file may be made as (EISDIR for a file's write). */
    bool namesFolder = false;
    /** Why the walk could not end, as the kernel would answer: ENOENT (a missing part with
        more after it), ENOTDIR (a file with more after it, or a slash), EACCES (a folder
        that cannot be searched, ".." after one included), ELOOP (past kMaxLinkHops), or
        why a link could not be read or a folder made; 0 when none. */
    int error = 0;
    /** The part the error arose at: the missing part, the file that is no folder, or the
        folder that cannot be searched; absolute where the working folder's name can be had. */
    std::string failedAt;
    /** The error is that of making the folder failedAt (makeFolderPath). */
    bool makingFailed = false;
};

/** A name by which a path-only call reaches name in the open folder (or the open file
    itself, name empty) without walking any text again: the process's own link to the
    descriptor. For the calls that take no folder descriptor (extended attributes, a
    library that opens by name). */
inline std::string handlePath (int fd, const std::string& name = {})
{
    return "/proc/self/fd/" + std::to_string (fd) + (name.empty() ? std::string() : "/" + name);
}

/** True when a link owned by linkOwner in the folder of status folder must not be followed:
    the folder is sticky and everyone may write to it (as /tmp), and the link is neither
    this user's nor the folder owner's, so a neighbour chose where it leads. */
inline bool neighboursLink (uid_t linkOwner, const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 && linkOwner != ::geteuid()
        && linkOwner != folder.st_uid;
}

namespace write_path_detail
{
/** Stands for a slash that ends a text: what comes before it must be a folder. No part
    of a path can be it. */
inline const std::string folderMark = "/";

/** Puts path's parts on pending so that the first part is taken first (pending's back). */
inline void pushParts (std::vector<std::string>& pending, const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();)
    {
        const size_t slash = std::min (path.find ('/', at), path.size());
        if (slash > at)
            parts.push_back (path.substr (at, slash - at));
        at = slash + 1;
    }
    if (! path.empty() && path.back() == '/')
        parts.push_back (folderMark);
    pending.insert (pending.end(), parts.rbegin(), parts.rend());
}

/** Whether what is left to walk holds no part but folder marks. */
inline bool onlyMarksLeft (const std::vector<std::string>& pending)
{
    return std::all_of (pending.begin(), pending.end(), [] (const std::string& p) { return p == folderMark; });
}

/** Walks path part by part as the kernel resolves a name, each folder opened (as a path
    only) from the one before and judged as opened: a link is read where it was found and
    held to the rule above, at most kMaxLinkHops links are followed, ".." is asked of the
    folder it leaves (which must then be searchable, as for the kernel). The folder that
    holds the last part is handed back open, so that a write acts on the folder judged
    even when a neighbour moves another in under its name meanwhile. With makeFolders,
    every missing part, the last one too, is made a folder (mode 0777 less the umask) and
    the walk goes on inside it; a part that is no folder fails with ENOTDIR. */
inline WritePath walk (const std::string& path, bool makeFolders)
{
    constexpr int pathOnly = O_PATH | O_CLOEXEC;
    WritePath out;
    const auto fail = [&out] (int error, std::string at) -> WritePath {
        out.error = error;
        out.failedAt = std::move (at);
        out.folder.reset();
        out.end.reset();
        out.name.clear();
        return std::move (out);
    };
    if (path.empty())
        return fail (ENOENT, path);
    // The folder reached so far: its text ("" for the root, for people and messages only)
    // and its handle, by which the walk goes on. A working folder too long to be named is
    // walked all the same, and named relative.
    std::string done;
    WalkHandle dir;
    if (path[0] == '/')
        dir.reset (::open ("/", pathOnly | O_DIRECTORY));
    else
    {
        dir.reset (::open (".", pathOnly | O_DIRECTORY));
        if (char* here = ::getcwd (nullptr, 0); here != nullptr)
        {
            done = here;
            std::free (here);
            if (done == "/")
                done.clear();
        }
        else
            done = ".";
    }
    if (! dir.valid())
        return fail (errno, path[0] == '/' ? "/" : ".");
    // The folder that holds the one reached, where the walk stepped into it by name.
    WalkHandle above;
    std::string aboveName;
    std::vector<std::string> pending;
    pushParts (pending, path);
    int hops = 0;
    // How many parts at pending's bottom are the path's own: the rest came from a link's
    // text. A folder is made only where the path itself names it, as mkdir does: through a
    // link that leads nowhere, none is.
    size_t ownParts = pending.size();
    while (! pending.empty())
    {
        const std::string name = pending.back();
        pending.pop_back();
        const bool ownPart = pending.size() < ownParts;
        ownParts = std::min (ownParts, pending.size());
        // dir is a folder whenever a part is taken: "." and a closing slash ask no more.
        if (name == "." || name == folderMark)
            continue;
        const std::string shown = done.empty() ? std::string ("/") : done;
        if (name == "..")
        {
            const int up = ::openat (dir.get(), "..", pathOnly | O_DIRECTORY);
            if (up < 0)
                return fail (errno, shown);
            dir.reset (up);
            above.reset();
            aboveName.clear();
            if (! done.empty() && done[0] != '/')
                done += "/..";
            else
                done.erase (std::min (done.rfind ('/'), done.size()));
            continue;
        }
        const std::string at = done + "/" + name;
        struct stat st
        {};
        // Most parts are plain folders: opened as such in one call, asking nothing more.
        WalkHandle here (::openat (dir.get(), name.c_str(), pathOnly | O_NOFOLLOW | O_DIRECTORY));
        if (here.valid())
        {
            above = std::move (dir);
            aboveName = name;
            dir = std::move (here);
            done = at;
            continue;
        }
        if (errno == ENOTDIR) // a link, or no folder: looked at as what it is
            here.reset (::openat (dir.get(), name.c_str(), pathOnly | O_NOFOLLOW));
        if (! here.valid())
        {
            if (errno != ENOENT)
                return fail (errno, errno == EACCES ? shown : at);
            const bool last = onlyMarksLeft (pending);
            if (makeFolders && ownPart)
            {
                if (::mkdirat (dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                {
                    out.makingFailed = true;
                    return fail (errno, at);
                }
                pending.push_back (name); // made, or made meanwhile: looked at again
                ++ownParts;
                continue;
            }
            if (! last || makeFolders)
                return fail (ENOENT, at);
            out.namesFolder = ! pending.empty();
            out.file = at;
            out.folder = std::move (dir);
            out.name = name;
            return out;
        }
        if (::fstat (here.get(), &st) != 0)
            return fail (errno, at);
        if (S_ISLNK (st.st_mode))
        {
            if (ownPart && pending.empty())
                out.nameIsLink = true;
            struct stat folder
            {};
            if (::fstat (dir.get(), &folder) == 0 && neighboursLink (st.st_uid, folder))
            {
                out.refusedLink = at;
                out.refusedName = hops == 0 && onlyMarksLeft (pending);
                return out;
            }
            if (++hops > kMaxLinkHops)
                return fail (ELOOP, at);
            // A process's open file or folder (/proc/self/fd/N) is reached by what it is,
            // as the kernel reaches it, not by its link's text (a name it may no longer
            // have): a folder the program holds open is written into by that name.
            struct statfs where
            {};
            if (::fstatfs (dir.get(), &where) == 0 && where.f_type == kProcFileSystem)
            {
                WalkHandle reached (::openat (dir.get(), name.c_str(), pathOnly));
                if (! reached.valid() || ::fstat (reached.get(), &st) != 0)
                    return fail (errno, at);
                if (onlyMarksLeft (pending) && ! S_ISDIR (st.st_mode))
                {
                    out.end = std::move (reached);
                    out.file = at;
                    out.folder = std::move (dir);
                    out.name = name;
                    return out;
                }
                if (! S_ISDIR (st.st_mode))
                    return fail (ENOTDIR, at);
                // Named for people by where the folder is now.
                char now[4096];
                const ssize_t n = ::readlinkat (dir.get(), name.c_str(), now, sizeof now);
                above = std::move (dir);
                aboveName = name;
                dir = std::move (reached);
                done = n > 1 && now[0] == '/' && static_cast<size_t> (n) < sizeof now ? std::string (now, size_t (n)) : at;
                continue;
            }
            std::string target (static_cast<size_t> (st.st_size > 0 ? st.st_size : 255) + 1, '\0');
            const ssize_t n = ::readlinkat (here.get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<size_t> (n) >= target.size())
                return fail (n == 0 ? ENOENT : n < 0 ? errno : ENAMETOOLONG, at);
            target.resize (static_cast<size_t> (n));
            if (target[0] == '/')
            {
                done.clear();
                dir.reset (::open ("/", pathOnly | O_DIRECTORY));
                above.reset();
                aboveName.clear();
                if (! dir.valid())
                    return fail (errno, "/");
            }
            pushParts (pending, target);
            continue;
        }
        if (S_ISDIR (st.st_mode))
        {
            above = std::move (dir);
            aboveName = name;
            dir = std::move (here);
            done = at;
            continue;
        }
        if (makeFolders || ! pending.empty())
            return fail (ENOTDIR, at);
        out.file = at;
        out.folder = std::move (dir);
        out.name = name;
        out.end = std::move (here);
        return out;
    }
    // The path ends at a folder: its own handle, and the folder that holds it.
    out.file = done.empty() ? std::string ("/") : done;
    if (above.valid())
    {
        out.folder = std::move (above);
        out.name = aboveName;
    }
    else
    {
        out.folder.reset (::openat (dir.get(), done.empty() ? "." : "..", pathOnly | O_DIRECTORY));
        out.name = done.empty() ? std::string() : done.substr (done.rfind ('/') + 1);
    }
    out.end = std::move (dir);
    return out;
}
} // namespace write_path_detail

/** Walks path as the kernel would to open it for writing: the file a write replaces or
    makes, or why none may be (WritePath). */
inline WritePath resolveWritePath (const std::string& path)
{
    return write_path_detail::walk (path, false);
}

/** The same walk for a read of one of the program's own files: a link the rule refuses
    is not followed to read either, since it would choose what the program reads. */
inline WritePath resolveReadPath (const std::string& path)
{
    return write_path_detail::walk (path, false);
}

/** Makes the folder path and each missing folder before it, one part at a time along the
    same walk, so that no folder is made through a link the rule refuses. file is the
    folder reached. */
inline WritePath makeFolderPath (const std::string& path)
{
    return write_path_detail::walk (path, true);
}

/** Why a write to the path walked as w must not go on, in words that follow the path's
    name; quote marks a name in them. Empty when it may. */
template <typename Quote>
std::string linkRefusalOf (const WritePath& w, Quote&& quote)
{
    if (w.refusedLink.empty())
        return {};
    if (w.refusedName)
        return "it is another user's link in a shared folder";
    return "it leads through " + quote (w.refusedLink) + ", another user's link in a shared folder";
}

/** Why the path walked as w cannot be reached, in words that follow the path's name; quote
    marks a name in them. Empty when it can. One cause for one path on every road: a
    neighbour's link, or the part where the walk ended as the kernel would have. */
template <typename Quote>
std::string walkFailureOf (const WritePath& w, Quote&& quote)
{
    if (! w.refusedLink.empty())
        return linkRefusalOf (w, quote);
    if (w.makingFailed)
        return "the folder " + quote (w.failedAt) + " cannot be made (" + std::strerror (w.error) + ")";
    switch (w.error)
    {
        case 0: return {};
        case EACCES: return "the folder " + quote (w.failedAt) + " cannot be searched (" + std::strerror (EACCES) + ")";
        case ELOOP: return "it is a link in a loop, or through more links than the system follows";
        default: return std::strerror (w.error); // as the kernel's own answer to an open would say
    }
}

/** Why the regular file of status st cannot be replaced as the whole of what it is, in
    words that follow its name: another name of it would keep the old contents, or another
    user would lose it (the superuser gives the new file its owner). Empty when it can. */
inline std::string replacementRefusalOf (const struct stat& st)
{
    if (st.st_nlink > 1)
        return "it has another name (a hard link), which would keep the old audio";
    if (st.st_uid != ::geteuid() && ::geteuid() != 0)
        return "it belongs to another user, who would no longer own it";
    return {};
}
/** Why the file at path cannot be replaced as the whole of what it is, or no file in the
    folder at path be made, replaced or removed, as a cause ("it is marked immutable, ..."):
    the file system's mark that it is immutable or append-only (chattr +i, +a), which binds
    every user, or a file of this user's that this user may not read, whose attributes
    cannot then be carried to the new file, whether or not it has any. Empty where none of
    these holds. */
inline std::string unreplaceableCause (int folderFd, const std::string& name, bool folder = false)
{
    struct statx st
    {};
    if (::statx (folderFd, name.c_str(), name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0)
        return {};
    const auto marked = [&st] (uint64_t attribute) {
        return (st.stx_attributes_mask & attribute) != 0 && (st.stx_attributes & attribute) != 0;
    };
    if (marked (STATX_ATTR_IMMUTABLE))
        return folder ? "the folder is marked immutable, so no file in it may be made, replaced or removed"
                      : "it is marked immutable, so no program may replace or change it";
    if (marked (STATX_ATTR_APPEND))
        return folder ? "the folder is marked append-only, so no file in it may be renamed, replaced or removed"
                      : "it is marked append-only, so no program may replace it";
    // Only the user's own: another user's file is refused, or taken back, as such.
    if (! folder && S_ISREG (st.stx_mode) && st.stx_uid == ::geteuid()
        && ::faccessat (folderFd, name.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES)
    {
        char bits[8];
        std::snprintf (bits, sizeof bits, "%03o", unsigned (st.stx_mode & 0777));
        return std::string ("its permissions (") + bits
            + ") do not let you read it, so what it carries beyond its bytes cannot be kept";
    }
    return {};
}
/** The same for a path reached by name. */
inline std::string unreplaceableCause (const std::string& path, bool folder = false)
{
    return unreplaceableCause (AT_FDCWD, path, folder);
}

} // namespace vantelo
