#include "generation/export_target.h"

#include "generation/result_files.h"
#include "model/quoted_name.h"
#include "store/json_file.h"
#include "store/path_utf8.h"
#include "store/staging_journal.h"
#include "vantelo/staged_file.h"
#include "vantelo/write_path.h"
#include "vantelo_engine.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
fs::path normalised (const std::string& p)
{
    // Where the kernel would resolve it, with nothing folded by its text; a path that
    // cannot be walked is compared as written.
    if (const WritePath walked = resolveWritePath (p); ! walked.file.empty())
        return fs::path (walked.file);
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical (fs::path (p), ec);
    return ec ? fs::absolute (fs::path (p), ec).lexically_normal() : canonical.lexically_normal();
}

struct StagedFile;
// The staged copies under way. A staged path is removed, or renamed over its target,
// only under this lock, so that abandoning and finishing never both act on it.
std::mutex stagedMutex;
std::set<StagedFile*> stagedCopies;

/** Closes a descriptor and unlinks a staged file unless released. */
struct StagedFile
{
    int fd = -1;
    std::string path;
    bool keep = false;
    bool abandoned = false; // guarded by stagedMutex
    std::string noted; // the path the staging journal holds a note of
    ~StagedFile()
    {
        if (fd >= 0)
            ::close (fd);
        {
            std::lock_guard<std::mutex> lock (stagedMutex);
            stagedCopies.erase (this);
            if (! keep && ! abandoned && ! path.empty())
                ::unlink (path.c_str());
        }
        if (! noted.empty())
            StagingJournal::noteEnd (noted);
    }
    void track (std::string staged)
    {
        std::lock_guard<std::mutex> lock (stagedMutex);
        path = std::move (staged);
        stagedCopies.insert (this);
    }
    /** Moves the staged file over dst unless it was abandoned. */
    bool publish (const std::string& dst)
    {
        std::lock_guard<std::mutex> lock (stagedMutex);
        if (abandoned || std::rename (path.c_str(), dst.c_str()) != 0)
            return false;
        keep = true;
        syncFolderOf (dst);
        return true;
    }
};

