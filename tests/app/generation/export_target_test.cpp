// Export targets that would destroy a file the program holds are refused, the plain
// copy of a 24-bit WAV export reaches its target whole or not at all, and an export of a
// result's library file takes the user's name only once it holds the result's audio.

#include "generation/export_target.h"
#include "generation/output_folder.h"
#include "generation/result_files.h"
#include "model/quoted_name.h"
#include "store/app_settings.h"
#include "store/preset_manager.h"
#include "store/own_files.h"
#include "support/other_user.h"
#include "support/scoped_settings.h"
#include "support/small_disk.h"
#include "support/sound_files.h"
#include "support/tool_output.h"
#include "vantelo/audio_decoder.h"
#include "vantelo/staged_file.h"
#include "vantelo_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <csignal>

#include <atomic>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using namespace vantelo;

namespace
{
/** A flush (fsync, fdatasync) of a file or folder, or a rename of a file to a name, in the
    order the program asked for them: what reaches the disk before what. */
struct DiskStep
{
    bool flush = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string to; // a rename's new name
};
std::atomic<bool> watchingDiskSteps { false };
std::mutex diskStepsMutex;
std::vector<DiskStep> diskSteps;

/** What a test does at a moment of a write (stagedMoment below), once. */
std::mutex momentMutex;
int momentAwaited = 0;
std::function<void()> momentAction;

/** A moment of a write between the judgement of its path and its rename: 1 a staged file
    (".NAME.vantelo-XXXXXX") is about to be made, 2 one is flushed to the disk. */
void stagedMoment (int moment)
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock (momentMutex);
        if (moment != momentAwaited || ! momentAction)
            return;
        action = std::exchange (momentAction, {});
    }
    action();
}

bool isStagedName (const char* path)
{
    return path != nullptr && std::strstr (path, ".vantelo-") != nullptr;
}

bool isStagedFile (int fd)
{
    char name[4096];
    const ssize_t n = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), name, sizeof name - 1);
    return n > 0 && (name[n] = '\0', isStagedName (name));
}

void noteFlush (int fd)
{
    if (isStagedFile (fd))
        stagedMoment (2);
    struct stat st
    {};
    if (watchingDiskSteps.load() && ::fstat (fd, &st) == 0)
    {
        std::lock_guard<std::mutex> lock (diskStepsMutex);
        diskSteps.push_back ({ true, st.st_dev, st.st_ino, {} });
    }
}

/** The path a rename's new name is at, however the program reached its folder (by a path,
    by a folder it holds open, or by the process's link to that folder). */
std::string renamedTo (int folder, const char* to)
{
    const fs::path given (to);
    fs::path parent = given.parent_path();
    if (! given.is_absolute() && folder != AT_FDCWD)
        parent = fs::path ("/proc/self/fd") / std::to_string (folder) / parent;
    std::error_code ec;
    const fs::path real = fs::canonical (parent.empty() ? fs::path (".") : parent, ec);
    return ec ? std::string (to) : (real / given.filename()).string();
}

void noteRename (int folder, const char* from, int toFolder, const char* to)
{
    struct stat st
    {};
    if (watchingDiskSteps.load() && ::fstatat (folder, from, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        std::lock_guard<std::mutex> lock (diskStepsMutex);
        diskSteps.push_back ({ false, st.st_dev, st.st_ino, renamedTo (toFolder, to) });
    }
}
} // namespace

// The program's flushes and renames pass through these on their way to the kernel, so the
// order in which an export makes its file durable can be read back. They only note while
// a test watches.
extern "C" int fsync (int fd)
{
    noteFlush (fd);
    return int (::syscall (SYS_fsync, fd));
}

extern "C" int fdatasync (int fd)
{
    noteFlush (fd);
    return int (::syscall (SYS_fdatasync, fd));
}

/** An open of path in folder with its flags and the rest of its arguments (the mode, where
    a file may be made), noting the moment a staged file is about to be made. */
static int openNotingStaged (int folder, const char* path, int flags, va_list rest)
{
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (rest, mode_t) : 0;
    if ((flags & O_CREAT) != 0 && isStagedName (path))
        stagedMoment (1);
    return int (::syscall (SYS_openat, folder, path, flags, mode));
}

// A staged file's making passes through these, so that a test can act just before it.
extern "C" int open (const char* path, int flags, ...)
{
    va_list rest;
    va_start (rest, flags);
    const int fd = openNotingStaged (AT_FDCWD, path, flags, rest);
    va_end (rest);
    return fd;
}

