// Export targets that would destroy a file the program holds are refused, the plain
// copy of a 24-bit WAV export reaches its target whole or not at all, and an export of a
// result's library file takes the user's name only once it holds the result's audio.

#include "generation/export_target.h"
#include "generation/result_files.h"
#include "support/other_user.h"
#include "support/small_disk.h"
#include "support/sound_files.h"
#include "vantelo/staged_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantelo;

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
    static std::string read (const fs::path& p)
    {
        std::ifstream in (p, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }
    size_t entries (const fs::path& folder) const
    {
        return size_t (std::distance (fs::directory_iterator (folder), fs::directory_iterator {}));
    }
    fs::path dir;
};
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
        EXPECT_EQ (why, c.why);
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
                   return copyFileStaged (src, dst, &why) ? std::string ("copied") : why;
               }),
               dst + ": Permission denied");
    fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ (read (dst), "old contents");
    EXPECT_EQ (entries (dir / "sub"), 1u);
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
                EXPECT_EQ (done.why, "the result's file " + src + d.cause) << label;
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
            EXPECT_EQ (found.damage, seen ? "the result's file " + src + c.cause : "") << c.name;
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
                   return found.damage + (found.gone ? ", gone" : ", it may read again");
               }),
               "the result's file " + src + ": Permission denied, it may read again");
    fs::permissions (src, fs::perms::owner_read | fs::perms::owner_write);
}
