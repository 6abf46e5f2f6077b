// Where results go, which old files the start-up clean-up removes (only our own result
// names, never through links, never while another instance runs), and folders that cannot
// be used.

#include "generation/output_folder.h"
#include "model/quoted_name.h"
#include "support/printed_text.h"
#include "support/scratch_environment.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vantelo;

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
    return printedBy ([&folder] (std::FILE* log) { folder.cleanUpAtStartup (log); });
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
    EXPECT_NE (a, b); // same millisecond or not, the counter tells them apart
    EXPECT_EQ (fs::path (a).parent_path(), expected);
    EXPECT_TRUE (OutputFolder::isResultFileName (fs::path (a).filename().string()));
}

TEST (OutputFolder, ResultFileNames)
{
    const std::pair<const char*, bool> cases[] = {
        { "vantelo_1702000000000_0.wav", true },
        { "vantelo_5_12.wav", true },
        { "vantelo_-5_0.wav", true },
        { "vantelo_1_2.WAV", false },
        { "vantelo_1_2.wav.bak", false },
        { "vantelo_1.wav", false },
        { "vantelo__2.wav", false },
        { "vantelo_1_.wav", false },
        { "vantelo_a_2.wav", false },
        { "vantelo_1_2_3.wav", false },
        { "song.wav", false },
        { "Vantelo_1_2.wav", false },
        { "xvantelo_1_2.wav", false },
        { "vantelo_crop_1_2.wav", false },
        { "vantelo_1_-.wav", false },
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ (OutputFolder::isResultFileName (name), ok) << name;

    // The temporary files a save or a copy writes before it takes the result's name.
    const std::pair<const char*, bool> staged[] = {
        { ".vantelo_1702000000000_0.wav.a1B2c3", true },
        { ".vantelo_5_12.wav.vantelo-Zz09aa", true },
        { ".vantelo_5_12.wav.a1B2c", false },
        { ".vantelo_5_12.wav.a1B2c3d", false },
        { ".vantelo_5_12.wav.a1-2c3", false },
        { "vantelo_5_12.wav.a1B2c3", false },
        { ".song.wav.a1B2c3", false },
        { ".vantelo_5_12.WAV.a1B2c3", false },
        { ".vantelo_5_12.wav", false },
        { ".vantelo_5_12.wav.", false },
        { ".vantelo_5_12.wavx1B2c3", false },
        { ".vantelo_5_12.wav.vantelo-", false },
        { ".hidden", false },
        { ".vantelo_1_2.wav.a1B2c3.bak", false },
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
    touch (dir / ".vantelo_2_1.wav.Xy12ab"); // a save cut short
    touch (dir / ".vantelo_2_1.wav.vantelo-Xy12ab"); // a copy cut short
    touch (dir / ".my_recording.wav.Xy12ab"); // the user's own hidden files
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
    EXPECT_EQ (names (dir),
               (std::set<std::string> { "vantelo_3_0.WAV",
                                        "my_recording.wav",
                                        "notes.txt",
                                        "sub",
                                        "preview_cache",
                                        "vantelo_7_7.wav",
                                        ".my_recording.wav.Xy12ab",
                                        ".vantelo_2_1.wav.Xy12ab.keep",
                                        ".config",
                                        ".vantelo_8_8.wav.Folder",
                                        ".vantelo_6_6.wav.Link01" }));
    EXPECT_TRUE (fs::exists (outside / "target"));
    EXPECT_TRUE (fs::exists (dir / "sub" / "vantelo_4_0.wav"));
    EXPECT_TRUE (fs::exists (outside / "vantelo_9_9.wav"));
    EXPECT_EQ (names (dir / "preview_cache"), (std::set<std::string> { "b.WAV" }));

    // Nothing left to remove: nothing printed.
    OutputFolder again;
    EXPECT_EQ (cleanUp (again), "");
}

TEST (OutputFolder, AnOutputFolderThatIsALinkKeepsWhatItLeadsTo)
{
    ScratchEnvironment env ("out-link");
    const auto share = env.home() / ".local" / "share";
    const auto music = env.root / "Music";
    touch (music / "vantelo_1_0.wav");
    touch (music / ".vantelo_1_0.wav.vantelo-Ab12cd");
    touch (music / "preview_cache" / "mine.wav");
    fs::create_directories (share);
    fs::create_directory_symlink (music, share / "vantelo");
    OutputFolder folder;
    expectOneNotice (cleanUp (folder));
    EXPECT_TRUE (fs::exists (music / "vantelo_1_0.wav"));
    EXPECT_TRUE (fs::exists (music / ".vantelo_1_0.wav.vantelo-Ab12cd"));
    EXPECT_TRUE (fs::exists (music / "preview_cache" / "mine.wav"));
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

TEST (OutputFolder, NoStartRemovesWhatARunningInstanceLists)
{
    ScratchEnvironment env ("out-second");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    auto first = std::make_unique<OutputFolder>();
    EXPECT_EQ (cleanUp (*first), "");
    EXPECT_TRUE (first->holdsLock());
    touch (dir / "vantelo_1_0.wav"); // the first instance's new result
    touch (dir / ".vantelo_1_0.wav.Ab12cd"); // and its save under way

    OutputFolder second;
    expectOneNotice (cleanUp (second));
    EXPECT_TRUE (second.holdsLock());
    EXPECT_TRUE (fs::exists (dir / "vantelo_1_0.wav"));
    EXPECT_TRUE (fs::exists (dir / ".vantelo_1_0.wav.Ab12cd"));
    const auto secondResult = second.tempOutputPath(); // it still saves its own results
    touch (secondResult);

    // The first instance ends; the second still lists its result, so a third start keeps it.
    first.reset();
    OutputFolder third;
    expectOneNotice (cleanUp (third));
    EXPECT_TRUE (fs::exists (secondResult));
}

TEST (OutputFolder, NoFileNamedInTheFolderTakesARunningInstancesLock)
{
    // What someone does to the files in the folder while an instance runs: none of it
    // lets a later start remove that instance's results, or stops its saves.
    const struct
    {
        const char* what;
        void (*tamper) (const fs::path& dir, const fs::path& outside);
    } cases[] = {
        { "every hidden file removed",
          [] (const fs::path& dir, const fs::path&) {
              for (const auto& e : fs::directory_iterator (dir))
                  if (e.path().filename().string().front() == '.')
                      fs::remove_all (e.path());
          } },
        { "a folder named as a lock file",
          [] (const fs::path& dir, const fs::path&) {
              fs::remove_all (dir / ".instance.lock");
              fs::create_directory (dir / ".instance.lock");
          } },
        { "a link named as a lock file",
          [] (const fs::path& dir, const fs::path& outside) {
              fs::remove_all (dir / ".instance.lock");
              touch (outside / "target");
              fs::create_symlink (outside / "target", dir / ".instance.lock");
          } },
    };
    for (const auto& c : cases)
    {
        ScratchEnvironment env ("out-tampered");
        const auto dir = env.home() / ".local" / "share" / "vantelo";
        OutputFolder running;
        EXPECT_EQ (cleanUp (running), "") << c.what;
        const auto before = running.tempOutputPath();
        touch (before);
        c.tamper (dir, env.root / "outside");
        {
            OutputFolder later; // started before the running one writes again
            expectOneNotice (cleanUp (later));
            EXPECT_TRUE (fs::exists (before)) << c.what;
        }

        const auto refusal = running.saveRefusal (1000);
        EXPECT_FALSE (refusal.has_value()) << c.what << ": " << refusal->reason;
        const auto after = running.tempOutputPath();
        touch (after);
        OutputFolder later;
        expectOneNotice (cleanUp (later));
        EXPECT_TRUE (fs::exists (before)) << c.what;
        EXPECT_TRUE (fs::exists (after)) << c.what;
    }
}

TEST (OutputFolder, AFolderMadeOnlyWhileRunningIsLockedBeforeResultsGoThere)
{
    const struct
    {
        const char* what;
        void (*before) (const fs::path& dir); // before the start
        void (*during) (const fs::path& dir); // after it, before a result is named
    } cases[] = {
        { "removed while running", [] (const fs::path&) {}, [] (const fs::path& dir) { fs::remove_all (dir); } },
        { "a file in its place at the start, removed later",
          [] (const fs::path& dir) { touch (dir); },
          [] (const fs::path& dir) { fs::remove (dir); } },
    };
    for (const auto& c : cases)
    {
        ScratchEnvironment env ("out-made-anew");
        const auto dir = env.home() / ".local" / "share" / "vantelo";
        c.before (dir);
        OutputFolder running;
        cleanUp (running);
        c.during (dir);

        const auto result = running.tempOutputPath(); // makes the folder
        EXPECT_FALSE (running.saveRefusal (1000).has_value()) << c.what;
        touch (result);
        EXPECT_TRUE (running.holdsLock()) << c.what;
        OutputFolder later;
        expectOneNotice (cleanUp (later));
        EXPECT_TRUE (fs::exists (result)) << c.what;
    }
}

TEST (OutputFolder, WithoutHomeOnlyAPrivateTemporaryFolderIsUsed)
{
    ScratchEnvironment env ("out-nohome");
    unsetenv ("HOME");
    {
        OutputFolder folder;
        EXPECT_EQ (folder.directory(), (env.tmp() / "vantelo").string());
        struct stat st
        {};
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

    // Neither usable: no folder, one line; results are named but refused a file.
    fs::remove_all (env.tmp() / ("vantelo-" + std::to_string (geteuid())));
    touch (env.tmp() / ("vantelo-" + std::to_string (geteuid()))); // a file where the folder would be
    {
        OutputFolder folder;
        EXPECT_EQ (folder.directory(), "");
        expectOneNotice (cleanUp (folder));
        EXPECT_NE (folder.tempOutputPath(), folder.tempOutputPath());
        const auto refusal = folder.saveRefusal (1000);
        ASSERT_TRUE (refusal.has_value());
        EXPECT_EQ (loggedText (refusal->reason), "no private folder for results can be made in " + env.tmp().string());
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
    const auto log = cleanUp (folder);
    expectOneNotice (log);
    EXPECT_NE (log.find ("cannot be made (Not a directory)"), std::string::npos) << log;
    EXPECT_TRUE (folder.saveRefusal (1000).has_value());
}

TEST (OutputFolder, AFolderThatCannotTakeTheResultSaysWhereAndWhy)
{
    ScratchEnvironment env ("out-refusal");
    const uint64_t threeMinutes = 180ull * 48000 * 2 * 3;
    SmallDisk full (env.root / "full", "size=30m", 0);
    SmallDisk readOnly (env.root / "ro", "size=30m", MS_RDONLY);
    if (! full.mounted || ! readOnly.mounted)
        GTEST_SKIP() << "mounting a small file system is not allowed here";

    touch (env.root / "home-file");
    const struct
    {
        fs::path dir;
        bool noRoom;
        std::string reason;
    } cases[] = {
        { full.at / "vantelo", true, "the disk of " + (full.at / "vantelo").string() + " is full (" },
        { readOnly.at, false, "the folder " + readOnly.at.string() + " is not writable (Read-only file system)" },
        { readOnly.at / "vantelo",
          false,
          "the folder " + (readOnly.at / "vantelo").string() + " cannot be made (Read-only file system)" },
        { env.root / "home-file" / "vantelo",
          false,
          "the folder " + (env.root / "home-file" / "vantelo").string() + " cannot be made (Not a directory)" },
    };
    for (const auto& c : cases)
    {
        OutputFolder folder (c.dir.string());
        const auto refusal = folder.saveRefusal (threeMinutes);
        ASSERT_TRUE (refusal.has_value()) << c.dir;
        EXPECT_EQ (refusal->noRoom, c.noRoom) << c.dir;
        EXPECT_EQ (loggedText (refusal->reason).rfind (c.reason, 0), 0u) << loggedText (refusal->reason);
        // A result made there is still named, each by its own path, in the folder it would have had.
        const auto a = folder.tempOutputPath(), b = folder.tempOutputPath();
        EXPECT_NE (a, b);
        EXPECT_EQ (fs::path (a).parent_path(), c.dir);
    }
    EXPECT_FALSE (OutputFolder ((env.root / "roomy").string()).saveRefusal (threeMinutes).has_value());
}

TEST (OutputFolder, ALinkToAMissingFolderIsNamedAsSuch)
{
    // The system only says "File exists" of a link that points nowhere.
    ScratchEnvironment env ("out-dangling");
    const fs::path gone = env.root / "gone", link = env.root / "link", parentLink = env.root / "parent-link";
    fs::create_symlink (gone, link);
    fs::create_symlink (gone, parentLink);
    const struct
    {
        fs::path dir;
        std::string reason;
    } cases[] = {
        { link, "the folder " + link.string() + " cannot be made (it is a link to a missing folder, " + gone.string() + ")" },
        { parentLink / "vantelo",
          "the folder " + (parentLink / "vantelo").string() + " cannot be made (" + parentLink.string()
              + " is a link to a missing folder, " + gone.string() + ")" },
    };
    for (const auto& c : cases)
    {
        const auto refusal = OutputFolder (c.dir.string()).saveRefusal (1000);
        ASSERT_TRUE (refusal.has_value()) << c.dir;
        EXPECT_EQ (loggedText (refusal->reason), c.reason);
        EXPECT_FALSE (fs::exists (gone)); // nothing was made where the link points
    }
}

// A folder for results reached through another user's link in a shared sticky folder (as
// /tmp) is the neighbour's choice: nothing is made or saved there, and the save says why.
TEST (OutputFolder, NoFolderIsMadeThroughANeighboursLinkInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's is made by the superuser";
    ScratchEnvironment env ("out-neighbour");
    const fs::path shared = env.root / "shared", mine = env.root / "mine", dir = shared / "dl" / "vantelo";
    fs::create_directories (shared);
    fs::create_directories (mine);
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
    fs::create_directory_symlink (mine, shared / "dl");
    ASSERT_EQ (::lchown ((shared / "dl").c_str(), 65534, 65534), 0);
    const OutputFolder out (dir.string());
    const auto refusal = out.saveRefusal (1000);
    ASSERT_TRUE (refusal.has_value());
    EXPECT_EQ (loggedText (refusal->reason),
               "the folder " + dir.string() + ": it leads through " + (shared / "dl").string()
                   + ", another user's link in a shared folder");
    EXPECT_EQ (out.directory(), "");
    EXPECT_TRUE (fs::is_empty (mine));
}

/** Holds the folder's lock alone in another process, as an instance does while it cleans
    up at its start, and removes every result file there when told to, as that clean-up
    does, before it lets go. */
struct InstanceCleaningUp
{
    pid_t pid = -1;
    int go = -1;
    explicit InstanceCleaningUp (const fs::path& dir)
    {
        int ready[2], tell[2];
        if (::pipe (ready) != 0 || ::pipe (tell) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            const int fd = ::open (dir.c_str(), O_RDONLY | O_DIRECTORY);
            char c = ::flock (fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void) ! ::write (ready[1], &c, 1);
            (void) ! ::read (tell[0], &c, 1);
            for (const auto& e : fs::directory_iterator (dir))
                if (OutputFolder::isResultFileName (e.path().filename().string()))
                    fs::remove (e.path());
            _exit (0);
        }
        ::close (ready[1]);
        ::close (tell[0]);
        go = tell[1];
        char c = 'n';
        if (::read (ready[0], &c, 1) != 1 || c != 'y')
            pid = -1;
        ::close (ready[0]);
    }
    /** Removes the result files, lets go of the lock and ends. */
    void finish()
    {
        (void) ! ::write (go, "x", 1);
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (go);
    }
};

TEST (OutputFolder, NoResultIsWrittenWhileAnotherInstanceCleansUp)
{
    ScratchEnvironment env ("out-sweeping");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    fs::create_directories (dir);
    InstanceCleaningUp other (dir);
    ASSERT_GT (other.pid, 0);

    // This start waits for the lock a little, then goes on without it.
    OutputFolder starting;
    expectOneNotice (cleanUp (starting));
    EXPECT_FALSE (starting.holdsLock());

    // A result made meanwhile is written only once this instance holds the lock again: the
    // other's clean-up, however late it runs, cannot take it.
    const auto result = starting.tempOutputPath();
    std::atomic<bool> allowed { false };
    std::thread save ([&] {
        if (! starting.saveRefusal (1000))
        {
            allowed = true;
            touch (result);
        }
    });
    // Longer than a start-up waits for the lock: the save must still be waiting.
    std::this_thread::sleep_for (std::chrono::milliseconds (3000));
    EXPECT_FALSE (allowed.load());
    other.finish();
    save.join();
    EXPECT_TRUE (allowed.load());
    EXPECT_TRUE (fs::exists (result));
    EXPECT_TRUE (starting.holdsLock());

    // It holds the lock from then on: a later start keeps the result.
    OutputFolder later;
    expectOneNotice (cleanUp (later));
    EXPECT_TRUE (fs::exists (result));
}

// A new result never takes a name another file holds: another instance's result, or an
// earlier run's kept while that one runs, whatever the clock says. Its name is taken at
// once by an empty file made only where nothing was, and the finished file replaces that
// empty file and nothing else.
TEST (OutputFolder, ANewResultNeverTakesANameAnotherFileHolds)
{
    ScratchEnvironment env ("out-unique");
    const auto dir = env.home() / ".local" / "share" / "vantelo";
    OutputFolder folder;
    EXPECT_EQ (cleanUp (folder), "");
    const auto text = [] (const fs::path& p) {
        std::ifstream in (p);
        return std::string ((std::istreambuf_iterator<char> (in)), {});
    };

    // The next counter value is taken under every millisecond of the next seconds, as by
    // a run whose clock stood five seconds ahead.
    long long ms = 0;
    int counter = 0;
    ASSERT_EQ (std::sscanf (fs::path (folder.tempOutputPath()).filename().c_str(), "vantelo_%lld_%d.wav", &ms, &counter), 2);
    const auto theirs = [&] (long long t) {
        return dir / ("vantelo_" + std::to_string (t) + "_" + std::to_string (counter + 1) + ".wav");
    };
    for (long long t = ms; t < ms + 5000; ++t)
        std::ofstream (theirs (t)) << "theirs";
    const auto mine = folder.tempOutputPath();
    ASSERT_TRUE (OutputFolder::isResultFileName (fs::path (mine).filename().string()));
    EXPECT_EQ (fs::file_size (mine), 0u) << mine;
    const auto staged = dir / ".vantelo_staged.wav.vantelo-Ab12Cd";
    std::ofstream (staged) << "result";
    ASSERT_TRUE (folder.placeResult (staged, mine));
    EXPECT_EQ (text (mine), "result");
    EXPECT_FALSE (fs::exists (staged));
    for (long long t = ms; t < ms + 5000; t += 499)
        EXPECT_EQ (text (theirs (t)), "theirs") << t;

    // A file put in place of the empty one stays, and so does the finished file.
    const auto taken = folder.tempOutputPath();
    fs::remove (taken);
    std::ofstream (taken) << "theirs";
    std::ofstream (staged) << "result";
    errno = 0;
    EXPECT_FALSE (folder.placeResult (staged, taken));
    EXPECT_EQ (errno, EEXIST);
    EXPECT_EQ (text (taken), "theirs");
    EXPECT_EQ (text (staged), "result");
    // With its empty file gone and nothing in its place, the name is still the result's.
    const auto freed = folder.tempOutputPath();
    fs::remove (freed);
    ASSERT_TRUE (folder.placeResult (staged, freed));
    EXPECT_EQ (text (freed), "result");

    // Two instances naming results at the same moment, their counters alike, never share a name.
    const auto childList = env.root / "child-names";
    const pid_t pid = ::fork();
    ASSERT_GE (pid, 0);
    const auto nameMany = [&folder] {
        std::vector<std::string> names;
        for (int i = 0; i < 200; ++i)
            names.push_back (folder.tempOutputPath());
        return names;
    };
    if (pid == 0)
    {
        std::ofstream out (childList);
        for (const auto& n : nameMany())
            out << n << "\n";
        out.close();
        ::_exit (0);
    }
    std::set<std::string> all;
    for (const auto& n : nameMany())
        all.insert (n);
    int status = 0;
    ::waitpid (pid, &status, 0);
    std::ifstream in (childList);
    for (std::string n; std::getline (in, n);)
        all.insert (n);
    EXPECT_EQ (all.size(), 400u);
}