extern "C" int openat (int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start (rest, flags);
    const int fd = openNotingStaged (folder, path, flags, rest);
    va_end (rest);
    return fd;
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    noteRename (AT_FDCWD, from, AT_FDCWD, to);
    return int (::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int renameat (int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    noteRename (fromFolder, from, toFolder, to);
    return int (::syscall (SYS_renameat2, fromFolder, from, toFolder, to, 0));
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
    noteRename (fromFolder, from, toFolder, to);
    return int (::syscall (SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

namespace
{
class ExportTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vantelo-export-target-" + std::to_string (getpid()));
        fs::remove_all (dir);
        fs::create_directories (dir / "sub");
    }
    void TearDown() override
    {
        fs::permissions (dir / "sub", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all (dir);
    }
    std::string file (const std::string& name, const std::string& text)
    {
        std::ofstream (dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    static std::string read (const fs::path& p) { return readText (p); }

public:
    static std::string readText (const fs::path& p)
    {
        std::ifstream in (p, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

protected:
    size_t entries (const fs::path& folder) const
    {
        return size_t (std::distance (fs::directory_iterator (folder), fs::directory_iterator {}));
    }
    /** Hands folder, and all it holds, to the user other_user::seenByAnotherUser runs as,
        who may then also reach it through the test's folder and read the result file at
        resultPath, as a user exports a result into a folder of that user's own. */
    void handOverBesideResult (const fs::path& folder, const std::string& resultPath)
    {
        other_user::handOver (folder);
        fs::permissions (dir, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        fs::permissions (resultPath, fs::perms::others_read, fs::perm_options::add);
    }
    /** An empty folder "mine" of that other user's, handed over beside the result file. */
    fs::path anotherUsersFolder (const std::string& resultPath)
    {
        const auto mine = dir / "mine";
        fs::create_directories (mine);
        handOverBesideResult (mine, resultPath);
        return mine;
    }
    fs::path dir;
};

/** Every format and depth an export offers, with the file name extension it is given. */
struct ExportChoice
{
    int format, bits;
    const char* ext;
};
const ExportChoice everyExport[] = { { 0, 24, "wav" }, { 0, 16, "wav" },  { 1, 16, "flac" }, { 1, 24, "flac" },
                                     { 2, 16, "ogg" }, { 3, 16, "aiff" }, { 3, 24, "aiff" } };

/** A result's library file as the program writes it: an engine loads a short sound and
    saves it at path, and the expectation of its audio is recorded. The engine keeps the
    sound in memory, for exports written from there. */
struct SavedResult
{
    std::unique_ptr<VanteloEngine, void (*) (VanteloEngine*)> engine { vantelo_engine_create(), vantelo_engine_destroy };
    ResultFiles files;
    std::string path;
    ResultFile expected;

    explicit SavedResult (std::string at) : path (std::move (at))
    {
        const std::string input = soundfiles::sox (
            "library-source", "wav", { "-r", "48000", "-c", "2", "-b", "24" }, { "synth", "1.5", "pluck", "220", "sine", "330" });
        if (input.empty() || vantelo_load_audio (engine.get(), input.c_str()) != 0
            || vantelo_save_audio (engine.get(), path.c_str()) != 0)
            return;
        files.expect (path, 72000, 2, 48000);
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        files.written (path, fd);
        ::close (fd);
        expected = *files.find (path);
    }

    /** Exports the library file to dst, as the export thread does. */
    LibraryExport exportTo (const std::string& dst, int format, int bits) const
    {
        const int in = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        auto done = exportLibraryFile (in, path, &expected, dst, format, bits);
        ::close (in);
        return done;
    }
};

/** The largest difference between the samples of two audio files of the same shape, in
    steps of 24 bits; -1 when their shapes differ. */
double largestStepApart (const std::string& a, const std::string& b)
{
    const auto x = AudioDecoder::open (a), y = AudioDecoder::open (b);
    if (x == nullptr || y == nullptr || x->channels() != y->channels())
        return -1;
    std::vector<float> p (4096 * size_t (x->channels())), q (p.size());
    double largest = 0;
    for (;;)
    {
        const int64_t n = x->read (p.data(), 4096);
        if (y->read (q.data(), 4096) != n)
            return -1;
        for (size_t i = 0; i < size_t (n * x->channels()); ++i)
            largest = std::max (largest, std::abs (double (p[i]) - double (q[i])) * 8388608.0);
        if (n < 4096)
            return largest;
    }
}

mode_t modeOf (const std::string& path)
{
    struct stat st
    {};
    return ::stat (path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t (-1);
}

/** What a WAV file's header says: its chunks in order, the format tag and bits of its
    format chunk, and the bytes from the start of its samples to the file's end. */
struct WavForm
{
    std::vector<std::string> chunks;
    int tag = 0, bits = 0;
    int64_t dataSize = -1, afterDataStart = -1;
};

WavForm wavFormOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char> (in), {} };
    WavForm form;
    const auto u32 = [&] (size_t at) {
        return uint32_t (uint8_t (bytes[at])) | uint32_t (uint8_t (bytes[at + 1])) << 8 | uint32_t (uint8_t (bytes[at + 2])) << 16
            | uint32_t (uint8_t (bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return form;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr (at, 4);
        const uint32_t size = u32 (at + 4);
        form.chunks.push_back (id);
        if (id == "fmt ")
        {
            form.tag = int (uint8_t (bytes[at + 8])) | int (uint8_t (bytes[at + 9])) << 8;
            form.bits = int (uint8_t (bytes[at + 22])) | int (uint8_t (bytes[at + 23])) << 8;
        }
        if (id == "data")
        {
            form.dataSize = size;
            form.afterDataStart = int64_t (bytes.size() - at - 8);
        }
        at += 8 + size + (size & 1);
    }
    return form;
}
} // namespace

TEST_F (ExportTargetTest, SameFileByInodeOrByPathWhenNotYetWritten)
{
    const auto a = file ("a.wav", "A");
    const auto b = file ("b.wav", "B");
    fs::create_hard_link (a, dir / "hard.wav");
    fs::create_symlink (a, dir / "link.wav");
    const std::string pending = (dir / "saving.wav").string(); // not on disk yet

    const struct
    {
        std::string x, y;
        bool same;
    } cases[] = {
        { a, a, true },
        { a, (dir / "sub" / ".." / "a.wav").string(), true },
        { a, (dir / "hard.wav").string(), true },
        { a, (dir / "link.wav").string(), true },
        { a, b, false },
        { pending, (dir / "." / "saving.wav").string(), true },
        { pending, a, false },
        { "", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sameFile (c.x, c.y), c.same) << c.x << " vs " << c.y;
}

TEST_F (ExportTargetTest, TargetIsRefusedWhenItIsTheSourceOrAHeldFile)
{
    const auto src = file ("result.wav", "R");
    const auto other = file ("other.wav", "O");
    const std::string saving = (dir / "saving.wav").string();
    const std::string running = (dir / "export.flac").string();
    const std::vector<std::string> held { other, saving, running };

    EXPECT_FALSE (exportTargetAllowed (src, src, held));
    EXPECT_FALSE (exportTargetAllowed (src, other, held));
    EXPECT_FALSE (exportTargetAllowed (src, saving, held));
    EXPECT_FALSE (exportTargetAllowed (src, running, held));
    EXPECT_TRUE (exportTargetAllowed (src, (dir / "mine.wav").string(), held));
    EXPECT_TRUE (exportTargetAllowed (src, file ("existing.wav", "E"), held)); // a user's own file
}

TEST_F (ExportTargetTest, CopyReplacesTheTargetWholeAndLeavesNoStagedFile)
{
    std::string big (1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char (i * 7919 % 251);
    const auto src = file ("result.wav", big);
    const auto dst = file ("sub/target.wav", "old contents");
    chmod (dst.c_str(), 0640);

    ASSERT_TRUE (copyFileStaged (src, dst));
    EXPECT_EQ (read (dst), big);
    EXPECT_EQ (entries (dir / "sub"), 1u);
    struct stat info
    {};
    ASSERT_EQ (stat (dst.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u); // the user's file keeps its permissions

    // A new target next to it.
    const auto fresh = (dir / "sub" / "fresh.wav").string();
    ASSERT_TRUE (copyFileStaged (src, fresh));
    EXPECT_EQ (read (fresh), big);
    EXPECT_EQ (entries (dir / "sub"), 2u);
}

TEST_F (ExportTargetTest, FailedCopyLeavesTheTargetUntouchedAndSaysWhy)
{
    const auto src = file ("result.wav", std::string (2 << 20, 'a'));
    const auto dst = file ("sub/target.wav", "old contents");
    fs::create_directories (dir / "folder.wav");
    ::mkfifo ((dir / "pipe.wav").c_str(), 0600);
    SmallDisk readOnly (dir / "ro", "size=4m", MS_RDONLY);
    SmallDisk full (dir / "full", "size=1m", 0);

    const struct
    {
        std::string from, to, why;
        bool needsMount = false;
    } cases[] = {
        { (dir / "missing.wav").string(), dst, (dir / "missing.wav").string() + ": No such file or directory" },
        { src, (dir / "folder.wav").string(), (dir / "folder.wav").string() + ": it is a folder" },
        // A folder named as the target, there or not: nothing hidden is made inside it.
        { src, (dir / "folder.wav").string() + "/", (dir / "folder.wav").string() + "/: it names a folder, not a file" },
        { src, (dir / "folder.wav" / ".").string(), (dir / "folder.wav" / ".").string() + ": it names a folder, not a file" },
        { src, (dir / "new").string() + "/", (dir / "new").string() + "/: it names a folder, not a file" },
        { src, (dir / "pipe.wav").string(), (dir / "pipe.wav").string() + ": it is not a regular file" },
        { src, (dir / "gone" / "x.wav").string(), (dir / "gone" / "x.wav").string() + ": No such file or directory" },
        { src, (dir / "ro" / "x.wav").string(), (dir / "ro" / "x.wav").string() + ": Read-only file system", true },
        { src, (dir / "full" / "x.wav").string(), (dir / "full" / "x.wav").string() + ": No space left on device", true },
    };
    for (const auto& c : cases)
    {
        if (c.needsMount && ! (readOnly.mounted && full.mounted))
            continue;
        std::string why;
        EXPECT_FALSE (copyFileStaged (c.from, c.to, &why)) << c.to;
        EXPECT_EQ (loggedText (why), c.why);
        if (fs::is_directory (fs::path (c.to).parent_path()))
        {
            for (const auto& e : fs::directory_iterator (fs::path (c.to).parent_path()))
                EXPECT_FALSE (e.path().filename().string().starts_with (".")) << e.path();
        }
    }
    EXPECT_EQ (read (dst), "old contents");
    EXPECT_TRUE (fs::is_directory (dir / "folder.wav"));

    // A folder its owner may not write into, as its owner: the superuser writes anywhere,
    // so the copy is made by another user, who owns the folder then.
    fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::remove);
    other_user::handOver (dir);
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   std::string why;
                   if (::access (src.c_str(), R_OK) != 0)
                       return std::string ("the source cannot be read");
                   return copyFileStaged (src, dst, &why) ? std::string ("copied") : loggedText (why);
               }),
               dst + ": the folder's permissions do not let you write in it");
    fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ (read (dst), "old contents");
    EXPECT_EQ (entries (dir / "sub"), 1u);
}

// Under a file-size limit of the process's own (ulimit -f), every export that passes it
// says so with the limit, not only "File too large", and leaves no file.
TEST_F (ExportTargetTest, AnExportPastTheFileSizeLimitNamesTheLimit)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const std::string dst = (dir / "sub" / "x.wav").string();
    const auto told = [&] (const std::function<bool (std::string&)>& write) {
        int fds[2];
        if (::pipe (fds) != 0)
            return std::string ("no pipe");
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close (fds[0]);
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { 64 * 1024, 64 * 1024 };
            ::setrlimit (RLIMIT_FSIZE, &limit);
            std::string why;
            const std::string said = write (why) ? std::string ("written") : loggedText (why);
            const ssize_t n = ::write (fds[1], said.data(), said.size());
            ::_exit (n == ssize_t (said.size()) ? 0 : 1);
        }
        ::close (fds[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read (fds[0], buffer, sizeof buffer)) > 0;)
            said.append (buffer, size_t (n));
        ::close (fds[0]);
        ::waitpid (child, nullptr, 0);
        return said;
    };
    const std::string limit = "File too large: it would pass the file-size limit of 64 KB set for this program (ulimit -f)";
    EXPECT_EQ (told ([&] (std::string& why) { return copyFileStaged (result.path, dst, &why); }), dst + ": " + limit);
    EXPECT_EQ (told ([&] (std::string& why) { return writeEngineOutput (result.engine.get(), dst, 1, 16, &why); }),
               dst + ": " + limit);
    EXPECT_EQ (entries (dir / "sub"), 0u);
}

// A file the user may write, in a folder the user may not write into: every export (a
// copy, a conversion, from the library or from memory) says that the folder's permissions
// withhold writing in it (not that it is read-only, nor that the file's permission was
// denied), and leaves the file as it was.
TEST_F (ExportTargetTest, AWritableFileInAReadOnlyFolderIsRefusedForTheFolder)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const ExportChoice some[] = { { 0, 24, "wav" }, { 1, 24, "flac" } };
    for (const auto& f : some)
        file ("sub/x." + std::string (f.ext), "the user's own audio");
    fs::permissions (dir, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    fs::permissions (result.path, fs::perms::others_read, fs::perm_options::add);
    other_user::handOver (dir / "sub");
    fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::remove);
    std::string expected;
    for (const auto& f : some)
        for (const char* from : { "library", "memory" })
            expected += std::string (from) + " " + quotedName ((dir / "sub" / ("x." + std::string (f.ext))).string())
                + ": the folder's permissions do not let you write in it; the user's own audio\n";
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   std::string told;
                   for (const auto& f : some)
                   {
                       const std::string dst = (dir / "sub" / ("x." + std::string (f.ext))).string();
                       const auto done = result.exportTo (dst, f.format, f.bits);
                       told += "library " + (done.ok ? "exported" : done.why) + "; " + read (dst) + "\n";
                       std::string why;
                       const bool ok = writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why);
                       told += "memory " + (ok ? "exported" : why) + "; " + read (dst) + "\n";
                   }
                   return told;
               }),
               expected);
}

TEST_F (ExportTargetTest, NamesAtTheFileSystemsLimitAreCopiedTo)
{
    const auto src = file ("result.wav", "audio");
    // The longest names the file system takes, in single bytes and in two-byte characters
    // (the temporary name beside must not cut one in half, nor grow past the limit).
    std::string twoByte;
    for (int i = 0; i < 125; ++i)
        twoByte += "\xc3\xbc"; // u with diaeresis
    for (const auto& name :
         { std::string (251, 'n') + ".wav", twoByte + "x.wav", std::string (243, 'm') + ".wav", std::string ("a.wav") })
    {
        ASSERT_LE (name.size(), 255u);
        const auto dst = (dir / "sub" / name).string();
        EXPECT_TRUE (copyFileStaged (src, dst)) << name.size();
        EXPECT_EQ (read (dst), "audio") << name.size();
        fs::remove (dst);
    }
    // The temporary name keeps a short name whole (the start-up clean-up knows results by it).
    EXPECT_EQ (stagedPrefixFor ("/music/vantelo_1_0.wav"), "/music/.vantelo_1_0.wav.vantelo-");
    EXPECT_EQ (stagedPrefixFor (std::string (255, 'n')).size(), 255u - 6);
    EXPECT_EQ (stagedPrefixFor (twoByte + "x.wav"), "." + twoByte.substr (0, 238) + ".vantelo-");
}

// The library file is opened and found whole, then changed before the export reads it, as
// when another program cuts or rewrites it while a conversion runs: nothing reaches the
// user's name, the user's file stays byte for byte, nothing is left beside it, and the
// cause names the library file. Every format and depth, over a user's file and to a new name.
TEST_F (ExportTargetTest, ALibraryFileChangedWhileExportedNeverReachesTheUsersName)
{
    const std::string made = soundfiles::sox (
        "library-result", "wav", { "-r", "48000", "-c", "2", "-b", "24" }, { "synth", "2", "pluck", "220", "sine", "330" });
    ASSERT_FALSE (made.empty());
    const auto library = dir / "library";
    fs::create_directories (library);
    const std::string src = (library / "vantelo_1_0.wav").string();
    const auto fresh = [&] (ResultFiles& files) {
        fs::copy_file (made, src, fs::copy_options::overwrite_existing);
        files.expect (src, 96000, 2, 48000);
        const int fd = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
        files.written (src, fd);
        ::close (fd);
        return *files.find (src);
    };
    const int64_t wholeSize = int64_t (fs::file_size (made));
    const std::string userFile = "the user's own audio";

    const struct
    {
        int format, bits;
        const char* ext;
    } formats[] = { { 0, 24, "wav" },  { 0, 16, "wav" }, { 0, 32, "wav" },  { 1, 16, "flac" },
                    { 1, 24, "flac" }, { 2, 16, "ogg" }, { 3, 16, "aiff" }, { 3, 24, "aiff" } };
    const struct
    {
        const char* name;
        std::function<void()> damage; // none: the export succeeds
        std::string cause; // what the failure says after the library file's name
    } damages[] = {
        { "whole", {}, "" },
        { "cut",
          [&] { fs::resize_file (src, 300000); },
          " was cut short (300000 of its " + std::to_string (wholeSize) + " bytes are left)" },
        { "rewritten",
          [&] {
              const int fd = ::open (src.c_str(), O_WRONLY | O_CLOEXEC);
              const std::string zeros (200000, '\0');
              ASSERT_EQ (::pwrite (fd, zeros.data(), zeros.size(), 100000), ssize_t (zeros.size()));
              ::close (fd);
          },
          " was changed after it was saved (it holds other audio of the same length)" },
    };
    for (const auto& f : formats)
        for (const auto& d : damages)
            for (const bool existing : { true, false })
            {
                const std::string label = std::string (f.ext) + std::to_string (f.bits) + " " + d.name
                    + (existing ? " over" : " new");
                fs::remove_all (dir / "sub");
                fs::create_directories (dir / "sub");
                const std::string dst = (dir / "sub" / (std::string ("x.") + f.ext)).string();
                if (existing)
                    file ("sub/x." + std::string (f.ext), userFile);
                ResultFiles files;
                const ResultFile expected = fresh (files);
                ASSERT_TRUE (expected.samples) << label;
                const int in = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE (in, 0);
                if (d.damage)
                    d.damage();
                const LibraryExport done = exportLibraryFile (in, src, &expected, dst, f.format, f.bits);
                ::close (in);
                EXPECT_EQ (entries (dir / "sub"), existing || ! d.damage ? 1u : 0u) << label;
                if (! d.damage)
                {
                    EXPECT_TRUE (done.ok) << label << ": " << done.why;
                    const auto print = readAudioPrint (dst);
                    ASSERT_TRUE (print) << label;
                    EXPECT_EQ (print->frames, 96000) << label;
                    EXPECT_EQ (print->channels, 2) << label;
                    if (f.format == 0 && f.bits == 24)
                    {
                        EXPECT_TRUE (read (dst) == read (made)) << label;
                    }
                    continue;
                }
                EXPECT_FALSE (done.ok) << label;
                EXPECT_TRUE (done.sourceDamaged) << label;
                EXPECT_EQ (loggedText (done.why), "the result's file " + src + d.cause) << label;
                if (existing)
                {
                    EXPECT_TRUE (read (dst) == userFile) << label;
                }
            }
}

// A library file is judged by its samples: one touched, or a byte-identical copy put in
// its place (as restores and safe-saves do), still is the result; other audio is named.
TEST_F (ExportTargetTest, ALibraryFileIsJudgedByItsAudioNotItsInodeOrTime)
{
    const std::string made = soundfiles::sox (
        "library-judged", "wav", { "-r", "48000", "-c", "2", "-b", "24" }, { "synth", "1", "pluck", "220", "sine", "330" });
    const std::string other = soundfiles::sox (
        "library-other", "wav", { "-r", "22050", "-c", "1", "-b", "24" }, { "synth", "0.5", "sine", "440" });
    const std::string sameLength = soundfiles::sox (
        "library-same-length", "wav", { "-r", "48000", "-c", "2", "-b", "24" }, { "synth", "1", "sine", "523" });
    ASSERT_FALSE (made.empty() || other.empty() || sameLength.empty());
    const std::string src = (dir / "vantelo_1_0.wav").string();
    const auto putBack = [&] (const std::string& from) {
        fs::copy_file (from, src + ".tmp");
        fs::rename (src + ".tmp", src);
    };
    const struct
    {
        const char* name;
        std::function<void()> change;
        std::string cause; // empty: still the result
    } cases[] = {
        { "untouched", [] {}, "" },
        { "touched", [&] { fs::last_write_time (src, fs::file_time_type::clock::now() + std::chrono::hours (1)); }, "" },
        { "copy put back", [&] { putBack (src); }, "" },
        { "other audio",
          [&] { putBack (other); },
          " was replaced by another file (it holds 0:00 of mono 22050 Hz audio, the result 0:01 of stereo 48000 Hz audio)" },
        { "same length, other samples",
          [&] { putBack (sameLength); },
          " was replaced by another file (it holds other audio of the same length)" },
        { "removed", [&] { fs::remove (src); }, " was removed" },
    };
    for (const auto& c : cases)
    {
        fs::copy_file (made, src, fs::copy_options::overwrite_existing);
        ResultFiles files;
        files.expect (src, 48000, 2, 48000);
        const int fd = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
        files.written (src, fd);
        ::close (fd);
        c.change();
        for (const auto check : { LibraryCheck::header, LibraryCheck::samples })
        {
            const auto found = openLibraryFile (src, *files.find (src), check);
            if (found.fd >= 0)
                ::close (found.fd);
            // A header alone cannot tell other samples of the same length.
            const bool seen = ! c.cause.empty()
                && ! (check == LibraryCheck::header && c.cause.find ("same length") != std::string::npos);
            EXPECT_EQ (found.fd < 0, seen) << c.name;
            EXPECT_EQ (loggedText (found.damage), seen ? "the result's file " + src + c.cause : "") << c.name;
            EXPECT_EQ (found.gone, seen) << c.name;
        }
    }
    // A file its owner may not read, looked at by its owner: the superuser reads anything,
    // so another user looks, who owns the file then.
    fs::copy_file (made, src, fs::copy_options::overwrite_existing);
    fs::permissions (src, fs::perms::none);
    other_user::handOver (dir);
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   if (::access (dir.c_str(), X_OK) != 0)
                       return std::string ("the folder cannot be reached");
                   const auto found = openLibraryFile (src, ResultFile {});
                   return loggedText (found.damage) + (found.gone ? ", gone" : ", it may read again");
               }),
               "the result's file " + src + ": Permission denied, it may read again");
    fs::permissions (src, fs::perms::owner_read | fs::perms::owner_write);
}

