// Where results go, which old files the start-up clean-up removes (only our own result
// names, never through links, never while another instance runs), and folders that cannot
// be used.

#include "controller_test_app.h"
#include "logic/output_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using vantelo::OutputFolder;

namespace
{
void touch (const fs::path& p)
{
    fs::create_directories (p.parent_path());
    std::ofstream (p) << "x";
}

/** What cleanUpAtStartup printed. */
std::string cleanUp (OutputFolder& folder)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* log = open_memstream (&text, &size);
    folder.cleanUpAtStartup (log);
    std::fclose (log);
    std::string out (text, size);
    std::free (text);
    return out;
}

/** The clean-up of a folder that cannot be used says so in exactly one line. */
void expectOneNotice (const std::string& log)
{
    EXPECT_EQ (std::count (log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ (log.rfind ("[Vantelo] ", 0), 0u) << log;
}

std::set<std::string> names (const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator (dir))
        out.insert (e.path().filename().string());
    return out;
}
} // namespace

TEST (OutputFolder, LiesInTheHomeFolder)
{
    ScratchEnvironment env ("out-home");
    OutputFolder folder;
    const auto expected = env.home() / ".local" / "share" / "vantelo";
    EXPECT_EQ (folder.directory(), expected.string());
    EXPECT_TRUE (fs::is_directory (expected));
    EXPECT_EQ (folder.previewCacheDirectory(), (expected / "preview_cache").string());
    const auto a = folder.tempOutputPath(), b = folder.tempOutputPath();
    EXPECT_NE (a, b);  // same millisecond or not, the counter tells them apart
    EXPECT_EQ (fs::path (a).parent_path(), expected);
    EXPECT_TRUE (OutputFolder::isResultFileName (fs::path (a).filename().string()));
}