/** Copies the whole of in to out: in the kernel where it can, else through a buffer. */
bool copyContents (int in, int out, off_t size)
{
    off_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::copy_file_range (in, nullptr, out, nullptr, size_t (size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (done == size)
        return true;
    // Not supported between these file systems (or a short copy): finish by hand.
    static constexpr size_t chunk = 1 << 20;
    std::vector<char> buffer (chunk);
    while (true)
    {
        const ssize_t r = ::pread (in, buffer.data(), chunk, done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            break;
        // A short write is retried for the rest, which then tells why it stopped.
        for (ssize_t put = 0; put < r;)
        {
            const ssize_t w = ::pwrite (out, buffer.data() + put, size_t (r - put), done + put);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                if (w == 0)
                    errno = ENOSPC;
                return false;
            }
            put += w;
        }
        done += r;
    }
    return done == size;
}

uint32_t le32 (const unsigned char* p)
{
    return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
}

uint16_t le16 (const unsigned char* p)
{
    return uint16_t (p[0] | p[1] << 8);
}

/** True when the file open as fd is the plain 24-bit PCM WAV a 24-bit WAV export promises,
    of expected's shape when given: a RIFF file of one PCM format chunk (or its extensible
    form) of 24 bits and the samples running to its end, with nothing beside them but
    padding ("JUNK", as the save writes it) or a frame count ("fact"). Its bytes may then
    be copied as they are; any other file (another encoding or container, chunks of text
    or other data) is converted instead. Only the header is read. */
bool plainWav24 (int fd, const ResultFile* expected)
{
    struct stat st
    {};
    unsigned char head[12];
    if (::fstat (fd, &st) != 0 || ::pread (fd, head, sizeof head, 0) != ssize_t (sizeof head) || std::memcmp (head, "RIFF", 4) != 0
        || std::memcmp (head + 8, "WAVE", 4) != 0 || off_t (le32 (head + 4)) + 8 != st.st_size)
        return false;
    // The extensible form's sub-format names integer PCM by this GUID (after its first two bytes).
    static constexpr unsigned char pcmGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    uint32_t blockAlign = 0;
    for (off_t at = 12; at + 8 <= st.st_size;)
    {
        unsigned char chunk[8 + 40];
        if (::pread (fd, chunk, 8, at) != 8)
            return false;
        const uint32_t size = le32 (chunk + 4);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (blockAlign != 0 || (size != 16 && size != 18 && size != 40)
                || ::pread (fd, chunk + 8, size, at + 8) != ssize_t (size))
                return false;
            const unsigned char* f = chunk + 8;
            const uint16_t tag = le16 (f), channels = le16 (f + 2), align = le16 (f + 12), bits = le16 (f + 14);
            const uint32_t rate = le32 (f + 4);
            const bool pcm = tag == 1 ? size == 16 || le16 (f + 16) == 0
                                      : tag == 0xFFFE && size == 40 && le16 (f + 16) == 22 && le16 (f + 18) == 24
                    && le16 (f + 24) == 1 && std::memcmp (f + 26, pcmGuidTail, sizeof pcmGuidTail) == 0;
            if (! pcm || bits != 24 || channels == 0 || align != channels * 3u || le32 (f + 8) != rate * align
                || (expected != nullptr && (channels != expected->channels || int64_t (rate) != expected->sampleRate)))
                return false;
            blockAlign = align;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            // The samples end the file (with the pad byte of an odd size).
            const off_t end = at + 8 + off_t (size) + off_t (size & 1);
            return blockAlign != 0 && size % blockAlign == 0 && (end == st.st_size || end - 1 == st.st_size)
                && (expected == nullptr || int64_t (size / blockAlign) == expected->frames);
        }
        else if (std::memcmp (chunk, "JUNK", 4) != 0 && std::memcmp (chunk, "fact", 4) != 0)
            return false;
        at += 8 + off_t (size) + off_t (size & 1);
    }
    return false;
}

/** The folder a write to dst goes into, held open from the write's start: a write that
    failed because the folder was moved or removed meanwhile says so, rather than what the
    file system said of a path that no longer leads there. */
class TargetFolder
{
public:
    TargetFolder (const std::string& dst, int held)
        : path (folderOf (dst)),
          fd (held >= 0 ? ::fcntl (held, F_DUPFD_CLOEXEC, 0) : ::open (path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
    {}
    ~TargetFolder()
    {
        if (fd >= 0)
            ::close (fd);
    }
    TargetFolder (const TargetFolder&) = delete;
    TargetFolder& operator= (const TargetFolder&) = delete;

    /** Whether the folder held is still the one at its path. The write goes on in the
        folder held whatever happens to the path; only a file that would take its name
        somewhere the user did not choose is stopped here. */
    bool stillThere() const
    {
        struct stat held = {};
        struct stat now = {};
        return fd >= 0 && ::fstat (fd, &held) == 0 && ::stat (path.c_str(), &now) == 0 && now.st_dev == held.st_dev
            && now.st_ino == held.st_ino;
    }

    /** why, unless the folder is no longer at its path: then what became of it. */
    std::string explain (const std::string& dst, std::string why) const
    {
        struct stat held = {};
        struct stat now = {};
        if (fd < 0 || ::fstat (fd, &held) != 0
            || (::stat (path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino))
            return why;
        char where[PATH_MAX];
        const ssize_t n = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), where, sizeof where - 1);
        if (held.st_nlink == 0 || n <= 0)
            return quotedName (dst) + ": its folder was removed during the export";
        return quotedName (dst) + ": its folder was moved to " + quotedName (std::string (where, size_t (n)))
            + " during the export";
    }

private:
    fs::path path;
    int fd = -1;
};

bool writeEngineOutputTo (VanteloEngine* engine, const std::string& dst, const std::string& at, int format, int bits,
                          std::string* why);

/** The folder an export writes into, as the walk that judged the destination opened it,
    and the destination's name there. */
struct HeldTarget
{
    WalkHandle folder;
    std::string name;
    /** The name by which every step of the write reaches the destination: through the
        folder held, whatever is put under the folder's path meanwhile. */
    std::string at() const { return handlePath (folder.get(), name); }
};

std::string judgeTarget (const std::string& dst, std::string* file, HeldTarget* held);

/** Why no file may take the name file (dst, or the file the link dst leads to) in its
    folder, which the file system marks immutable or append-only: the program's staged
    file could be made there, perhaps, but never renamed to it nor removed again. */
std::string markedFolderRefusal (const std::string& dst, const std::string& file)
{
    auto cause = unreplaceableCause (folderOf (file).string(), true);
    return cause.empty() ? cause : quotedName (dst) + ": " + cause;
}

/** Why the regular file at dst (st its status) cannot be replaced as the whole of what it
    is: another name of it would keep the old audio, or another user would lose it, or the
    file system marks it, or its folder, so that it can be neither replaced nor written.
    file is the one the export would replace and write beside: dst, or a link's file. */
std::string replacementRefusal (const std::string& dst, const std::string& file, const struct stat& st)
{
    if (auto refusal = replacementRefusalOf (st); ! refusal.empty())
        return quotedName (dst) + ": " + refusal;
    if (auto cause = unreplaceableCause (file); ! cause.empty())
        return quotedName (dst) + ": " + cause;
    return markedFolderRefusal (dst, file);
}

/** Why the link at dst leads to no file, from the error (errno) of following it: a name
    that is missing, a loop, a folder on the way that cannot be searched. */
std::string brokenLinkCause (const std::string& dst, int error)
{
    switch (error)
    {
        case ELOOP: return quotedName (dst) + ": it is a link in a loop, or through more links than the system follows";
        case EACCES: return quotedName (dst) + ": it is a link through a folder that may not be searched";
        case ENOTDIR: return quotedName (dst) + ": it is a link through a name that is not a folder";
        case ENOENT:
        case 0: return quotedName (dst) + ": it is a link to a file that does not exist";
        default: return quotedName (dst) + ": it is a link that cannot be followed: " + fileErrorText (error);
    }
}

/** What a failure (errno error) to make or place a file beside dst says: where dst's
    folder may not be written to, that its permissions withhold that (the file itself may
    well be writable, and "Permission denied" on its name would blame it; the folder is
    not read-only, which is a file system's state); else the error (a read-only file
    system says so itself). */
std::string besideFailureText (const std::string& dst, int error)
{
    if (error == EACCES)
    {
        if (::access (folderOf (dst).c_str(), W_OK) != 0 && errno == EACCES)
            return quotedName (dst) + ": the folder's permissions do not let you write in it";
    }
    if (error == EPERM)
        if (auto cause = unreplaceableCause (folderOf (dst).string(), true); ! cause.empty())
            return quotedName (dst) + ": " + cause;
    return quotedName (dst) + ": " + fileErrorText (error);
}

/** Why a conversion from src to dst that returned rc failed, naming the file it lies with.
    Read on the thread of the failed call. */
std::string convertFailureText (int rc, const std::string& src, const std::string& dst)
{
    if (rc == VANTELO_CONVERT_UNREADABLE || rc == VANTELO_CONVERT_NO_SAMPLES)
        return quotedName (src) + ": the result's file cannot be read";
    return quotedName (dst) + ": " + engineWriteFailureText (rc);
}
} // namespace

bool sameFile (const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    const bool same = fs::equivalent (fs::path (a), fs::path (b), ec);
    if (! ec)
        return same;
    return normalised (a) == normalised (b);
}

bool exportTargetAllowed (const std::string& src, const std::string& dst, const std::vector<std::string>& held)
{
    if (sameFile (src, dst))
        return false;
    for (const auto& p : held)
        if (sameFile (p, dst))
            return false;
    return true;
}

std::string targetRefusal (const std::string& dst, std::string* file)
{
    return judgeTarget (dst, file, nullptr);
}

namespace
{
/** targetRefusal, handing back the folder the walk judged (held) when it may be tried. */
std::string judgeTarget (const std::string& dst, std::string* file, HeldTarget* held)
{
    // "exp/", "exp/." or "exp/..": a folder, whether or not it exists yet.
    if (namesNoFile (dst))
        return quotedName (dst) + ": it names a folder, not a file";
    // No link on the way that the kernel's rule for shared folders would refuse: the name,
    // each folder of the path and each hop of a chain are judged alike.
    WritePath walked = resolveWritePath (dst);
    if (auto refusal = linkRefusalOf (walked, quotedName); ! refusal.empty())
        return quotedName (dst) + ": " + refusal;
    // A missing part or a file on the way, or a folder that cannot be searched, answers as
    // the kernel would (the engine's save gives the same answer); a link of the name's own
    // that leads nowhere is told below.
    if (walked.file.empty() && walked.error != 0 && ! walked.nameIsLink)
        return quotedName (dst) + ": " + walkFailureOf (walked, quotedName);
    // The file the links on the way lead to; dst itself when none was followed, or when a
    // loop or an unreadable link ends the walk: the write fails there as it would have.
    const std::string& target = walked.file.empty() ? dst : walked.file;
    if (file != nullptr)
        *file = target;
    struct stat st
    {};
    // What is written from here on goes to the folder judged, by the name in it.
    const auto keep = [&] {
        if (held != nullptr && walked.folder.valid() && ! walked.name.empty())
        {
            held->folder = std::move (walked.folder);
            held->name = walked.name;
        }
    };
    if (::lstat (dst.c_str(), &st) != 0)
    {
        auto refusal = markedFolderRefusal (dst, dst);
        if (refusal.empty())
            keep();
        return refusal;
    }
    if (S_ISLNK (st.st_mode))
    {
        // The walk's own error (a loop) or else why the file it reached cannot be read.
        errno = walked.error;
        if (walked.file.empty() || ::lstat (walked.file.c_str(), &st) != 0)
            return brokenLinkCause (dst, errno);
    }
    if (! S_ISREG (st.st_mode))
        return quotedName (dst) + (S_ISDIR (st.st_mode) ? ": it is a folder" : ": it is not a regular file");
    auto refusal = replacementRefusal (dst, target, st);
    if (refusal.empty())
        keep();
    return refusal;
}
} // namespace

bool copyFileStaged (const std::string& src, const std::string& dst, std::string* why)
{
    const int in = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        if (why != nullptr)
            *why = quotedName (src) + ": " + fileErrorText (errno);
        return false;
    }
    const bool ok = copyOpenFileStaged (in, src, dst, why);
    ::close (in);
    return ok;
}