// An export gives the file it replaces the same permissions and owner, and a new file the
// permissions any new file of the user gets (0666 less the umask), whatever the format and
// depth, whether written from the library file or from memory. A read-only file stays
// read-only, a private one private.
TEST_F (ExportTargetTest, AnExportKeepsTheReplacedFilesPermissionsAndANewFileFollowsTheUmask)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    VanteloEngine* engine = result.engine.get();

    for (const mode_t mask : { mode_t (022), mode_t (077) })
    {
        ScopedUmask umask (mask);
        for (const auto& f : everyExport)
            for (const bool fromMemory : { false, true })
                for (const int before : { -1, 0600, 0444, 0640, 0664 }) // -1: a new name
                {
                    char modes[32];
                    std::snprintf (modes, sizeof modes, " umask %03o over %03o", unsigned (mask), unsigned (before));
                    const std::string label = std::string (f.ext) + std::to_string (f.bits)
                        + (fromMemory ? " memory" : " library") + modes;
                    const std::string dst = (dir / "sub" / (std::string ("x.") + f.ext)).string();
                    fs::remove_all (dir / "sub");
                    fs::create_directories (dir / "sub");
                    if (before >= 0)
                    {
                        file ("sub/x." + std::string (f.ext), "the user's own audio");
                        ASSERT_EQ (::chmod (dst.c_str(), mode_t (before)), 0);
                    }
                    bool ok = false;
                    std::string why;
                    if (fromMemory)
                        ok = writeEngineOutput (engine, dst, f.format, f.bits, &why);
                    else
                    {
                        const auto done = result.exportTo (dst, f.format, f.bits);
                        ok = done.ok;
                        why = done.why;
                    }
                    ASSERT_TRUE (ok) << label << ": " << why;
                    EXPECT_NE (read (dst), "the user's own audio") << label;
                    EXPECT_EQ (modeOf (dst), before >= 0 ? mode_t (before) : (0666 & ~mask)) << label;
                    EXPECT_EQ (entries (dir / "sub"), 1u) << label;
                }
        // The program's own library file follows the umask as well.
        const std::string saved = (dir / "sub" / "vantelo_2_0.wav").string();
        int error = 0;
        ASSERT_TRUE (saveEngineOutputVia (
            engine,
            saved,
            [&] (const std::string& staged, const std::string& to) { return std::rename (staged.c_str(), to.c_str()) == 0; },
            {},
            error));
        EXPECT_EQ (modeOf (saved), 0666 & ~mask) << "library file, umask " << mask;
        fs::remove (saved);
    }

    // A file of another user keeps its owner and group when the program runs as the
    // superuser, who may give them.
    if (geteuid() == 0)
        for (const auto& f : everyExport)
        {
            const std::string dst = file ("sub/owned." + std::string (f.ext), "another user's audio");
            ASSERT_EQ (::chown (dst.c_str(), 65534, 65534), 0);
            ASSERT_EQ (::chmod (dst.c_str(), 0640), 0);
            const auto done = result.exportTo (dst, f.format, f.bits);
            ASSERT_TRUE (done.ok) << f.ext << f.bits << ": " << done.why;
            struct stat st
            {};
            ASSERT_EQ (::stat (dst.c_str(), &st), 0);
            EXPECT_EQ (st.st_uid, 65534u) << f.ext << f.bits;
            EXPECT_EQ (st.st_gid, 65534u) << f.ext << f.bits;
            EXPECT_EQ (st.st_mode & 07777, 0640u) << f.ext << f.bits;
            fs::remove (dst);
        }

    // As a user other than the superuser, in a folder of that user's: the user's read-only
    // and private files stay so, a new file follows the user's umask.
    const auto mine = anotherUsersFolder (result.path);
    const std::string seen = other_user::seenByAnotherUser ([&] {
        // Its own descriptors stay reachable through /proc/self/fd after the change of user.
        ::prctl (PR_SET_DUMPABLE, 1);
        ::umask (077);
        std::string wrong;
        for (const auto& f : everyExport)
            for (const int before : { -1, 0444, 0600 })
            {
                const std::string dst = (mine / (std::string ("y.") + f.ext)).string();
                ::unlink (dst.c_str());
                if (before >= 0)
                {
                    std::ofstream (dst) << "the user's own audio";
                    ::chmod (dst.c_str(), mode_t (before));
                }
                const auto done = result.exportTo (dst, f.format, f.bits);
                char line[128];
                std::snprintf (
                    line, sizeof line, "%s%d over %03o: mode %03o ", f.ext, f.bits, unsigned (before), unsigned (modeOf (dst)));
                if (! done.ok || modeOf (dst) != (before >= 0 ? mode_t (before) : mode_t (0600)))
                    wrong += line + done.why + "\n";
            }
        return wrong;
    });
    EXPECT_EQ (seen, "");
}

