#include "store/json_file.h"

#include "store/path_utf8.h"
#include "store/staging_journal.h"
#include "vantelo/staged_file.h"
#include "vantelo/write_path.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
/** Whether brackets and braces outside strings nest deeper than the limit. A text that
        is not JSON passes here and fails in the parser. */
bool nestsDeeperThan (const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}
} // namespace

namespace
{
std::string tooLarge (std::uintmax_t maxBytes)
{
    return maxBytes >= (1u << 20) ? "the file is larger than " + std::to_string (maxBytes >> 20) + " MB"
                                  : "the file is larger than " + std::to_string (maxBytes >> 10) + " KB";
}

std::string kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder, not a file";
    if (S_ISFIFO (mode))
        return "it is a pipe, not a file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "it is a device, not a file";
    return "it is not a regular file";
}
} // namespace

std::string readConfigFile (const fs::path& path, std::uintmax_t maxBytes)
{
    // Checked before it is opened (opening some devices does something) and again on the
    // opened file, in case the name was swapped in between.
    // Reached as it is written: a link a neighbour put in a shared folder on the way would
    // choose what the program reads (its settings, its presets), so it is not followed.
    const WritePath walked = resolveReadPath (path.string());
    const auto quote = [] (const std::string& name) { return "'" + name + "'"; };
    if (walked.refusedName)
        throw ConfigFileError (quote (path.string()) + " is another user's link in a shared folder", false);
    if (walked.file.empty())
        throw ConfigFileError (walkFailureOf (walked, quote), false, walked.refusedLink.empty() && walked.error == ENOENT);
    struct stat st
    {};
    if (::stat (walked.file.c_str(), &st) != 0)
    {
        const int error = errno;
        throw ConfigFileError (std::strerror (error), false, error == ENOENT);
    }
    if (! S_ISREG (st.st_mode))
        throw ConfigFileError (kindOf (st.st_mode), true);
    const int fd = ::open (walked.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw ConfigFileError (std::strerror (errno), false);
    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };
    if (::fstat (fd, &st) != 0)
        throw ConfigFileError (std::strerror (errno), false);
    if (! S_ISREG (st.st_mode))
        throw ConfigFileError (kindOf (st.st_mode), true);
    if (st.st_size < 0 || static_cast<std::uintmax_t> (st.st_size) > maxBytes)
        throw ConfigFileError (tooLarge (maxBytes), true);

    // A file that grows while it is read is still cut off at the bound.
    std::string text;
    text.resize (static_cast<size_t> (st.st_size) + 1);
    size_t got = 0;
    for (;;)
    {
        if (got == text.size())
        {
            if (text.size() > maxBytes)
                throw ConfigFileError (tooLarge (maxBytes), true);
            text.resize (std::min<size_t> (text.size() * 2, static_cast<size_t> (maxBytes) + 1));
        }
        const ssize_t n = ::read (fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ConfigFileError (std::strerror (errno), false);
        if (n == 0)
            break;
        got += static_cast<size_t> (n);
    }
    text.resize (got);
    return text;
}

namespace
{
/** A parse error in words a user can act on: "the file is damaged at line 1, column 47",
    the place read from the parser's own message (which names a parser and a code). */
std::string whereDamaged (const std::string& parserMessage)
{
    const auto at = parserMessage.find ("at line ");
    if (at == std::string::npos)
        return "the file is damaged";
    const auto end = parserMessage.find (':', at);
    return "the file is damaged " + parserMessage.substr (at, end == std::string::npos ? std::string::npos : end - at);
}
} // namespace

nlohmann::json readJsonFile (const fs::path& path, std::uintmax_t maxBytes)
{
    const std::string text = readConfigFile (path, maxBytes);
    if (nestsDeeperThan (text, kMaxJsonDepth))
        throw ConfigFileError ("the file nests deeper than " + std::to_string (kMaxJsonDepth) + " levels", true);
    try
    {
        return nlohmann::json::parse (text);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw ConfigFileError (whereDamaged (e.what()), true);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw ConfigFileError (e.what(), true);
    }
}

std::optional<fs::path> keepAside (const fs::path& path)
{
    // Not through a neighbour's link in a shared folder: it would choose the file moved.
    if (! resolveWritePath (path.string()).refusedLink.empty())
        return std::nullopt;
    for (int n = 1; n <= 100; ++n)
    {
        auto aside = path;
        aside += n == 1 ? ".damaged" : ".damaged-" + std::to_string (n);
        if (::renameat2 (AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // A file system that cannot refuse to replace: look first.
        struct stat st
        {};
        if (::lstat (aside.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        return std::rename (path.c_str(), aside.c_str()) == 0 ? std::optional<fs::path> (aside) : std::nullopt;
    }
    return std::nullopt;
}

bool writeFileAtomically (const fs::path& path, const std::string& text, std::string* error)
{
    const auto fail = [error] (int code) {
        if (error != nullptr)
            *error = std::strerror (code);
        return false;
    };
    // Links on the way are followed (the file they lead to takes the text), but never one
    // that a neighbour put in a shared folder: it would choose which of the user's files
    // the text replaces.
    WritePath walked = resolveWritePath (path.string());
    if (! walked.refusedLink.empty())
    {
        if (error != nullptr)
            *error = walked.refusedName ? path.string() + " is another user's link in a shared folder"
                                        : linkRefusalOf (walked, [] (const std::string& name) { return name; });
        return false;
    }
    if (walked.file.empty())
    {
        if (error != nullptr)
            *error = walkFailureOf (walked, [] (const std::string& name) { return name; });
        return false;
    }
    if (walked.namesFolder || walked.name.empty() || ! walked.folder.valid())
        return fail (EISDIR);
    // Everything below is done in the folder the walk judged, by the name in it: a folder
    // put under its name meanwhile is never written into.
    const int folder = walked.folder.get();
    const std::string& name = walked.name;
    const std::string shown = walked.file.substr (0, walked.file.rfind ('/') + 1);

    // A file or folder that no one may change, or a file whose attributes cannot be read,
    // is named as the cause before anything is made beside it.
    for (const auto& [at, isFolder] : { std::pair (name, false), std::pair (std::string(), true) })
        if (auto cause = unreplaceableCause (folder, at, isFolder); ! cause.empty())
        {
            if (error != nullptr)
                *error = std::move (cause);
            return false;
        }

    // Noted in the staging journal, so that a start after a kill mid-write removes it.
    // Private while it is to take over what the file it replaces is (a user who made the
    // file private, or gave it an access list, keeps it so); a new file gets what any
    // new file in its folder gets.
    std::string tempName;
    const int fd = StagingJournal::createNotedFileIn (
        folder, shown, "." + name + StagingJournal::stagingMarker, tempName, vantelo::stagedCreationMode (folder, name));
    if (fd < 0)
        return fail (errno);
    const std::string notedPath = shown + tempName;
    struct NoteEnd
    {
        const std::string& path;
        ~NoteEnd() { StagingJournal::noteEnd (path); }
    } noteEnd { notedPath };

    // The first failure's reason is the one reported.
    int reason = 0;
    const auto check = [&reason] (bool stepOk) {
        if (! stepOk && reason == 0)
            reason = errno != 0 ? errno : EIO;
        return stepOk;
    };
    // A file of the program's own left by another user (the program once run as the
    // superuser) is taken back rather than left unwritable.
    const int lost = vantelo::keepAttributesOf (fd, folder, name, true);
    errno = lost;
    bool ok = check (lost == 0);
    const char* p = text.data();
    size_t left = text.size();
    while (ok && left > 0)
    {
        const ssize_t n = ::write (fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = check (n > 0);
        if (ok)
        {
            p += n;
            left -= static_cast<size_t> (n);
        }
    }
    ok = ok && check (::fsync (fd) == 0);
    ok = check (::close (fd) == 0) && ok;
    ok = ok && check (::renameat (folder, tempName.c_str(), folder, name.c_str()) == 0);
    if (! ok)
    {
        ::unlinkat (folder, tempName.c_str(), 0);
        return fail (reason);
    }
    // Make the rename itself durable.
    vantelo::syncFolder (folder);
    return true;
}

std::string userHomeFolder()
{
    // $HOME first, as the results' folder takes it: one home for the settings and the
    // results, also where the user database names none that exists.
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = getpwuid (getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return ".";
}

fs::path configurationDirectory()
{
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return utf8ToPath (xdg) / "vantelo";
    return utf8ToPath (userHomeFolder()) / ".config" / "vantelo";
}

namespace
{
/** Whether a user other than this one is in the group gid: named as a member, or having it
    as the user's own group. A user's private group holds no one else. */
bool groupHoldsAnotherUser (gid_t gid)
{
    const uid_t me = ::geteuid();
    const passwd* self = ::getpwuid (me);
    const std::string myName = self != nullptr && self->pw_name != nullptr ? self->pw_name : "";
    if (const group* g = ::getgrgid (gid); g != nullptr && g->gr_mem != nullptr)
        for (char** member = g->gr_mem; *member != nullptr; ++member)
            if (myName != *member)
                return true;
    bool other = false;
    ::setpwent();
    while (const passwd* pw = ::getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != me)
        {
            other = true;
            break;
        }
    ::endpwent();
    return other;
}
} // namespace

std::string othersMayWrite (const struct stat& folder)
{
    // A sticky folder keeps each user's entries apart (and a neighbour's links there are
    // not followed): it is the open ones without that bit that another user could fill.
    if ((folder.st_mode & S_ISVTX) != 0)
        return {};
    const bool world = (folder.st_mode & S_IWOTH) != 0;
    const bool group = (folder.st_mode & S_IWGRP) != 0 && groupHoldsAnotherUser (folder.st_gid);
    if (! world && ! group)
        return {};
    char bits[8];
    std::snprintf (bits, sizeof bits, "%04o", unsigned (folder.st_mode & 07777));
    return std::string ("other users may write to it (its permissions are ") + bits
        + (world ? "" : ", and its group holds another user") + ", with no sticky bit), so a file in it could be theirs";
}

std::string ensureDirectory (const fs::path& dir, bool* openToOthers)
{
    // Made one part at a time along the walk every write takes, so that no folder is made
    // through a link a neighbour put in a shared folder.
    const WritePath made = makeFolderPath (dir.string());
    std::string cause;
    struct stat st
    {};
    // A folder that other users may write to is not the user's alone: a file or link in it
    // may be a neighbour's, so nothing in it is read or written.
    if (! made.file.empty())
    {
        cause = made.end.valid() && ::fstat (made.end.get(), &st) == 0 ? othersMayWrite (st) : std::string();
        if (openToOthers != nullptr)
            *openToOthers = ! cause.empty();
    }
    else
        cause = walkFailureOf (made, [] (const std::string& name) { return "'" + name + "'"; });
    if (cause.empty())
        return {};
    std::fprintf (stderr, "[Vantelo] Cannot use the configuration folder %s: %s\n", dir.c_str(), cause.c_str());
    return cause;
}

bool isValidUtf8 (const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = s[i];
        size_t len;
        uint32_t cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            len = 2;
            cp = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            len = 3;
            cp = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            len = 4;
            cp = c & 0x07;
        }
        else
            return false;
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}
} // namespace vantelo