TEST (OutputFolder, ResultFileNames)
{
    const std::pair<const char*, bool> cases[] = {
        { "vantelo_1702000000000_0.wav", true }, { "vantelo_5_12.wav", true }, { "vantelo_-5_0.wav", true },
        { "vantelo_1_2.WAV", false }, { "vantelo_1_2.wav.bak", false }, { "vantelo_1.wav", false },
        { "vantelo__2.wav", false }, { "vantelo_1_.wav", false }, { "vantelo_a_2.wav", false },
        { "vantelo_1_2_3.wav", false }, { "song.wav", false }, { "Vantelo_1_2.wav", false }, { "xvantelo_1_2.wav", false },
        { "vantelo_crop_1_2.wav", false }, { "vantelo_1_-.wav", false },
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ (OutputFolder::isResultFileName (name), ok) << name;

    // The temporary files a save or a copy writes before it takes the result's name.
    const std::pair<const char*, bool> staged[] = {
        { ".vantelo_1702000000000_0.wav.a1B2c3", true }, { ".vantelo_5_12.wav.vantelo-Zz09aa", true },
        { ".vantelo_5_12.wav.a1B2c", false }, { ".vantelo_5_12.wav.a1B2c3d", false }, { ".vantelo_5_12.wav.a1-2c3", false },
        { "vantelo_5_12.wav.a1B2c3", false }, { ".song.wav.a1B2c3", false }, { ".vantelo_5_12.WAV.a1B2c3", false },
        { ".vantelo_5_12.wav", false }, { ".vantelo_5_12.wav.", false }, { ".vantelo_5_12.wavx1B2c3", false },
        { ".vantelo_5_12.wav.vantelo-", false }, { ".hidden", false }, { ".vantelo_1_2.wav.a1B2c3.bak", false },
    };
    for (const auto& [name, ok] : staged)
        EXPECT_EQ (OutputFolder::isStagedResultFileName (name), ok) << name;
}

TEST (OutputFolder, StartupRemovesOnlyStaleResultFiles)
{
    ScratchEnvironment env ("out-clean");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    const auto outside = env.root / "outside";
    touch (dir / "vantelo_1_0.wav");
    touch (dir / "vantelo_2_1.wav");
    touch (dir / ".vantelo_2_1.wav.Xy12ab");           // a save cut short
    touch (dir / ".vantelo_2_1.wav.vantelo-Xy12ab");   // a copy cut short
    touch (dir / ".my_recording.wav.Xy12ab");          // the user's own hidden files
    touch (dir / ".vantelo_2_1.wav.Xy12ab.keep");
    touch (dir / ".config");
    fs::create_directories (dir / ".vantelo_8_8.wav.Folder");
    touch (outside / "target");
    fs::create_symlink (outside / "target", dir / ".vantelo_6_6.wav.Link01");
    touch (dir / "vantelo_3_0.WAV");
    touch (dir / "my_recording.wav");
    touch (dir / "notes.txt");
    touch (dir / "sub" / "vantelo_4_0.wav");
    touch (dir / "preview_cache" / "a.wav");
    touch (dir / "preview_cache" / "b.WAV");
    touch (outside / "vantelo_9_9.wav");
    fs::create_symlink (outside / "vantelo_9_9.wav", dir / "vantelo_7_7.wav");

    {
        OutputFolder folder;
        EXPECT_EQ (cleanUp (folder), "[Vantelo] Cleaned up 4 orphan file(s)\n[Vantelo] Cleaned up 1 preview cache file(s)\n");
    }
    EXPECT_EQ (names (dir), (std::set<std::string> { "vantelo_3_0.WAV", "my_recording.wav", "notes.txt", "sub", "preview_cache",
                                                     "vantelo_7_7.wav", ".instance.lock", ".my_recording.wav.Xy12ab",
                                                     ".vantelo_2_1.wav.Xy12ab.keep", ".config", ".vantelo_8_8.wav.Folder",
                                                     ".vantelo_6_6.wav.Link01" }));
    EXPECT_TRUE (fs::exists (outside / "target"));
    EXPECT_TRUE (fs::exists (dir / "sub" / "vantelo_4_0.wav"));
    EXPECT_TRUE (fs::exists (outside / "vantelo_9_9.wav"));
    EXPECT_EQ (names (dir / "preview_cache"), (std::set<std::string> { "b.WAV" }));

    // Nothing left to remove: nothing printed.
    OutputFolder again;
    EXPECT_EQ (cleanUp (again), "");
}

TEST (OutputFolder, APreviewCacheLinkIsNotFollowed)
{
    ScratchEnvironment env ("out-cache-link");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    const auto elsewhere = env.root / "elsewhere";
    touch (elsewhere / "keep.wav");
    fs::create_directories (dir);
    fs::create_directory_symlink (elsewhere, dir / "preview_cache");
    OutputFolder folder;
    EXPECT_EQ (cleanUp (folder), "");
    EXPECT_TRUE (fs::exists (elsewhere / "keep.wav"));
}

TEST (OutputFolder, ASecondInstanceLeavesTheFilesAlone)
{
    ScratchEnvironment env ("out-second");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    OutputFolder first;
    EXPECT_EQ (cleanUp (first), "");
    EXPECT_TRUE (first.holdsLock());
    touch (dir / "vantelo_1_0.wav");  // the first instance's new result
    touch (dir / ".vantelo_1_0.wav.Ab12cd");  // and its save under way

    OutputFolder second;
    expectOneNotice (cleanUp (second));
    EXPECT_FALSE (second.holdsLock());
    EXPECT_TRUE (fs::exists (dir / "vantelo_1_0.wav"));
    EXPECT_TRUE (fs::exists (dir / ".vantelo_1_0.wav.Ab12cd"));
    EXPECT_FALSE (second.tempOutputPath().empty());  // it still saves its own results
}

TEST (OutputFolder, WithoutHomeOnlyAPrivateTemporaryFolderIsUsed)
{
    ScratchEnvironment env ("out-nohome");
    unsetenv ("HOME");
    {
        OutputFolder folder;
        EXPECT_EQ (folder.directory(), (env.tmp() / "vantelo").string());
        struct stat st {};
        ASSERT_EQ (lstat ((env.tmp() / "vantelo").c_str(), &st), 0);
        EXPECT_EQ (st.st_mode & 0777, 0700u);
    }
    fs::remove_all (env.tmp() / "vantelo");

    // Someone else's folder (here: a link to one) is passed over for the per-user name.
    fs::create_directories (env.root / "planted");
    fs::create_directory_symlink (env.root / "planted", env.tmp() / "vantelo");
    {
        OutputFolder folder;
        EXPECT_EQ (folder.directory(), (env.tmp() / ("vantelo-" + std::to_string (geteuid()))).string());
    }

    // Neither usable: no folder, one line, no paths.
    fs::remove_all (env.tmp() / ("vantelo-" + std::to_string (geteuid())));
    touch (env.tmp() / ("vantelo-" + std::to_string (geteuid())));  // a file where the folder would be
    {
        OutputFolder folder;
        EXPECT_EQ (folder.directory(), "");
        EXPECT_EQ (folder.tempOutputPath(), "");
        expectOneNotice (cleanUp (folder));
    }
}

TEST (OutputFolder, AHomeThatCannotHoldTheFolderGivesNone)
{
    ScratchEnvironment env ("out-badhome");
    // A regular file named as the home folder: nothing can be made below it, not even by root.
    touch (env.root / "home-file");
    setenv ("HOME", (env.root / "home-file").c_str(), 1);
    OutputFolder folder;
    EXPECT_EQ (folder.directory(), "");
    EXPECT_EQ (folder.tempOutputPath(), "");
    expectOneNotice (cleanUp (folder));
}