// An export gives the file it replaces all that it is beyond its bytes: its access list
// (the named users it denies or allows, and its mask never taken as the group's bits) and
// the user's extended attributes, whatever the format and depth, from the library file or
// from memory. Set-ID bits are never left on the exported audio.
TEST_F (ExportTargetTest, AnExportCarriesTheReplacedFilesAccessListAndAttributesButNoSetIdBits)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const struct
    {
        const char* name;
        mode_t mode;
        std::vector<std::string> acl; // setfacl's arguments, before the file
        bool attribute; // a user.* attribute is set
        mode_t after;
        bool folderDefault = false; // the folder gained a default list after the file was made
    } cases[] = {
        { "a named user denied", 0644, { "-m", "u:daemon:---" }, false, 0644 },
        { "a named user allowed past the owning group", 0660, { "-m", "u:daemon:rw-,g::r--,m::rw-" }, false, 0660 },
        { "a named group and a user attribute", 0640, { "-m", "g:daemon:r--" }, true, 0640 },
        { "set-user-ID", 04755, {}, false, 0755 },
        { "set-group-ID with an attribute", 02664, {}, true, 0664 },
        { "no list, in a folder whose default list names a group", 0600, {}, false, 0600, true },
    };
    for (const auto& c : cases)
        for (const auto& f : everyExport)
            for (const bool fromMemory : { false, true })
            {
                const std::string label = std::string (c.name) + ", " + f.ext + std::to_string (f.bits)
                    + (fromMemory ? " from memory" : " from the library");
                fs::remove_all (dir / "sub");
                fs::create_directories (dir / "sub");
                const std::string dst = file ("sub/x." + std::string (f.ext), "the user's own audio");
                ASSERT_EQ (::chmod (dst.c_str(), c.mode), 0);
                if (! c.acl.empty())
                {
                    std::vector<std::string> argv { "setfacl" };
                    argv.insert (argv.end(), c.acl.begin(), c.acl.end());
                    argv.push_back (dst);
                    ASSERT_TRUE (soundfiles::run (argv)) << label;
                }
                if (c.attribute)
                {
                    ASSERT_TRUE (soundfiles::run ({ "setfattr", "-n", "user.origin", "-v", "field recording", dst })) << label;
                }
                if (c.folderDefault)
                {
                    ASSERT_TRUE (soundfiles::run ({ "setfacl", "-d", "-m", "g:daemon:rw-", (dir / "sub").string() })) << label;
                }
                const std::string list = tool_output::accessListOf (dst), attributes = tool_output::userAttributesOf (dst);

                std::string why;
                const bool ok = fromMemory ? writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why) : [&] {
                    const auto done = result.exportTo (dst, f.format, f.bits);
                    why = done.why;
                    return done.ok;
                }();
                ASSERT_TRUE (ok) << label << ": " << why;
                EXPECT_NE (read (dst), "the user's own audio") << label;
                EXPECT_EQ (modeOf (dst), c.after) << label;
                EXPECT_EQ (tool_output::accessListOf (dst), list) << label;
                EXPECT_EQ (tool_output::userAttributesOf (dst), attributes) << label;
                EXPECT_EQ (entries (dir / "sub"), 1u) << label;
            }
}

// A file of the user's is replaced, and keeps what it is, whatever it carries: a read-only
// file with a user attribute (as a browser puts on every download) or an access list acts
// as the same file without one, in every format and depth, from the library file or from
// memory, and through the plain copy. A file whose bits withhold reading even from its
// owner, whose attributes cannot be read, is refused alike with or without them, with that
// cause, and left as it was.
TEST_F (ExportTargetTest, AUsersFileIsReplacedAlikeWhateverItCarries)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const auto mine = anotherUsersFolder (result.path);
    const std::string seen = other_user::seenByAnotherUser ([&] {
        ::prctl (PR_SET_DUMPABLE, 1);
        std::string wrong;
        const std::string origin = "https://example.org/field.wav";
        const auto tryOne = [&] (const std::string& label,
                                 const std::string& dst,
                                 mode_t mode,
                                 const char* carries,
                                 const std::function<std::pair<bool, std::string>()>& replace) {
            ::unlink (dst.c_str());
            std::ofstream (dst) << "the user's own audio";
            if (std::string (carries) == "attribute"
                && ::setxattr (dst.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0)
                return void (wrong += label + ": no attribute set\n");
            if (std::string (carries) == "list" && ! soundfiles::run ({ "setfacl", "-m", "u:daemon:r--", dst }))
                return void (wrong += label + ": no list set\n");
            ::chmod (dst.c_str(), mode); // after the list, whose mask it sets
            const std::string list = tool_output::accessListOf (dst);
            const auto [ok, why] = replace();
            const mode_t after = modeOf (dst);
            const bool sameList = tool_output::accessListOf (dst) == list;
            // Opened to be looked at, as its owner may.
            ::chmod (dst.c_str(), 0600);
            std::string value (64, '\0');
            const ssize_t got = ::getxattr (dst.c_str(), "user.xdg.origin.url", value.data(), value.size());
            value.resize (got > 0 ? size_t (got) : 0);
            char bits[8];
            std::snprintf (bits, sizeof bits, "%03o", unsigned (mode));
            const bool readable = (mode & S_IRUSR) != 0;
            const std::string refusal = quotedName (dst) + ": its permissions (" + bits
                + ") do not let you read it, so what it carries beyond its bytes cannot be kept";
            if (ok != readable || (! readable && why != refusal) || after != mode
                || (read (dst) == "the user's own audio") == readable || ! sameList
                || (std::string (carries) == "attribute") != (value == origin) || entries (mine) != 1)
            {
                char kept[32];
                std::snprintf (kept, sizeof kept, " (mode %03o)", unsigned (after));
                wrong += label + ": " + (ok ? "replaced" : why) + kept + "\n";
            }
            ::unlink (dst.c_str());
        };
        for (const char* carries : { "nothing", "attribute", "list" })
            for (const mode_t mode : { mode_t (0444), mode_t (0400), mode_t (0440), mode_t (0600), mode_t (0000), mode_t (0200) })
            {
                char modeText[8];
                std::snprintf (modeText, sizeof modeText, "%03o", unsigned (mode));
                const std::string about = std::string (" over ") + modeText + " carrying " + carries;
                for (const auto& f : everyExport)
                {
                    const std::string dst = (mine / (std::string ("y.") + f.ext)).string();
                    const std::string kind = f.ext + std::to_string (f.bits);
                    tryOne (kind + " library" + about, dst, mode, carries, [&] {
                        const auto done = result.exportTo (dst, f.format, f.bits);
                        return std::pair (done.ok, done.why);
                    });
                    tryOne (kind + " memory" + about, dst, mode, carries, [&] {
                        std::string why;
                        const bool ok = writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why);
                        return std::pair (ok, why);
                    });
                }
                const std::string copy = (mine / "copy.wav").string();
                tryOne ("plain copy" + about, copy, mode, carries, [&] {
                    std::string why;
                    const bool ok = copyFileStaged (result.path, copy, &why);
                    return std::pair (ok, why);
                });
            }
        return wrong;
    });
    EXPECT_EQ (seen, "");
}

// Each way a file can refuse to be replaced is said as itself, the same for every format
// and depth and for the plain copy: a link in a loop, or through a folder that cannot be
// searched, is not "a file that does not exist"; a file or folder the file system marks
// immutable or append-only is named so, not "Operation not permitted". The file stays.
TEST_F (ExportTargetTest, EachRefusalOfAReplacementNamesItsOwnCause)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const auto causeOfEvery = [&] (const std::string& dst) {
        std::set<std::string> causes;
        for (const auto& f : everyExport)
        {
            causes.insert (result.exportTo (dst, f.format, f.bits).why);
            std::string why;
            writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why);
            causes.insert (why);
        }
        std::string why;
        copyFileStaged (result.path, dst, &why);
        causes.insert (why);
        std::string all;
        for (const auto& c : causes)
            all += c + "\n";
        return all;
    };

    const std::string loop = (dir / "sub" / "loop.wav").string(), other = (dir / "sub" / "other.wav").string();
    fs::create_symlink ("other.wav", loop);
    fs::create_symlink ("loop.wav", other);
    EXPECT_EQ (causeOfEvery (loop),
               quotedName (loop) + ": it is a link in a loop, or through more links than the system follows\n");
    const std::string self = (dir / "sub" / "self.flac").string();
    fs::create_symlink ("self.flac", self);
    EXPECT_EQ (causeOfEvery (self),
               quotedName (self) + ": it is a link in a loop, or through more links than the system follows\n");

    // Through a folder the user may not search (as the superuser, who searches any, this
    // runs as another user).
    const auto mine = dir / "mine";
    fs::create_directories (mine / "shut");
    std::ofstream (mine / "shut" / "x.wav") << "the user's own audio";
    fs::create_symlink ("shut/x.wav", mine / "through.wav");
    handOverBesideResult (mine, result.path);
    fs::permissions (mine / "shut", fs::perms::none, fs::perm_options::replace);
    const std::string through = (mine / "through.wav").string();
    EXPECT_EQ (other_user::seenByAnotherUser ([&] { return causeOfEvery (through); }),
               quotedName (through) + ": it is a link through a folder that may not be searched\n");
    // Straight into it, the folder is named: "Permission denied" alone would blame the file.
    const std::string inside = (mine / "shut" / "new.wav").string();
    EXPECT_EQ (other_user::seenByAnotherUser ([&] { return causeOfEvery (inside); }),
               quotedName (inside) + ": the folder " + quotedName ((mine / "shut").string())
                   + " cannot be searched (Permission denied)\n");
    fs::permissions (mine / "shut", fs::perms::owner_all, fs::perm_options::replace);

    // The file system's marks, which only the superuser can set, and not every file system keeps.
    const std::string marked = file ("sub/marked.wav", "the user's own audio");
    if (::geteuid() != 0 || ! soundfiles::run ({ "chattr", "+i", marked }))
        GTEST_SKIP()
            << "the immutable and append-only marks need the superuser and a file system that keeps them (ext4, XFS, Btrfs)";
    const struct
    {
        const char* flag;
        std::string path;
        std::string cause;
    } marks[] = {
        { "+i", marked, ": it is marked immutable, so no program may replace or change it" },
        { "+a", marked, ": it is marked append-only, so no program may replace it" },
        { "+i", (dir / "sub").string(), ": the folder is marked immutable, so no file in it may be made, replaced or removed" },
        { "+a", (dir / "sub").string(), ": the folder is marked append-only, so no file in it may be renamed, replaced or removed" },
    };
    soundfiles::run ({ "chattr", "-i", marked });
    // A new name in a marked folder: its staged file could never take the name, nor be removed.
    const std::string fresh = (dir / "sub" / "new.wav").string();
    for (const char* flag : { "+i", "+a" })
    {
        ASSERT_TRUE (soundfiles::run ({ "chattr", flag, (dir / "sub").string() })) << flag;
        EXPECT_EQ (causeOfEvery (fresh),
                   quotedName (fresh)
                       + (flag[1] == 'i'
                              ? ": the folder is marked immutable, so no file in it may be made, replaced or removed\n"
                              : ": the folder is marked append-only, so no file in it may be renamed, replaced or removed\n"))
            << flag;
        EXPECT_EQ (entries (dir / "sub"), 4u) << flag << ": something was left in the folder";
        soundfiles::run ({ "chattr", std::string ("-") + (flag + 1), (dir / "sub").string() });
    }
    // A link in a folder of its own leads to the marked file: the file and its folder are
    // judged, not the link's.
    fs::create_directories (dir / "links");
    const std::string via = (dir / "links" / "via.wav").string();
    fs::create_symlink (marked, via);
    for (const auto& m : marks)
    {
        ASSERT_TRUE (soundfiles::run ({ "chattr", m.flag, m.path })) << m.flag << " " << m.path;
        EXPECT_EQ (causeOfEvery (marked), quotedName (marked) + m.cause + "\n") << m.flag << " " << m.path;
        EXPECT_EQ (causeOfEvery (via), quotedName (via) + m.cause + "\n") << m.flag << " " << m.path;
        soundfiles::run ({ "chattr", std::string ("-") + (m.flag + 1), m.path });
        EXPECT_EQ (read (marked), "the user's own audio") << m.flag << " " << m.path;
    }
}

