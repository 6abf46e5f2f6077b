// Export targets that would destroy a file the program holds are refused, and the plain
// copy of a 24-bit WAV export reaches its target whole or not at all.

#include "generation/export_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

    const struct { std::string x, y; bool same; } cases[] = {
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
    struct stat info {};
    ASSERT_EQ (stat (dst.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u); // the user's file keeps its permissions

    // A new target next to it.
    const auto fresh = (dir / "sub" / "fresh.wav").string();
    ASSERT_TRUE (copyFileStaged (src, fresh));
    EXPECT_EQ (read (fresh), big);
    EXPECT_EQ (entries (dir / "sub"), 2u);
}

TEST_F (ExportTargetTest, FailedCopyLeavesTheTargetUntouched)
{
    const auto src = file ("result.wav", "new audio");
    const auto dst = file ("sub/target.wav", "old contents");

    EXPECT_FALSE (copyFileStaged ((dir / "missing.wav").string(), dst));
    EXPECT_EQ (read (dst), "old contents");

    fs::create_directories (dir / "folder.wav");
    EXPECT_FALSE (copyFileStaged (src, (dir / "folder.wav").string()));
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
