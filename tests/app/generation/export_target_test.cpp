// Export targets that would destroy a file the program holds are refused, and the plain
// copy of a 24-bit WAV export reaches its target whole or not at all.

#include "generation/export_target.h"
#include "support/small_disk.h"
#include "vantelo/staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

    if (geteuid() != 0) // root writes anywhere
    {
        fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE (copyFileStaged (src, dst));
        fs::permissions (dir / "sub", fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ (read (dst), "old contents");
    }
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