// As the superuser, who may read and set them, the administrator's attributes stay with a
// replaced file as the user's do; the system's (a security label, a capability) never pass.
TEST_F (ExportTargetTest, TheSuperuserKeepsAReplacedFilesTrustedAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may read and set trusted attributes";
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    for (const auto& f : everyExport)
    {
        const std::string label = f.ext + std::to_string (f.bits);
        const std::string dst = file ("sub/t." + std::string (f.ext), "the user's own audio");
        ASSERT_EQ (::setxattr (dst.c_str(), "trusted.backup", "tape 7", 6, 0), 0) << label;
        ASSERT_EQ (::setxattr (dst.c_str(), "user.origin", "field", 5, 0), 0) << label;
        const auto done = result.exportTo (dst, f.format, f.bits);
        ASSERT_TRUE (done.ok) << label << ": " << done.why;
        char value[16] = {};
        EXPECT_EQ (::getxattr (dst.c_str(), "trusted.backup", value, sizeof value), 6) << label;
        EXPECT_STREQ (value, "tape 7") << label;
        EXPECT_EQ (::getxattr (dst.c_str(), "user.origin", value, sizeof value), 5) << label;
        fs::remove (dst);
    }
}

// As a user other than the superuser, who cannot give a file away: a file of the user's
// whose group the user is not in keeps none of its group's rights (they go to no other
// group, and an access list's named entries and mask stay); another user's file is refused
// with the cause and left as it was.
TEST_F (ExportTargetTest, AGroupThatCannotBeKeptGetsNoRightsAndAnotherUsersFileIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the fixture's files of other users and groups are made by the superuser";
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const auto mine = anotherUsersFolder (result.path);
    constexpr gid_t daemonGroup = 1;
    const ExportChoice some[] = { { 0, 24, "wav" }, { 1, 24, "flac" }, { 3, 16, "aiff" } };

    std::string expected;
    for (const auto& f : some)
    {
        const std::string ext = std::string (f.ext) + std::to_string (f.bits);
        const std::string grouped = (mine / ("grouped." + ext)).string(), listed = (mine / ("listed." + ext)).string(),
                          theirs = (mine / ("theirs." + ext)).string();
        for (const auto& p : { grouped, listed, theirs })
            std::ofstream (p) << "the user's own audio";
        ASSERT_EQ (::chown (grouped.c_str(), other_user::nobody, daemonGroup), 0);
        ASSERT_EQ (::chmod (grouped.c_str(), 0660), 0);
        ASSERT_EQ (::chown (listed.c_str(), other_user::nobody, daemonGroup), 0);
        ASSERT_EQ (::chmod (listed.c_str(), 0660), 0);
        ASSERT_TRUE (soundfiles::run ({ "setfacl", "-m", "u:daemon:rw-,g::r--,m::rw-", listed }));
        ASSERT_EQ (::chmod (theirs.c_str(), 0666), 0); // the superuser's, writable by all
        expected += grouped + ": 600 nobody:nogroup\n" + listed + ": 660 nobody:nogroup\n"
            + "user::rw-\nuser:daemon:rw-\ngroup::---\nmask::rw-\nother::---\n\n" + quotedName (theirs)
            + ": it belongs to another user, who would no longer own it; it holds the user's own audio\n";
    }
    const std::string seen = other_user::seenByAnotherUser ([&] {
        std::string told;
        const auto describe = [] (const std::string& p) {
            struct stat st
            {};
            if (::stat (p.c_str(), &st) != 0)
                return p + ": gone\n";
            char line[64];
            std::snprintf (line,
                           sizeof line,
                           ": %03o %s:%s\n",
                           unsigned (st.st_mode & 07777),
                           st.st_uid == other_user::nobody ? "nobody" : "other",
                           st.st_gid == other_user::nogroup ? "nogroup"
                               : st.st_gid == daemonGroup   ? "daemon"
                                                            : "other");
            return p + line;
        };
        for (const auto& f : some)
        {
            const std::string ext = std::string (f.ext) + std::to_string (f.bits);
            const std::string grouped = (mine / ("grouped." + ext)).string(), listed = (mine / ("listed." + ext)).string(),
                              theirs = (mine / ("theirs." + ext)).string();
            for (const auto& p : { grouped, listed })
                if (const auto done = result.exportTo (p, f.format, f.bits); ! done.ok)
                    told += p + ": " + done.why + "\n";
            told += describe (grouped) + describe (listed) + tool_output::accessListOf (listed);
            // Refused again where the file is given what it is, should it become another
            // user's only after the export looked.
            const std::string probe = (mine / "probe").string();
            const int fd = ::open (probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (vantelo::keepAttributesOf (fd, theirs) != EPERM)
                told += "the new file took over another user's file\n";
            ::close (fd);
            ::unlink (probe.c_str());
            const auto refused = result.exportTo (theirs, f.format, f.bits);
            told += refused.ok
                ? theirs + ": exported\n"
                : refused.why + (read (theirs) == "the user's own audio" ? "; it holds the user's own audio\n" : "; changed\n");
        }
        return told;
    });
    EXPECT_EQ (seen, expected);
}

// A new export is made as any program makes a file: in a folder with a default access
// list it gets what `touch` gets there (the folder's named entries, the umask not
// applied), whatever the umask; in a folder without, the umask. The program's own library
// file as well.
TEST_F (ExportTargetTest, ANewExportGetsWhatAnyNewFileInItsFolderGets)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    for (const bool defaultList : { true, false })
        for (const mode_t mask : { mode_t (022), mode_t (027), mode_t (077) })
        {
            fs::remove_all (dir / "sub");
            fs::create_directories (dir / "sub");
            if (defaultList)
            {
                ASSERT_TRUE (soundfiles::run ({ "setfacl", "-d", "-m", "g:daemon:r--", (dir / "sub").string() }));
            }
            ScopedUmask umask (mask);
            const std::string touched = (dir / "sub" / "touched").string();
            ASSERT_TRUE (soundfiles::run ({ "touch", touched }));
            const mode_t mode = modeOf (touched);
            const std::string list = tool_output::accessListOf (touched);
            char label[64];
            std::snprintf (label, sizeof label, "%s, umask %03o", defaultList ? "default list" : "no default list", unsigned (mask));
            for (const auto& f : everyExport)
                for (const bool fromMemory : { false, true })
                {
                    const std::string dst =
                        (dir / "sub" / ((fromMemory ? "m." : "l.") + std::string (f.ext) + std::to_string (f.bits))).string();
                    std::string why;
                    const bool ok = fromMemory ? writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why) : [&] {
                        const auto done = result.exportTo (dst, f.format, f.bits);
                        why = done.why;
                        return done.ok;
                    }();
                    ASSERT_TRUE (ok) << label << " " << dst << ": " << why;
                    EXPECT_EQ (modeOf (dst), mode) << label << " " << dst;
                    EXPECT_EQ (tool_output::accessListOf (dst), list) << label << " " << dst;
                }
            const std::string saved = (dir / "sub" / "vantelo_2_0.wav").string();
            int error = 0;
            ASSERT_TRUE (saveEngineOutputVia (
                result.engine.get(),
                saved,
                [&] (const std::string& staged, const std::string& to) { return std::rename (staged.c_str(), to.c_str()) == 0; },
                {},
                error));
            EXPECT_EQ (modeOf (saved), mode) << label << ", library file";
            EXPECT_EQ (tool_output::accessListOf (saved), list) << label << ", library file";
        }
}

// A name that is a link keeps leading where it led: the file it leads to takes the export
// (with what it is), beside which it is staged. A link that leads nowhere, a file with a
// second name (which would keep the old audio) and another user's link in a shared folder
// are refused with the cause, and everything is left as it was.
TEST_F (ExportTargetTest, ALinkLeadsTheExportToItsFileAndWhatCannotBeReplacedWhollyIsRefused)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    for (const auto& f : everyExport)
        for (const bool fromMemory : { false, true })
        {
            const std::string label = std::string (f.ext) + std::to_string (f.bits)
                + (fromMemory ? " from memory" : " from the library");
            const auto exportTo = [&] (const std::string& dst, std::string& why) {
                if (fromMemory)
                    return writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why);
                const auto done = result.exportTo (dst, f.format, f.bits);
                why = done.why;
                return done.ok;
            };
            fs::remove_all (dir / "sub");
            fs::remove_all (dir / "elsewhere");
            fs::create_directories (dir / "sub");
            fs::create_directories (dir / "elsewhere");
            const std::string real = file ("elsewhere/real", "the user's own audio"), link = (dir / "sub" / "link").string();
            ASSERT_EQ (::chmod (real.c_str(), 0640), 0);
            fs::create_symlink (real, link);
            std::string why;
            ASSERT_TRUE (exportTo (link, why)) << label << ": " << why;
            EXPECT_TRUE (fs::is_symlink (link)) << label;
            EXPECT_EQ (fs::read_symlink (link), real) << label;
            EXPECT_NE (read (real), "the user's own audio") << label;
            EXPECT_EQ (modeOf (real), 0640u) << label;
            EXPECT_EQ (entries (dir / "sub"), 1u) << label;
            EXPECT_EQ (entries (dir / "elsewhere"), 1u) << label;

            const std::string nowhere = (dir / "sub" / "nowhere").string();
            fs::create_symlink (dir / "elsewhere" / "gone", nowhere);
            const std::string twice = file ("sub/twice", "the user's own audio"), other = (dir / "elsewhere" / "other").string();
            fs::create_hard_link (twice, other);
            const struct
            {
                std::string dst, cause;
            } refused[] = {
                { nowhere, quotedName (nowhere) + ": it is a link to a file that does not exist" },
                { twice, quotedName (twice) + ": it has another name (a hard link), which would keep the old audio" },
            };
            for (const auto& r : refused)
            {
                EXPECT_FALSE (exportTo (r.dst, why)) << label << " " << r.dst;
                EXPECT_EQ (why, r.cause) << label;
            }
            EXPECT_TRUE (fs::is_symlink (nowhere)) << label;
            EXPECT_FALSE (fs::exists (dir / "elsewhere" / "gone")) << label;
            EXPECT_EQ (read (twice), "the user's own audio") << label;
            EXPECT_EQ (read (other), "the user's own audio") << label;
            EXPECT_EQ (entries (dir / "sub"), 3u) << label;
        }

    // In a folder everyone may write to and that keeps files to their owners, another
    // user's link could lead the export onto any file of the user's.
    if (::geteuid() == 0)
    {
        const auto shared = dir / "shared";
        fs::create_directories (shared);
        ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
        const std::string precious = file ("precious", "the user's own audio"), planted = (shared / "x.wav").string();
        fs::create_symlink (precious, planted);
        ASSERT_EQ (::lchown (planted.c_str(), other_user::nobody, other_user::nogroup), 0);
        const auto done = result.exportTo (planted, 0, 24);
        EXPECT_FALSE (done.ok);
        EXPECT_EQ (done.why, quotedName (planted) + ": it is another user's link in a shared folder");
        EXPECT_EQ (read (precious), "the user's own audio");
    }
}