bool copyOpenFileStaged (int in, const std::string& src, const std::string& chosen, std::string* why,
                         const std::function<std::string (const std::string& staged)>& check)
{
    const auto tell = [why] (std::string cause) {
        if (why != nullptr)
            *why = std::move (cause);
        return false;
    };
    struct stat info
    {};
    if (::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
        return tell (quotedName (src) + ": " + fileErrorText (S_ISREG (info.st_mode) ? errno : EINVAL));

    // Only a regular file (or nothing) may sit at the destination.
    std::string dst;
    HeldTarget held;
    if (auto refusal = judgeTarget (chosen, &dst, &held); ! refusal.empty())
        return tell (std::move (refusal));
    const std::string at = held.folder.valid() ? held.at() : dst;
    const TargetFolder folder (dst, held.folder.get());
    // A failure at dst says what became of its folder if that was moved meanwhile.
    const auto failHere = [&tell, &folder, &dst] (std::string cause) { return tell (folder.explain (dst, std::move (cause))); };
    const auto fail = [&failHere, &dst] (int error) { return failHere (quotedName (dst) + ": " + fileErrorText (error)); };

    std::string stagedPath;
    StagedFile staged;
    staged.fd = StagingJournal::createNotedFile (stagedPrefixFor (at), stagedPath, stagedCreationMode (at));
    if (staged.fd < 0)
        return failHere (besideFailureText (dst, errno));
    staged.noted = stagedPath;
    staged.track (stagedPath);
    // A file there gives the copy what it is, a new name what any new file gets.
    if (const int lost = keepAttributesOf (staged.fd, at); lost != 0)
        return fail (lost);

    errno = 0;
    if (! copyContents (in, staged.fd, info.st_size))
        return fail (errno);
    struct stat written
    {};
    if (::fstat (staged.fd, &written) != 0 || written.st_size != info.st_size)
        return fail (errno);
    // The disk starts writing the copy while it is checked, so that the flush below waits
    // only for what is left.
    ::sync_file_range (staged.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (check)
        if (auto refusal = check (stagedPath); ! refusal.empty())
        {
            if (why != nullptr)
                *why = std::move (refusal);
            return false;
        }
    // Every byte on the disk before the copy takes the user's name: a crash after the
    // rename must not leave that name holding an empty or partial file.
    if (::fsync (staged.fd) != 0)
        return fail (errno);
    const int fd = staged.fd;
    staged.fd = -1;
    if (::close (fd) != 0)
        return fail (errno);
    errno = 0;
    if (! folder.stillThere())
        return failHere (quotedName (dst) + ": its folder is no longer there");
    return staged.publish (at) || failHere (besideFailureText (dst, errno));
}

bool writeEngineOutput (VanteloEngine* engine, const std::string& chosen, int format, int bits, std::string* why)
{
    if (engine == nullptr || chosen.empty())
        return false;
    std::string dst;
    HeldTarget held;
    if (auto refusal = judgeTarget (chosen, &dst, &held); ! refusal.empty())
    {
        if (why != nullptr)
            *why = std::move (refusal);
        return false;
    }
    const TargetFolder folder (dst, held.folder.get());
    const bool ok = writeEngineOutputTo (engine, dst, held.folder.valid() ? held.at() : dst, format, bits, why);
    if (! ok && why != nullptr)
        *why = folder.explain (dst, std::move (*why));
    return ok;
}

namespace
{
/** writeEngineOutput once dst is known to be the file's name, reached as at. */
bool writeEngineOutputTo (VanteloEngine* engine, const std::string& dst, const std::string& at, int format, int bits,
                          std::string* why)
{
    if (format == 0 && bits == 24)
    {
        const int rc = vantelo_save_audio (engine, at.c_str());
        if (rc == 0)
            return true;
        if (why != nullptr)
            *why = (rc == VANTELO_ERROR_INTERNAL || rc == VANTELO_SAVE_REFUSED) && *vantelo_last_failure() != '\0'
                ? quotedName (dst) + ": " + vantelo_last_failure()
                : besideFailureText (dst, vantelo_last_file_error());
        return false;
    }
    // The converter reads a file: the 24-bit result goes beside dst first, noted like any
    // other temporary file, and is removed whatever the conversion does.
    std::string wav;
    const int fd = StagingJournal::createNotedFile (stagedPrefixFor (at), wav);
    if (fd < 0)
    {
        if (why != nullptr)
            *why = besideFailureText (dst, errno);
        return false;
    }
    ::close (fd);
    const int rc = vantelo_save_audio (engine, wav.c_str());
    const bool saved = rc == 0;
    if (! saved && why != nullptr)
        *why = quotedName (dst) + ": " + engineWriteFailureText (rc);
    // The save told the journal of the new file it put in wav's place as it moved it
    // there; told again here for a path the journal keeps under another spelling.
    if (saved)
        StagingJournal::noteMade (wav);
    const bool ok = saved && convertFile (wav, at, format, bits, why);
    ::unlink (wav.c_str());
    StagingJournal::noteEnd (wav);
    return ok;
}
} // namespace

bool saveEngineOutputVia (VanteloEngine* engine, const std::string& path,
                          const std::function<bool (const std::string& staged, const std::string& to)>& place,
                          const std::function<void (int fd)>& written, int& error, std::string* why)
{
    // The library's folder is reached through no link of a neighbour's either, and what is
    // made, saved and moved there goes to the folder that walk opened.
    const WritePath walked = resolveWritePath (path);
    if (walked.file.empty())
    {
        error = walked.error != 0 ? walked.error : EACCES;
        if (why != nullptr)
            *why = quotedName (path) + ": " + walkFailureOf (walked, quotedName);
        return false;
    }
    // "name/" is a folder's name: no result file takes it.
    if (walked.namesFolder || walked.name.empty() || ! walked.folder.valid())
    {
        error = EISDIR;
        return false;
    }
    const std::string at = handlePath (walked.folder.get(), walked.name);
    std::string staged;
    // Made as any new file is: the save gives its file what this one is.
    const int made = StagingJournal::createNotedFile (stagedPrefixFor (at), staged, 0666);
    if (made < 0)
    {
        error = errno;
        return false;
    }
    ::close (made);
    bool ok = vantelo_save_audio (engine, staged.c_str()) == 0;
    error = ok ? 0 : vantelo_last_file_error();
    int in = -1;
    if (ok)
    {
        StagingJournal::noteMade (staged);
        // Held open across the move, so that what is recorded is the file written, not
        // whatever the name leads to afterwards.
        in = ::open (staged.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        errno = 0;
        ok = in >= 0 && place (staged, at);
        if (! ok)
            error = errno;
        else
            syncFolderOf (at);
    }
    if (ok && written)
        written (in);
    if (in >= 0)
        ::close (in);
    if (! ok)
        ::unlink (staged.c_str());
    StagingJournal::noteEnd (staged);
    return ok;
}

bool convertFile (const std::string& src, const std::string& chosen, int format, int bits, std::string* why)
{
    std::string dst;
    HeldTarget held;
    if (auto refusal = judgeTarget (chosen, &dst, &held); ! refusal.empty())
    {
        if (why != nullptr)
            *why = std::move (refusal);
        return false;
    }
    const std::string at = held.folder.valid() ? held.at() : dst;
    const int rc = vantelo_convert_file (src.c_str(), at.c_str(), format, bits, nullptr, nullptr);
    if (rc == 0)
        return true;
    if (why != nullptr)
        *why = convertFailureText (rc, src, dst);
    return false;
}

LibraryExport exportLibraryFile (int in, const std::string& src, const ResultFile* expected, const std::string& chosen,
                                 int format, int bits)
{
    LibraryExport done;
    std::string dst;
    HeldTarget held;
    if (auto refusal = judgeTarget (chosen, &dst, &held); ! refusal.empty())
    {
        done.why = std::move (refusal);
        return done;
    }
    const std::string at = held.folder.valid() ? held.at() : dst;
    // A link keeps leading where it led: the file it leads to takes the export.
    const TargetFolder folder (dst, held.folder.get());
    const auto fail = [&done, &folder, &dst] (std::string why, bool sourceDamaged = false) {
        done.why = sourceDamaged ? std::move (why) : folder.explain (dst, std::move (why));
        done.sourceDamaged = sourceDamaged;
        return done;
    };
    // A library file that no longer holds the result is the cause of whatever failed with
    // it: a copy cut short, a conversion that read less than the result.
    const auto damage = [&] { return expected != nullptr ? libraryFileDamage (in, src, *expected) : std::string(); };
    const auto blame = [&] (std::string cause) {
        auto found = damage();
        return found.empty() ? fail (std::move (cause)) : fail (std::move (found), true);
    };
    // A 24-bit WAV export is a byte copy only of a library file that is already the plain
    // file it promises; any other (re-encoded, in another container, with chunks added)
    // is converted like the other formats.
    if (format == 0 && bits == 24 && plainWav24 (in, expected))
    {
        // The copy must still be that plain file, and hold the very samples the save wrote.
        const auto holdsResult = [&] (const std::string& staged) {
            const int copy = ::open (staged.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            const bool plain = copy >= 0 && plainWav24 (copy, expected);
            if (copy >= 0)
                ::close (copy);
            if (! plain)
                return quotedName (dst) + ": the copy is not a plain 24-bit WAV file";
            const auto print = expected != nullptr ? readAudioPrint (staged) : std::nullopt;
            return expected == nullptr || (print && holdsResultAudio (*print, *expected))
                ? std::string()
                : quotedName (dst) + ": the copy does not hold the result's audio";
        };
        std::string why;
        done.ok = copyOpenFileStaged (in, src, at, &why, holdsResult);
        return done.ok ? done : blame (why);
    }
    // The converter writes its own staged file and moves it to the name it is given: here
    // a private name beside dst, so that nothing reaches dst before it is checked.
    std::string stagedPath;
    StagedFile staged;
    const int made = StagingJournal::createNotedFile (stagedPrefixFor (at), stagedPath, stagedCreationMode (at));
    if (made < 0)
        return fail (besideFailureText (dst, errno));
    staged.noted = stagedPath;
    staged.track (stagedPath);
    // The converter gives its file what the file it replaces is, this one: given here
    // what the user's file is, it reaches dst with the export.
    const int lost = keepAttributesOf (made, at);
    ::close (made);
    if (lost != 0)
        return fail (quotedName (dst) + ": " + fileErrorText (lost));
    const int rc = vantelo_convert_file (openFilePath (in).c_str(), stagedPath.c_str(), format, bits, nullptr, nullptr);
    if (rc != 0)
        return blame (convertFailureText (rc, src, dst));
    // The converted file took the staged name as a new file: the journal is told which.
    StagingJournal::noteMade (stagedPath);
    if (auto found = damage(); ! found.empty())
        return fail (std::move (found), true);
    if (expected != nullptr)
        if (const auto mismatch = audioShapeMismatch (stagedPath, *expected); ! mismatch.empty())
            return fail (quotedName (dst) + ": the exported file is not the result's audio: " + mismatch);
    errno = 0;
    if (! folder.stillThere())
        return fail (quotedName (dst) + ": its folder is no longer there");
    if (! staged.publish (at))
        return fail (besideFailureText (dst, errno));
    done.ok = true;
    return done;
}

std::string fileErrorText (int error)
{
    // A file too large for the process's own limit (ulimit -f) is told with the limit: the
    // disk and the file system would have taken it.
    rlimit limit {};
    if (error == EFBIG && ::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return std::string (std::strerror (error)) + ": it would pass the file-size limit of "
            + (limit.rlim_cur >= (1u << 20) ? std::to_string (limit.rlim_cur >> 20) + " MB"
                                            : std::to_string (limit.rlim_cur >> 10) + " KB")
            + " set for this program (ulimit -f)";
    return error == 0 ? std::string ("the file could not be written") : std::string (std::strerror (error));
}

std::string engineWriteFailureText (int rc)
{
    // Read on the thread of the failed call: both reasons are kept per thread.
    const bool told = rc == VANTELO_ERROR_INTERNAL || rc == VANTELO_SAVE_REFUSED || rc == VANTELO_CONVERT_REFUSED;
    if (told && *vantelo_last_failure() != '\0')
        return vantelo_last_failure();
    return fileErrorText (vantelo_last_file_error());
}

int abandonStagedCopies()
{
    std::lock_guard<std::mutex> lock (stagedMutex);
    int ended = 0;
    for (auto* staged : stagedCopies)
        if (! staged->abandoned && ! staged->keep)
        {
            staged->abandoned = true;
            ::unlink (staged->path.c_str());
            ++ended;
        }
    return ended;
}

void abandonFileWork()
{
    vantelo_abandon_file_writes();
    abandonStagedCopies();
}
} // namespace vantelo
