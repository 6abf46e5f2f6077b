#pragma once
// Where a write to a path lands, and whether it may: every link on the way (the name, each
// folder of the path, each hop of a chain of links) is judged as the kernel judges the links
// it follows under fs.protected_symlinks. A path resolved with realpath and then renamed
// over never asks the kernel, and the rule may be off on this machine: the engine's save
// and conversion and every file the program writes ask here instead.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantelo
{
/** The most links one walk follows, as the kernel's own bound: more is a loop. */
constexpr int kMaxLinkHops = 40;

/** What a walk of a path found. */
struct WritePath
{
    /** The file a write replaces or makes: the path as given when no link was followed,
        else the path the links lead to, absolute and with no link left. A part that is
        missing (or not a folder) ends the walk: the rest follows it as written, and the
        write fails there as it would have. Empty when the walk could not end (error). */
    std::string file;
    /** The first link a write must not follow: its own path (where it sits), empty when none.
        Then file is empty. */
    std::string refusedLink;
    /** The refused link is the path's own name, reached without another link before it. */
    bool refusedName = false;
    /** The path's own name is a link. */
    bool nameIsLink = false;
    /** ELOOP past kMaxLinkHops, or why a link could not be read; 0 when none. */
    int error = 0;
};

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
    pending.insert (pending.end(), parts.rbegin(), parts.rend());
}
} // namespace write_path_detail

/** Walks path part by part (lstat of each, readlink of each link, the rule above at each
    link, at most kMaxLinkHops links), as the kernel would to open it for writing. */
inline WritePath resolveWritePath (const std::string& path)
{
    WritePath out;
    struct stat st
    {};
    out.nameIsLink = ::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode);
    std::string done; // the folder reached so far, absolute, "" for the root
    if (path.empty() || path[0] != '/')
    {
        char* here = ::getcwd (nullptr, 0);
        if (here == nullptr)
        {
            out.file = path; // nothing to walk from: the write fails as it would have
            return out;
        }
        done = here;
        std::free (here);
        if (done == "/")
            done.clear();
    }
    std::vector<std::string> pending;
    write_path_detail::pushParts (pending, path);
    int hops = 0;
    while (! pending.empty())
    {
        const std::string name = pending.back();
        pending.pop_back();
        if (name == ".")
            continue;
        if (name == "..")
        {
            done.erase (std::min (done.rfind ('/'), done.size()));
            continue;
        }
        const std::string at = done + "/" + name;
        const bool there = ::lstat (at.c_str(), &st) == 0;
        if (! there || ! S_ISLNK (st.st_mode))
        {
            done = at;
            if (! there || ! S_ISDIR (st.st_mode))
                while (! pending.empty())
                {
                    done += "/" + pending.back();
                    pending.pop_back();
                }
            continue;
        }
        struct stat folder
        {};
        if (::stat (done.empty() ? "/" : done.c_str(), &folder) == 0 && neighboursLink (st.st_uid, folder))
        {
            out.refusedLink = at;
            out.refusedName = hops == 0 && pending.empty();
            return out;
        }
        if (++hops > kMaxLinkHops)
        {
            out.error = ELOOP;
            return out;
        }
        std::string target (static_cast<size_t> (st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink (at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t> (n) >= target.size())
        {
            out.error = n == 0 ? ENOENT : n < 0 ? errno : ENAMETOOLONG;
            return out;
        }
        target.resize (static_cast<size_t> (n));
        if (target[0] == '/')
            done.clear();
        write_path_detail::pushParts (pending, target);
    }
    out.file = hops == 0 ? path : done.empty() ? std::string ("/") : done;
    return out;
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
} // namespace vantelo