/** A road that writes a file the program keeps or the user chose: an export (each format,
    from the library and from memory), the plain copy, the library save, the settings and
    presets files, and the engine's save and conversion called as another program would. */
struct WritingRoad
{
    std::string label, name;
    std::function<bool (const std::string& chosen, std::string& why)> write;
    bool makesNew = false; // takes only a free name: a followed link leads it to a new file
    bool makesItsFolder = false; // makes the folder its file is in first (mkdir -p), as a store does
};

std::vector<WritingRoad> writingRoads (const SavedResult& result)
{
    std::vector<WritingRoad> roads;
    for (const auto& f : everyExport)
    {
        const std::string name = std::string ("take.") + f.ext;
        roads.push_back ({ "export " + std::string (f.ext) + std::to_string (f.bits),
                           name,
                           [&result, f] (const std::string& dst, std::string& why) {
                               const auto done = result.exportTo (dst, f.format, f.bits);
                               why = done.why;
                               return done.ok;
                           } });
        roads.push_back ({ "export from memory " + std::string (f.ext) + std::to_string (f.bits),
                           name,
                           [&result, f] (const std::string& dst, std::string& why) {
                               return writeEngineOutput (result.engine.get(), dst, f.format, f.bits, &why);
                           } });
    }
    roads.push_back ({ "plain copy", "take.wav", [&result] (const std::string& dst, std::string& why) {
                          return copyFileStaged (result.path, dst, &why);
                      } });
    roads.push_back ({ "library save",
                       "vantelo_2_0.wav",
                       [&result] (const std::string& path, std::string& why) {
                           int error = 0;
                           const auto place = [] (const std::string& staged, const std::string& to) {
                               return own_files::moveIntoPlace (staged, to, std::nullopt);
                           };
                           return saveEngineOutputVia (result.engine.get(), path, place, {}, error, &why);
                       },
                       true });
    roads.push_back ({ "settings",
                       "app-settings.json",
                       [] (const std::string& path, std::string& why) {
                           AppSettings settings (fs::path (path).parent_path().string());
                           settings.exportFormat = vantelo::ExportFormat::flac;
                           return settings.save (&why);
                       },
                       false,
                       true });
    roads.push_back ({ "presets",
                       "custom-presets-native.json",
                       [] (const std::string& path, std::string& why) {
                           PresetManager presets (fs::path (path).parent_path().string());
                           CustomPresetDef preset;
                           preset.id = "id-1";
                           preset.name = "Rain";
                           preset.styleId = "nuage";
                           return presets.saveCustomPreset (preset, &why);
                       },
                       false,
                       true });
    // The engine's own entries, as a tool that links the engine calls them.
    // Told as the program tells a refusal: the path given, then the engine's cause.
    const auto engineTold = [] (const std::string& dst, int rc, std::string& why) {
        why = "'" + dst + "': rc " + std::to_string (rc) + ": "
            + (rc == VANTELO_SAVE_REFUSED ? vantelo_last_failure() : std::strerror (vantelo_last_file_error()));
        return rc == 0;
    };
    roads.push_back ({ "vantelo_save_audio", "take.wav", [&result, engineTold] (const std::string& dst, std::string& why) {
                          return engineTold (dst, vantelo_save_audio (result.engine.get(), dst.c_str()), why);
                      } });
    roads.push_back (
        { "vantelo_save_audio_with_progress", "take.wav", [&result, engineTold] (const std::string& dst, std::string& why) {
             return engineTold (dst, vantelo_save_audio_with_progress (result.engine.get(), dst.c_str(), nullptr, nullptr), why);
         } });
    for (const int format : { 0, 1, 2, 3 })
        roads.push_back ({ "vantelo_convert_file " + std::to_string (format),
                           "take."
                               + std::string (format == 0       ? "wav"
                                                  : format == 1 ? "flac"
                                                  : format == 2 ? "ogg"
                                                                : "aiff"),
                           [&result, engineTold, format] (const std::string& dst, std::string& why) {
                               return engineTold (
                                   dst, vantelo_convert_file (result.path.c_str(), dst.c_str(), format, 16, nullptr, nullptr), why);
                           } });
    return roads;
}

// No road that writes follows, at any step of its path, a link that the kernel's rule for
// shared folders refuses: a link in a sticky folder everyone may write to (as /tmp), owned
// by neither the writer nor the folder's owner. A neighbour's link as the name, as a folder
// of the path, or as the second hop of the user's own link would otherwise choose which of
// the user's files is replaced (the rule may be off on this machine, and a rename never
// asks it). Each road refuses with a cause that names the link and leaves the file as it
// was; links the rule lets through (the user's own in that folder, a neighbour's in a
// folder without the sticky bit) still lead every road to their file.
TEST_F (ExportTargetTest, NoNeighboursLinkInASharedFolderIsFollowedAtAnyStepOfAPath)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's is made by the superuser";
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);

    const std::vector<WritingRoad> roads = writingRoads (result);

    // The user's folder exp, the shared folder, and the paths an answer may take through
    // them: each leads to exp/NAME or exp/v2/NAME, the user's files.
    const auto exp = dir / "exp", shared = dir / "shared", open = dir / "open";
    struct Shape
    {
        const char* what;
        fs::path chosen, reaches, link; // the answer, the file it reaches, the link judged
        bool followed;
    };
    const std::string own = "{\"the user's own\": true}";
    for (const auto& road : roads)
    {
        const std::string& name = road.name;
        // clang-format off
        const Shape shapes[] = {
            { "the name",                    shared / name,              exp / name,          shared / name, false },
            { "a folder of the path",        shared / "dl" / name,       exp / "v2" / name,   shared / "dl", false },
            { "the second hop of a chain",   exp / "c" / name,           exp / name,          shared / name, false },
            { "a folder after a first hop",  exp / "d" / name,           exp / "v2" / name,   shared / "dl", false },
            { "the user's own link there",   shared / "mine" / name,     exp / "v2" / name,   {},            true },
            { "a neighbour's, not sticky",   open / "dl" / name,         exp / "v2" / name,   {},            true },
        };
        // clang-format on
        for (const auto& shape : shapes)
        {
            const std::string label = road.label + ", " + shape.what;
            fs::remove_all (exp);
            fs::remove_all (shared);
            fs::remove_all (open);
            fs::create_directories (exp / "v2");
            fs::create_directories (exp / "c");
            fs::create_directories (exp / "d");
            fs::create_directories (shared);
            fs::create_directories (open);
            ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
            ASSERT_EQ (::chmod (open.c_str(), 0777), 0);
            std::ofstream (exp / name, std::ios::binary) << own;
            std::ofstream (exp / "v2" / name, std::ios::binary) << own;
            const auto neighbours = [] (const fs::path& target, const fs::path& link) {
                fs::create_symlink (target, link);
                return ::lchown (link.c_str(), other_user::nobody, other_user::nogroup) == 0;
            };
            ASSERT_TRUE (neighbours (exp / name, shared / name));
            ASSERT_TRUE (neighbours (exp / "v2", shared / "dl"));
            ASSERT_TRUE (neighbours (exp / "v2", open / "dl"));
            fs::create_symlink (exp / "v2", shared / "mine");
            fs::create_symlink (shared / name, exp / "c" / name);
            fs::create_symlink (shared / "dl" / name, exp / "d" / name);

            if (shape.followed && road.makesNew)
                fs::remove (shape.reaches);
            std::string why;
            const bool ok = road.write (shape.chosen.string(), why);
            if (shape.followed)
            {
                EXPECT_TRUE (ok) << label << ": " << why;
                EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (shape.reaches))) << label;
                EXPECT_NE (read (shape.reaches), own) << label;
                continue;
            }
            EXPECT_FALSE (ok) << label;
            EXPECT_NE (why.find (shape.link.string()), std::string::npos) << label << ": " << why;
            EXPECT_NE (why.find ("another user's link in a shared folder"), std::string::npos) << label << ": " << why;
            EXPECT_EQ (read (exp / name), own) << label;
            EXPECT_EQ (read (exp / "v2" / name), own) << label;
            EXPECT_EQ (entries (exp), 4u) << label;
            EXPECT_EQ (entries (exp / "v2"), 1u) << label;
            EXPECT_EQ (entries (shared), 3u) << label;
            EXPECT_TRUE (fs::is_symlink (shape.link)) << label;
        }
    }
}

/** A neighbour's layout beside the user's: the user's folder exp (exp/NAME, exp/v2/NAME, a
    plain file, a chain exp/c/NAME through shared/NAME), a sticky folder everyone may write
    to with nobody's links dl (to exp/v2) and NAME (to exp/NAME) and the user's own link
    mine (to exp/v2), and an open folder (not sticky) with nobody's link dl. */
struct NeighbourLayout
{
    fs::path exp, shared, open;
    std::string own = "{\"the user's own\": true}";

    NeighbourLayout (const fs::path& dir, const std::string& name)
        : exp (dir / "exp"),
          shared (dir / "shared"),
          open (dir / "open")
    {
        for (const auto& p : { exp, shared, open })
            fs::remove_all (p);
        fs::create_directories (exp / "v2");
        fs::create_directories (exp / "c");
        fs::create_directories (shared);
        fs::create_directories (open);
        ::chmod (shared.c_str(), 01777);
        ::chmod (open.c_str(), 0777);
        for (const auto& p : { exp / name, exp / "v2" / name, exp / "plain.txt" })
            std::ofstream (p, std::ios::binary) << own;
        neighbours (exp / name, shared / name);
        neighbours (exp / "v2", shared / "dl");
        neighbours (exp / "v2", open / "dl");
        fs::create_symlink (exp / "v2", shared / "mine");
        fs::create_symlink (shared / name, exp / "c" / name);
    }
    static void neighbours (const fs::path& target, const fs::path& link)
    {
        fs::create_symlink (target, link);
        EXPECT_EQ (::lchown (link.c_str(), other_user::nobody, other_user::nogroup), 0);
    }
    /** Every entry under the three folders (links not followed), with a regular file's text. */
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> all;
        for (const auto& top : { exp, shared, open })
            for (auto it = fs::recursive_directory_iterator (top); it != fs::recursive_directory_iterator {}; ++it)
            {
                const auto st = fs::symlink_status (it->path());
                all[it->path().string()] = fs::is_regular_file (st) ? ExportTargetTest::readText (it->path())
                    : fs::is_symlink (st)                           ? "-> " + fs::read_symlink (it->path()).string()
                                                                    : "folder";
            }
        return all;
    }
};

/** What a path must come to on every road: written to a file of the user's, refused for a
    neighbour's link that it names, or failed as the kernel fails (a missing part or a file
    with more after it, a name that ends in a slash) with nothing changed anywhere. */
enum class Answer
{
    written,
    refused,
    failed
};

// One path has one answer on every road that writes, the engine's entries too: the path is
// resolved part by part as the kernel resolves it ("missing/.." is no folder, "file/.." no
// path, "name/" no file, ".." after a link is taken from where the link leads) and nothing
// is folded by its text afterwards, so that no "missing/../" can step past a neighbour's
// link, and no road writes where the kernel would answer ENOENT, ENOTDIR or EISDIR.
TEST_F (ExportTargetTest, OnePathHasOneAnswerOnEveryRoadThatWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's is made by the superuser";
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    for (const auto& road : writingRoads (result))
    {
        const std::string& name = road.name;
        const fs::path exp = dir / "exp", shared = dir / "shared", open = dir / "open";
        struct Shape
        {
            std::string chosen;
            Answer answer;
            fs::path reaches; // the file written, or the link named
            bool missingInFolder = false; // a store makes the missing folder first, as mkdir -p does
        };
        // clang-format off
        const Shape shapes[] = {
            { (shared / "missing/../dl" / name).string(),    Answer::failed,  {}, true },
            { (shared / "dl/../v2" / name).string(),         Answer::refused, shared / "dl" },
            { (shared / "dl/missing/.." / name).string(),    Answer::refused, shared / "dl" },
            { (shared / "dl/./" / name).string(),            Answer::refused, shared / "dl" },
            { (exp / "c/../c" / name).string(),              Answer::refused, shared / name },
            { (shared / "mine/missing/../../dl" / name).string(), Answer::failed, {}, true },
            { (exp / "missing/.." / name).string(),          Answer::failed,  {}, true },
            { (exp / "v2/../missing/.." / name).string(),    Answer::failed,  {}, true },
            { (exp / "plain.txt/.." / name).string(),        Answer::failed,  {} },
            { (exp / "plain.txt" / name).string(),           Answer::failed,  {} },
            { (exp / name).string() + "/",                   Answer::failed,  {}, true },
            { (exp / "new.d/").string(),                     Answer::failed,  {}, true },
            { (shared / "mine/.." / name).string(),          Answer::written, exp / name },
            { (shared / "mine/../v2//./" / name).string(),   Answer::written, exp / "v2" / name },
            { (open / "dl/.." / name).string(),              Answer::written, exp / name },
        };
        // clang-format on
        for (const auto& shape : shapes)
        {
            if (road.makesItsFolder && shape.missingInFolder)
                continue;
            const std::string label = road.label + ", " + shape.chosen;
            const NeighbourLayout layout (dir, name);
            if (shape.answer == Answer::written && road.makesNew)
                fs::remove (shape.reaches);
            auto before = layout.snapshot();
            std::string why;
            const bool ok = road.write (shape.chosen, why);
            auto after = layout.snapshot();
            if (shape.answer == Answer::written)
            {
                EXPECT_TRUE (ok) << label << ": " << why;
                EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (shape.reaches))) << label;
                EXPECT_NE (readText (shape.reaches), layout.own) << label;
                before.erase (shape.reaches.string());
                after.erase (shape.reaches.string());
                EXPECT_EQ (after, before) << label << ": only the file reached changes";
                continue;
            }
            EXPECT_FALSE (ok) << label;
            EXPECT_EQ (after, before) << label << ": " << why;
            if (shape.answer == Answer::refused)
            {
                EXPECT_NE (why.find (shape.reaches.string()), std::string::npos) << label << ": " << why;
                EXPECT_NE (why.find ("another user's link in a shared folder"), std::string::npos) << label << ": " << why;
            }
            else
                EXPECT_EQ (why.find ("another user's link"), std::string::npos) << label << ": " << why;
        }
    }
}

// The program reads its own files, and makes its folders, by the walk it writes them by: a
// neighbour's link in a shared folder is followed neither to read the settings, the saved
// presets or the older presets file (nor the engine's input, through any entry), nor to
// make the configuration, results or trimmed inputs' folder. A path that the kernel would
// not resolve reads nothing; links the rule allows are followed.
// A neighbour's own folder on the chosen path (in a sticky folder everyone may write to)
// is judged fit; then, just before the staged file is made, or as it is flushed to the
// disk, the neighbour moves it away and puts in its place a link of theirs to a folder of
// the user's. On every writing road the user's folder is left as it was: the write ends in
// the folder it judged, or fails saying that its folder was moved, leaving nothing there.
TEST_F (ExportTargetTest, AFolderSwappedForALinkAfterItWasJudgedIsNeverWrittenThrough)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const auto shared = dir / "shared", nb = shared / "nb", moved = shared / "nb-moved", users = dir / "users";
    const std::string own = "the user's own";
    const auto namesIn = [] (const fs::path& folder) {
        std::set<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator (folder, ec))
            found.insert (e.path().filename().string());
        return found;
    };
    for (const auto& road : writingRoads (result))
        for (const int moment : { 1, 2 })
        {
            const std::string label = road.label + ", swapped " + (moment == 1 ? "as the staged file is made" : "at its flush");
            fs::remove_all (shared);
            fs::remove_all (users);
            fs::create_directories (nb);
            fs::create_directories (users);
            ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
            if (::geteuid() == 0)
            {
                ASSERT_EQ (::chown (nb.c_str(), other_user::nobody, other_user::nogroup), 0);
            }
            std::ofstream (users / road.name, std::ios::binary) << own;
            bool swapped = false;
            {
                std::lock_guard<std::mutex> lock (momentMutex);
                momentAwaited = moment;
                momentAction = [&] {
                    swapped = true;
                    fs::rename (nb, moved);
                    fs::create_symlink (users, nb);
                    if (::geteuid() == 0)
                        ::lchown (nb.c_str(), other_user::nobody, other_user::nogroup);
                };
            }
            std::string why;
            const bool ok = road.write ((nb / road.name).string(), why);
            {
                std::lock_guard<std::mutex> lock (momentMutex);
                momentAwaited = 0;
                momentAction = {};
            }
            EXPECT_TRUE (swapped) << label;
            EXPECT_EQ (namesIn (users), std::set<std::string> { road.name }) << label;
            EXPECT_EQ (read (users / road.name), own) << label;
            if (ok)
            {
                EXPECT_EQ (namesIn (moved), std::set<std::string> { road.name }) << label;
                EXPECT_GT (fs::file_size (moved / road.name), 0u) << label;
            }
            else
            {
                EXPECT_NE (why.find ("its folder was moved to " + quotedName (moved.string())), std::string::npos)
                    << label << ": " << why;
                EXPECT_EQ (namesIn (moved), std::set<std::string> {}) << label;
            }
        }
}

TEST_F (ExportTargetTest, NoNeighboursLinkLeadsAReadOrAFolderTheProgramMakes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's is made by the superuser";
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);

    // Reads: each road reads its file in a folder, and says whether it read the user's.
    struct ReadingRoad
    {
        std::string label, name, text;
        std::function<bool (const fs::path& folder, std::string& why)> read;
        bool namesLink = true; // its cause names a refused link
        bool makesItsFolder = false; // makes the folder it reads in first (mkdir -p), as a store does
    };
    const std::string audio = readText (result.path);
    const auto engineRead = [] (int rc, std::string& why) {
        why = vantelo_last_failure();
        return rc == 0;
    };
    const ReadingRoad readingRoads[] = {
        { "settings",
          "app-settings.json",
          "{\"exportFormat\": \"ogg\"}",
          [] (const fs::path& folder, std::string& why) {
              AppSettings settings (folder.string());
              settings.load();
              why = settings.loadProblem;
              return settings.exportFormat == vantelo::ExportFormat::ogg;
          },
          true,
          true },
        { "presets",
          "custom-presets-native.json",
          "{\"version\": 2, \"legacy_migrated\": true, \"presets\": [{\"id\": \"p\", \"name\": \"Planted\", \"styleId\": "
          "\"nuage\"}]}",
          [] (const fs::path& folder, std::string& why) {
              PresetManager presets (folder.string());
              PresetManager::LoadReport report;
              const auto loaded = presets.loadCustomPresets (&report);
              why = presets.folderProblem + "; " + report.problem;
              return loaded.size() == 1;
          },
          true,
          true },
        { "older presets",
          "custom-presets.json",
          "{\"presets\": [{\"id\": \"p\", \"name\": \"Planted\", \"style\": \"nuage\"}]}",
          [this] (const fs::path& folder, std::string& why) {
              // The older file is home/.vantelo/custom-presets.json: folder stands for home/.vantelo.
              const auto store = dir / "store";
              fs::remove_all (store);
              const auto home = dir / "home";
              fs::remove_all (home);
              fs::create_directories (home);
              fs::create_symlink (folder, home / ".vantelo");
              PresetManager presets (store.string(), home.string());
              PresetManager::MigrationReport report;
              const int imported = presets.migrateLegacyPresetsIfNeeded (&report);
              why = report.fileUnreadable ? "unreadable" : "";
              fs::remove_all (store);
              fs::remove (home / ".vantelo");
              return imported == 1;
          },
          false },
        { "vantelo_load_audio",
          "in.wav",
          audio,
          [&engineRead] (const fs::path& folder, std::string& why) {
              std::unique_ptr<VanteloEngine, void (*) (VanteloEngine*)> e (vantelo_engine_create(), vantelo_engine_destroy);
              return engineRead (vantelo_load_audio (e.get(), (folder.string() + "/in.wav").c_str()), why);
          } },
        { "vantelo_load_audio_limited",
          "in.wav",
          audio,
          [&engineRead] (const fs::path& folder, std::string& why) {
              std::unique_ptr<VanteloEngine, void (*) (VanteloEngine*)> e (vantelo_engine_create(), vantelo_engine_destroy);
              double seconds = 0;
              return engineRead (vantelo_load_audio_limited (e.get(), (folder.string() + "/in.wav").c_str(), 60, &seconds), why);
          } },
        { "vantelo_convert_file's source",
          "in.wav",
          audio,
          [this, &engineRead] (const fs::path& folder, std::string& why) {
              const auto out = dir / "converted.wav";
              const int rc = vantelo_convert_file ((folder.string() + "/in.wav").c_str(), out.c_str(), 0, 16, nullptr, nullptr);
              fs::remove (out);
              return engineRead (rc, why);
          },
          false },
    };
    for (const auto& road : readingRoads)
    {
        const fs::path exp = dir / "exp", shared = dir / "shared", open = dir / "open";
        // The folder the road reads in, and whether it reaches the user's file (exp/v2).
        const struct
        {
            fs::path folder;
            bool reads;
            fs::path link; // named in the cause, for a refusal
            bool missingPart = false; // a store makes it first, as mkdir -p does
        } shapes[] = {
            { shared / "dl", false, shared / "dl" },       { shared / "dl/../v2", false, shared / "dl" },
            { shared / "missing/../dl", false, {}, true }, { exp / "missing/../v2", false, {}, true },
            { exp / "plain.txt/../v2", false, {} },        { shared / "mine", true, {} },
            { shared / "mine/../v2", true, {} },           { open / "dl", true, {} },
        };
        for (const auto& shape : shapes)
        {
            if (road.makesItsFolder && shape.missingPart)
                continue;
            const std::string label = road.label + ", " + shape.folder.string();
            const NeighbourLayout layout (dir, road.name);
            std::ofstream (exp / "v2" / road.name, std::ios::binary) << road.text;
            std::string why;
            const bool read = road.read (shape.folder, why);
            EXPECT_EQ (read, shape.reads) << label << ": " << why;
            if (! shape.link.empty() && road.namesLink)
            {
                EXPECT_NE (why.find (shape.link.string()), std::string::npos) << label << ": " << why;
            }
        }
    }

    // Folders the program makes: none through a neighbour's link, wherever it stands.
    const std::pair<std::string, std::function<bool (const fs::path&)>> makingRoads[] = {
        { "settings' folder", [] (const fs::path& f) { return AppSettings (f.string()).folderProblem.empty(); } },
        { "presets' folder", [] (const fs::path& f) { return PresetManager (f.string()).folderProblem.empty(); } },
        { "results' folder", [] (const fs::path& f) { return ! OutputFolder (f.string()).directory().empty(); } },
        { "results' folder's reason", [] (const fs::path& f) { return OutputFolder (f.string()).unusableReason().empty(); } },
    };
    for (const auto& [what, make] : makingRoads)
    {
        const fs::path exp = dir / "exp", shared = dir / "shared";
        const struct
        {
            fs::path folder, made; // asked for, and where it lands when allowed
        } shapes[] = {
            { shared / "dl/cfg/vantelo", {} },
            { shared / "missing/../dl/cfg/vantelo", {} },
            { exp / "plain.txt/../cfg/vantelo", {} },
            { shared / "mine/cfg/vantelo", exp / "v2/cfg/vantelo" },
            { shared / "mine/../cfg/vantelo", exp / "cfg/vantelo" },
        };
        for (const auto& shape : shapes)
        {
            const std::string label = what + ", " + shape.folder.string();
            const NeighbourLayout layout (dir, "x");
            const bool made = make (shape.folder);
            EXPECT_EQ (made, ! shape.made.empty()) << label;
            if (! shape.made.empty())
            {
                EXPECT_TRUE (fs::is_directory (fs::symlink_status (shape.made))) << label;
            }
            EXPECT_FALSE (fs::exists (exp / "v2/cfg") && shape.made != exp / "v2/cfg/vantelo") << label;
            EXPECT_FALSE (fs::exists (exp / "cfg") && shape.made != exp / "cfg/vantelo") << label;
        }
    }
}

// A 24-bit WAV export is always a plain 24-bit PCM WAV file holding the result's samples:
// the library file's bytes are copied only when it is such a file already; one re-encoded
// with the same samples, given chunks of other data, or put in another container under its
// name is converted, never passed on as it is nor refused as other audio.
TEST_F (ExportTargetTest, AWav24ExportIsAPlain24BitWavWhateverFormTheLibraryFileHolds)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    const std::string& src = result.path;
    const std::string saved = read (src);
    // Each form is made beside the library file and renamed over it, as a tool that
    // re-encodes in place does.
    const auto reencode = [&] (std::vector<std::string> options) {
        const std::string made = src + ".t";
        std::vector<std::string> argv { "sox", src };
        argv.insert (argv.end(), options.begin(), options.end());
        argv.push_back (made);
        return soundfiles::run (argv) && ::rename (made.c_str(), src.c_str()) == 0;
    };
    const auto addChunk = [&] (const std::string& id, const std::string& body) {
        std::string bytes = saved + id;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char ((body.size() >> shift) & 0xFF);
        bytes += body;
        const uint32_t riff = uint32_t (bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + size_t (i)] = char ((riff >> (8 * i)) & 0xFF);
        std::ofstream (src + ".t", std::ios::binary) << bytes;
        return ::rename ((src + ".t").c_str(), src.c_str()) == 0;
    };
    const struct
    {
        const char* name;
        std::function<bool()> make;
        bool copied; // the export is the library file's very bytes
    } forms[] = {
        { "as saved", [] { return true; }, true },
        { "extensible 24-bit PCM",
          [&] {
              return reencode ({ "-t", "wav", "-e", "signed-integer", "-b", "24" });
          },
          true },
        { "32-bit float",
          [&] {
              return reencode ({ "-t", "wav", "-e", "floating-point", "-b", "32" });
          },
          false },
        { "32-bit integer",
          [&] {
              return reencode ({ "-t", "wav", "-e", "signed-integer", "-b", "32" });
          },
          false },
        { "AIFF under .wav",
          [&] {
              return reencode ({ "-t", "aiff" });
          },
          false },
        { "FLAC under .wav",
          [&] {
              return reencode ({ "-t", "flac" });
          },
          false },
        { "LIST chunk added", [&] { return addChunk ("LIST", std::string ("INFOICMT\x06\0\0\0hello!", 18)); }, false },
    };
    for (const auto& form : forms)
    {
        std::ofstream (src, std::ios::binary) << saved;
        ASSERT_TRUE (form.make()) << form.name;
        // The file still holds the result's audio: it is found so, by its header too.
        for (const auto check : { LibraryCheck::header, LibraryCheck::samples })
        {
            const auto found = openLibraryFile (src, result.expected, check);
            EXPECT_EQ (found.damage, "") << form.name;
            if (found.fd >= 0)
                ::close (found.fd);
        }
        for (const bool existing : { true, false })
        {
            const std::string dst = (dir / "sub" / "x.wav").string();
            fs::remove (dst);
            if (existing)
                file ("sub/x.wav", "the user's own audio");
            const auto done = result.exportTo (dst, 0, 24);
            ASSERT_TRUE (done.ok) << form.name << ": " << done.why;
            const WavForm out = wavFormOf (dst);
            EXPECT_TRUE (out.tag == 1 || out.tag == 0xFFFE) << form.name;
            EXPECT_EQ (out.bits, 24) << form.name;
            // The samples end the file: 1.5 s of stereo at three bytes a sample.
            EXPECT_EQ (out.dataSize, 72000 * 2 * 3) << form.name;
            EXPECT_EQ (out.afterDataStart, 72000 * 2 * 3) << form.name;
            for (const auto& id : out.chunks)
                EXPECT_TRUE (id == "fmt " || id == "data" || id == "JUNK" || id == "fact") << form.name << ": " << id;
            const auto print = readAudioPrint (dst);
            ASSERT_TRUE (print) << form.name;
            EXPECT_EQ (print->frames, 72000) << form.name;
            EXPECT_EQ (print->channels, 2) << form.name;
            EXPECT_EQ (read (dst) == read (src), form.copied) << form.name;
            // A conversion to the same depth moves a sample by its dither, at most one step.
            EXPECT_LE (largestStepApart (dst, src), form.copied ? 0.0 : 1.0) << form.name;
            EXPECT_GE (largestStepApart (dst, src), 0.0) << form.name;
            EXPECT_EQ (entries (dir / "sub"), 1u) << form.name;
        }
    }
}

// Every way a file takes a name it is exported or saved to (the byte copy of a 24-bit WAV,
// a conversion, a write from memory, the result's own save into the library) flushes the
// new file to the disk before the rename that gives it the name, and the folder after it:
// a crash or power cut just after the export leaves the old file or the whole new one.
TEST_F (ExportTargetTest, EveryExportIsOnTheDiskBeforeItTakesItsNameAndTheNameAfter)
{
    const SavedResult result ((dir / "vantelo_1_0.wav").string());
    ASSERT_TRUE (result.expected.samples);
    VanteloEngine* engine = result.engine.get();

    const auto fromLibrary = [&] (int format, int bits) {
        return [&, format, bits] (const std::string& dst) { return result.exportTo (dst, format, bits).ok; };
    };
    const auto fromMemory = [&] (int format, int bits) {
        return [&, format, bits] (const std::string& dst) { return writeEngineOutput (engine, dst, format, bits); };
    };
    const struct
    {
        const char* name;
        std::function<bool (const std::string&)> write;
    } roads[] = {
        { "library WAV 24 (copy)", fromLibrary (0, 24) },
        { "library WAV 16", fromLibrary (0, 16) },
        { "library FLAC 24", fromLibrary (1, 24) },
        { "library OGG", fromLibrary (2, 16) },
        { "library AIFF 16", fromLibrary (3, 16) },
        { "memory WAV 24", fromMemory (0, 24) },
        { "memory FLAC 16", fromMemory (1, 16) },
        { "library save",
          [&] (const std::string& path) {
              int error = 0;
              fs::remove (path); // a result's name is new
              return saveEngineOutputVia (
                  engine,
                  path,
                  [&] (const std::string& staged, const std::string& to) {
                      return own_files::moveIntoPlace (staged, to, std::nullopt);
                  },
                  {},
                  error);
          } },
    };
    struct stat folder
    {};
    ASSERT_EQ (::stat ((dir / "sub").c_str(), &folder), 0);
    for (const auto& road : roads)
        for (const bool existing : { true, false })
        {
            const std::string label = std::string (road.name) + (existing ? " over a file" : " to a new name");
            const std::string dst = (dir / "sub" / "x.audio").string();
            fs::remove (dst);
            if (existing)
                file ("sub/x.audio", "the user's own audio");
            {
                std::lock_guard<std::mutex> lock (diskStepsMutex);
                diskSteps.clear();
            }
            watchingDiskSteps = true;
            const bool ok = road.write (dst);
            watchingDiskSteps = false;
            ASSERT_TRUE (ok) << label;
            struct stat made
            {};
            ASSERT_EQ (::stat (dst.c_str(), &made), 0);
            std::lock_guard<std::mutex> lock (diskStepsMutex);
            const auto isFlushOf = [] (dev_t device, ino_t inode) {
                return [=] (const DiskStep& s) { return s.flush && s.device == device && s.inode == inode; };
            };
            // The rename that gave the file its name: the last one to it.
            const auto named = std::find_if (diskSteps.rbegin(), diskSteps.rend(), [&] (const DiskStep& s) {
                                   return ! s.flush && s.to == dst && s.inode == made.st_ino;
                               }).base();
            ASSERT_NE (named, diskSteps.begin()) << label << ": no rename gave the file its name";
            EXPECT_NE (std::find_if (diskSteps.begin(), named - 1, isFlushOf (made.st_dev, made.st_ino)), named - 1)
                << label << ": the file was not flushed before it took the name";
            EXPECT_NE (std::find_if (named, diskSteps.end(), isFlushOf (folder.st_dev, folder.st_ino)), diskSteps.end())
                << label << ": the folder was not flushed after the rename";
        }
}
