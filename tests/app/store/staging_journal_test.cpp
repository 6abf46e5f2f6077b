// The notes of temporary files: a start removes what a killed writer left beside its
// destination, and nothing a running writer still holds, nothing outside the notes,
// nothing without a temporary file's name, nothing but the very file noted, and nothing
// at all in a staging folder that is not a private folder of this user.

#include "generation/export_target.h"
#include "model/quoted_name.h"
#include "store/json_file.h"
#include "store/own_files.h"
#include "store/staging_journal.h"
#include "support/printed_text.h"
#include "vantelo_engine.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using vantelo::StagingJournal;

namespace
{
struct Scratch
{
    fs::path root = fs::temp_directory_path() / ("vantelo-journal-" + std::to_string (::getpid()));
    Scratch() { fs::create_directories (root / "music"); }
    ~Scratch() { fs::remove_all (root); }
};

std::set<std::string> names (const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator (dir))
        out.insert (e.path().filename().string());
    return out;
}

/** Runs work in a child that then waits to be killed, and kills it with SIGKILL once the
    work is done: what the child wrote stays as a kill leaves it. */
template <typename Work>
void killedAfter (Work work)
{
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        work();
        char c = 1;
        (void) ::write (ready[1], &c, 1);
        ::pause();
        ::_exit (0);
    }
    char c = 0;
    EXPECT_EQ (::read (ready[0], &c, 1), 1);
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    ::close (ready[0]);
    ::close (ready[1]);
}

std::string startUp (StagingJournal& journal)
{
    return printedBy ([&journal] (std::FILE* log) { journal.removeAbandoned (log); });
}
} // namespace

TEST (StagingJournal, AStartRemovesOnlyWhatAKilledWriterLeft)
{
    Scratch s;
    const auto notes = (s.root / "data" / "staging").string();
    const auto music = s.root / "music";
    std::ofstream (music / "song.wav") << "the user's file";
    std::ofstream (music / ".song.wav.Ab12cd") << "the user's own hidden file, never noted";

    // A copy and a save killed mid-write, through the two ways writes are made.
    killedAfter ([&] {
        StagingJournal journal (notes);
        StagingJournal::install (&journal);
        std::string copy, save;
        StagingJournal::createNotedFile ((music / ".song.wav.vantelo-").string(), copy);
        StagingJournal::createNotedFile ((music / ".other.flac.vantelo-").string(), save);
    });
    // A note whose file is not a temporary file's name is never followed.
    killedAfter ([&] {
        StagingJournal journal (notes);
        journal.begin ((music / "song.wav").string());
    });
    ASSERT_EQ (names (music).size(), 4u);

    // A writer still running keeps its file.
    StagingJournal running (notes);
    StagingJournal::install (&running);
    std::string live;
    const int fd = StagingJournal::createNotedFile ((music / ".live.wav.").string(), live);
    ASSERT_GE (fd, 0);

    StagingJournal next (notes);
    EXPECT_EQ (startUp (next), "[Vantelo] Removed 2 temporary file(s) of interrupted saves\n");
    EXPECT_EQ (names (music), (std::set<std::string> { "song.wav", ".song.wav.Ab12cd", fs::path (live).filename().string() }));
    EXPECT_EQ (names (notes).size(), 1u); // the running writer's note

    // Once its file is gone the running writer's note goes too; nothing is left to do.
    ::close (fd);
    fs::remove (live);
    StagingJournal::noteEnd (live);
    EXPECT_TRUE (names (notes).empty());
    EXPECT_EQ (startUp (next), "");
    StagingJournal::install (nullptr);
}

// A writer killed between making its staged file and noting what it made leaves a file the
// note names only by its path, empty as often as not: the next start removes it whatever
// its size, by its temporary name, while it is a file of the user's with no other name, in
// the folder the note names (reached through no link), made no earlier than its note. A file the note could
// not have made (older than the note, another's, with a second name) stays.
TEST (StagingJournal, AFileMadeButNotYetNotedIsRemovedWhateverItsSize)
{
    Scratch s;
    const auto notes = (s.root / "data" / "staging").string();
    const auto music = s.root / "music";
    fs::create_directories (s.root / "real");
    fs::create_symlink (s.root / "real", s.root / "linked");
    const auto name = [] (const fs::path& folder, const std::string& leaf) { return (folder / leaf).string(); };
    const std::string older = name (music, ".older.wav.vantelo-Older1");
    std::ofstream (older) << "made before its note";
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const std::string twice = name (music, ".twice.wav.vantelo-Twice1");
    killedAfter ([&] {
        StagingJournal journal (notes);
        for (const auto& [path, bytes] : std::vector<std::pair<std::string, size_t>> {
                 { name (music, ".empty.wav.vantelo-Empty1"), 0 },
                 { name (music, ".part.wav.vantelo-Part01"), 70000 },
                 { older, 0 },
                 { twice, 0 },
                 { name (s.root / "linked", ".via.wav.vantelo-Via001"), 0 },
             })
        {
            journal.begin (path);
            if (path == older)
                continue; // noted, never made: the file there is not this writer's
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const std::string data (bytes, 'x');
            (void) ::write (fd, data.data(), data.size());
            ::close (fd);
        }
        fs::create_hard_link (twice, music / "twice-kept.wav");
    });
    ASSERT_EQ (names (music).size(), 5u);
    StagingJournal next (notes);
    // The note names the folder as it was reached when the file was begun (through the link,
    // its real folder): that file is the writer's too.
    EXPECT_EQ (startUp (next), "[Vantelo] Removed 3 temporary file(s) of interrupted saves\n");
    EXPECT_EQ (names (music),
               (std::set<std::string> { ".older.wav.vantelo-Older1", ".twice.wav.vantelo-Twice1", "twice-kept.wav" }));
    EXPECT_TRUE (names (s.root / "real").empty());
    EXPECT_TRUE (names (notes).empty());
}

// A second signal ends the process at once: every temporary file it made goes first, also
// one that no save or copy has listed yet, and none is begun after that sweep.
TEST (StagingJournal, AnEndingProcessRemovesWhatItMadeAndBeginsNothingMore)
{
    Scratch s;
    const auto notes = (s.root / "data" / "staging").string();
    const auto music = s.root / "music";
    const auto input = s.root / "tone.wav";
    ASSERT_EQ (std::system (("sox -n -r 8000 -c 1 '" + input.string() + "' synth 1 sine 440").c_str()), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        StagingJournal journal (notes);
        StagingJournal::install (&journal);
        std::string made, replaced, saved;
        ::close (StagingJournal::createNotedFile ((music / ".a.wav.vantelo-").string(), made));
        ::close (StagingJournal::createNotedFile ((music / ".b.wav.vantelo-").string(), replaced));
        // Another file now sits at the second name: it is not what was made, so it stays.
        std::ofstream (music / "other") << "not the noted file";
        fs::rename (music / "other", replaced);
        // A save put its own new file at the third name: the journal knows that one from
        // the save itself, with no word from the caller.
        ::close (StagingJournal::createNotedFile ((music / ".d.wav.vantelo-").string(), saved));
        // A file whose folder was moved after it was made is removed where it now is.
        std::string inMoved;
        fs::create_directories (music / "sub");
        ::close (StagingJournal::createNotedFile ((music / "sub" / ".e.wav.vantelo-").string(), inMoved));
        fs::rename (music / "sub", music / "sub2");
        VanteloEngine* engine = vantelo_engine_create();
        if (vantelo_load_audio (engine, input.c_str()) != 0 || vantelo_save_audio (engine, saved.c_str()) != 0)
            ::_exit (5);
        const int removed = StagingJournal::removeAllNotedBeforeEnding();
        std::thread ([music] {
            std::string late;
            ::close (StagingJournal::createNotedFile ((music / ".c.wav.vantelo-").string(), late));
        }).detach();
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // on purpose: no late file may appear within it
        ::_exit (removed != 3                           ? 1
                     : fs::exists (made)                ? 2
                     : ! fs::exists (replaced)          ? 3
                     : fs::exists (saved)               ? 6
                     : ! names (music / "sub2").empty() ? 7
                     : names (music).size() != 2        ? 4
                                                        : 0);
    }
    int status = -1;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    // 1 wrong count, 2 made file kept, 3 other file removed, 4 a file begun late, 5 the save
    // failed, 6 the saved file kept, 7 the file in the moved folder kept
    EXPECT_EQ (WEXITSTATUS (status), 0);
    // Only the file that took the second name, and the moved folder, now empty.
    EXPECT_EQ (names (music).size(), 2u);
    EXPECT_TRUE (fs::is_empty (music / "sub2"));
}

namespace
{
/** Moves folder to moved as soon as a file whose name starts with prefix is made in it,
    the way a user's file manager would in the middle of a write; everything else goes to
    the journal as the engine's own notes do. */
struct MoveFolderOnMade
{
    static inline fs::path folder, moved;
    static inline std::string prefix;
    static void hook (const char* staged, int step, void*)
    {
        if (step == 2)
            StagingJournal::noteMade (staged);
        else if (step != 0)
            StagingJournal::noteBegin (staged);
        else
            StagingJournal::noteEnd (staged);
        if (step == 2 && fs::path (staged).filename().string().starts_with (prefix) && fs::exists (folder))
            fs::rename (folder, moved);
    }
};
} // namespace

TEST (StagingJournal, AWriteWhoseFolderWasMovedRemovesItsFilesWhereTheyAreAndSaysSo)
{
    Scratch s;
    const auto notes = s.root / "data" / "staging";
    const auto sub = s.root / "music" / "sub", moved = s.root / "music" / "sub2";
    StagingJournal journal (notes.string());
    StagingJournal::install (&journal);
    const auto reset = [&] {
        fs::remove_all (moved);
        fs::remove_all (sub);
        fs::create_directories (sub);
    };

    // The journal alone: a file made, then its folder moved, is removed where it now is
    // when its write ends; another file that took the other noted name stays.
    reset();
    std::string made, replaced;
    ::close (StagingJournal::createNotedFile ((sub / ".a.wav.vantelo-").string(), made));
    ::close (StagingJournal::createNotedFile ((sub / ".b.wav.vantelo-").string(), replaced));
    fs::rename (sub, moved);
    std::ofstream (moved / "other") << "not the noted file";
    fs::rename (moved / "other", moved / fs::path (replaced).filename());
    StagingJournal::noteEnd (made);
    StagingJournal::noteEnd (replaced);
    EXPECT_EQ (names (moved), (std::set<std::string> { fs::path (replaced).filename().string() }));

    const auto input = s.root / "tone.wav";
    ASSERT_EQ (std::system (("sox -n -r 8000 -c 1 -b 24 '" + input.string() + "' synth 0.5 sine 440").c_str()), 0);
    const std::string dst = (sub / "x.flac").string();
    const std::string said = dst + ": its folder was moved to " + moved.string() + " during the export";
    const int in = ::open (input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (in, 0);

    // A conversion: the folder moves once the converter's own file is made beside the
    // export's; both are removed in the folder's new place.
    reset();
    MoveFolderOnMade::folder = sub;
    MoveFolderOnMade::moved = moved;
    MoveFolderOnMade::prefix = "..x.flac.vantelo-";
    vantelo_set_staging_hook (&MoveFolderOnMade::hook, nullptr);
    const auto converted = vantelo::exportLibraryFile (in, input.string(), nullptr, dst, 1, 16);
    StagingJournal::install (&journal); // the journal's own hook again
    EXPECT_FALSE (converted.ok);
    EXPECT_EQ (vantelo::loggedText (converted.why), said);
    EXPECT_TRUE (fs::exists (moved));
    EXPECT_EQ (names (moved), std::set<std::string> {});

    // A byte copy: the folder moves once the copy is written, before it takes its name.
    reset();
    std::string why;
    EXPECT_FALSE (vantelo::copyOpenFileStaged (in, input.string(), (sub / "x.wav").string(), &why, [&] (const std::string&) {
        fs::rename (sub, moved);
        return std::string();
    }));
    EXPECT_EQ (vantelo::loggedText (why),
               (sub / "x.wav").string() + ": its folder was moved to " + moved.string() + " during the export");
    EXPECT_EQ (names (moved), std::set<std::string> {});

    // A folder removed rather than moved is named so.
    reset();
    EXPECT_FALSE (vantelo::copyOpenFileStaged (in, input.string(), (sub / "x.wav").string(), &why, [&] (const std::string&) {
        fs::remove_all (sub);
        return std::string();
    }));
    EXPECT_EQ (vantelo::loggedText (why), (sub / "x.wav").string() + ": its folder was removed during the export");

    ::close (in);
    EXPECT_TRUE (names (notes).empty());
    StagingJournal::install (nullptr);
}

TEST (StagingJournal, FinishedAndFailedWritesLeaveNoNotes)
{
    Scratch s;
    const auto notes = s.root / "data" / "staging";
    StagingJournal journal (notes.string());
    StagingJournal::install (&journal);
    std::ofstream (s.root / "music" / "a.wav") << "audio";
    EXPECT_TRUE (vantelo::copyFileStaged ((s.root / "music" / "a.wav").string(), (s.root / "music" / "b.wav").string()));
    EXPECT_FALSE (vantelo::copyFileStaged ((s.root / "music" / "a.wav").string(), (s.root / "nowhere" / "c.wav").string()));
    EXPECT_EQ (names (s.root / "music"), (std::set<std::string> { "a.wav", "b.wav" }));
    EXPECT_TRUE (! fs::exists (notes) || names (notes).empty());
    StagingJournal::install (nullptr);
}

namespace
{
void writeFile (const fs::path& p, const std::string& text)
{
    fs::create_directories (p.parent_path());
    std::ofstream (p, std::ios::binary) << text;
}

/** The identity a note would record for the file at p, as a note holds it. */
std::string identityText (const fs::path& p)
{
    const int fd = ::open (p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    EXPECT_GE (fd, 0) << p;
    const auto id = vantelo::own_files::identityOf (fd);
    ::close (fd);
    return id ? id->toText() : std::string();
}

std::string note (const std::string& path, const std::string& identity)
{
    return identity.empty() ? path : path + std::string (1, '\0') + identity;
}
} // namespace

TEST (StagingJournal, ANoteRemovesOnlyTheVeryFileItNamedByAPathWithoutLinks)
{
    Scratch s;
    const auto home = s.root / "home";
    const auto notes = home / "share" / "staging";
    const auto music = home / "Music";
    fs::create_directories (notes);
    fs::permissions (notes, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink (music, home / "linked");

    // Files of the user's, some with the program's temporary-name marker, each named by
    // a note that anything but this program's own write could have left.
    const auto staged = [&] (const std::string& name) {
        writeFile (music / name, "user data");
        return music / name;
    };
    const auto bashrc = home / ".bashrc.backup";
    writeFile (bashrc, "user data");
    const auto configBackup = staged (".config.backup");
    const auto viaDotDot = staged (".a.wav.vantelo-Dd0001");
    const auto viaLink = staged (".b.wav.vantelo-Ln0001");
    const auto replaced = staged (".c.wav.vantelo-Re0001");
    const std::string replacedIdentity = identityText (replaced);
    fs::remove (replaced);
    writeFile (home / "hold", "keeps the old inode from being reused at once");
    writeFile (replaced, "a file of the user's that took the name later");
    const auto relative = staged (".d.wav.vantelo-Rl0001");
    const auto genuine = staged (".e.wav.vantelo-Ok0001");
    const auto linkTarget = staged ("target.wav");
    fs::create_symlink (linkTarget, music / ".f.wav.vantelo-Sy0001");
    fs::create_directory (music / ".g.wav.vantelo-Dr0001");
    const auto held = staged (".h.wav.vantelo-Hd0001");

    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        { "a foreign note naming ~/.bashrc.backup", note (bashrc.string(), identityText (bashrc)) },
        { "a file without the temporary marker", note (configBackup.string(), identityText (configBackup)) },
        { "a relative path (the start folder is home)", note ("Music/" + relative.filename().string(), identityText (relative)) },
        { "a path through /../", note ((music / ".." / "Music" / viaDotDot.filename()).string(), identityText (viaDotDot)) },
        { "a path through a linked folder", note ((home / "linked" / viaLink.filename()).string(), identityText (viaLink)) },
        { "a file replaced by another of the same name", note (replaced.string(), replacedIdentity) },
        { "a note without the file's identity", note (genuine.string(), "") },
        { "a note with a damaged identity", note (genuine.string(), "1 2 x") },
        { "a link with the temporary marker", note ((music / ".f.wav.vantelo-Sy0001").string(), identityText (linkTarget)) },
        { "a folder with the temporary marker", note ((music / ".g.wav.vantelo-Dr0001").string(), "") },
    };
    int n = 0;
    for (const auto& c : cases)
        writeFile (notes / (std::to_string (900000 + ++n) + "-1.staged"), c.text);
    writeFile (notes / "900100-1.staged", note (genuine.string(), identityText (genuine)));
    writeFile (notes / "900101-1.draft", genuine.string());
    writeFile (notes / "chapter1.draft", "the user's draft"); // not a note's name
    // A note a running writer holds locked.
    writeFile (notes / "900102-1.staged", note (held.string(), identityText (held)));
    const int lockFd = ::open ((notes / "900102-1.staged").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ (::flock (lockFd, LOCK_EX), 0);

    StagingJournal next (notes.string());
    {
        const ScopedCurrentFolder inHome (home);
        EXPECT_EQ (startUp (next), "[Vantelo] Removed 1 temporary file(s) of interrupted saves\n");
    }
    EXPECT_FALSE (fs::exists (genuine));
    for (const auto& kept : { bashrc, configBackup, viaDotDot, viaLink, replaced, relative, linkTarget, held })
        EXPECT_TRUE (fs::exists (kept)) << kept;
    EXPECT_TRUE (fs::is_symlink (music / ".f.wav.vantelo-Sy0001"));
    EXPECT_TRUE (fs::is_directory (music / ".g.wav.vantelo-Dr0001"));
    // Every note is gone but the held one; a file that merely ends in .draft stays.
    EXPECT_EQ (names (notes), (std::set<std::string> { "chapter1.draft", "900102-1.staged" }));
    ::close (lockFd);
}

TEST (StagingJournal, AStagingFolderThatIsNotAPrivateFolderOfTheUsersIsLeftAlone)
{
    Scratch s;
    const auto share = s.root / "share";
    const auto docs = s.root / "Docs";
    fs::create_directories (share);
    // What a note and a draft of the user's own could look like, and a file they name.
    writeFile (docs / "chapter1.draft", "the user's draft");
    writeFile (docs / "1-1.draft", "the user's draft");
    writeFile (docs / ".paper.tex.vantelo-AbCdEf", "user data");
    writeFile (docs / "1-2.staged",
               note ((docs / ".paper.tex.vantelo-AbCdEf").string(), identityText (docs / ".paper.tex.vantelo-AbCdEf")));
    fs::permissions (docs, fs::perms::owner_all, fs::perm_options::replace);
    const auto before = names (docs);

    struct Case
    {
        const char* what;
        std::function<void (const fs::path&)> make;
        bool saysSo;
    };
    const Case cases[] = {
        { "a link to the user's folder", [&] (const fs::path& at) { fs::create_directory_symlink (docs, at); }, true },
        { "a folder others may write into",
          [&] (const fs::path& at) {
              fs::create_directory (at);
              fs::copy (docs, at);
              fs::permissions (at, fs::perms::all, fs::perm_options::replace);
          },
          true },
        { "a file", [&] (const fs::path& at) { writeFile (at, "x"); }, true },
        { "nothing", [] (const fs::path&) {}, false },
    };
    for (const auto& c : cases)
    {
        const auto staging = share / "staging";
        fs::remove_all (staging);
        c.make (staging);
        const auto inside = fs::is_directory (staging) ? names (staging) : std::set<std::string>();
        StagingJournal journal (staging.string());
        const std::string log = startUp (journal);
        EXPECT_EQ (log.find ("is not a private folder of this user; nothing in it is removed") != std::string::npos, c.saysSo)
            << c.what << ": " << log;
        EXPECT_EQ (names (docs), before) << c.what;
        if (fs::is_directory (staging))
        {
            EXPECT_EQ (names (staging), inside) << c.what;
        }
        fs::remove_all (staging);
    }
    EXPECT_TRUE (fs::exists (docs / ".paper.tex.vantelo-AbCdEf"));
}

TEST (StagingJournal, AConfigurationWriteCutShortIsRemovedAtTheNextStart)
{
    Scratch s;
    const auto notes = s.root / "data" / "staging";
    const auto config = s.root / "config";
    fs::create_directories (config);
    writeFile (config / "app-settings.json", "{}");

    // The writer dies of a file-size limit in the middle of writing its temporary file,
    // as a kill would leave it.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        StagingJournal journal (notes.string());
        StagingJournal::install (&journal);
        const rlimit limit { 4096, 4096 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        vantelo::writeFileAtomically (config / "app-settings.json", std::string (1 << 20, ' '));
        ::_exit (0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFSIGNALED (status));
    const auto left = names (config);
    ASSERT_EQ (left.size(), 2u);
    const std::string temp = *std::find_if (
        left.begin(), left.end(), [] (const std::string& n) { return n != "app-settings.json"; });
    EXPECT_EQ (temp.rfind (".app-settings.json.vantelo-", 0), 0u) << temp;

    StagingJournal next (notes.string());
    EXPECT_EQ (startUp (next), "[Vantelo] Removed 1 temporary file(s) of interrupted saves\n");
    EXPECT_EQ (names (config), (std::set<std::string> { "app-settings.json" }));
    EXPECT_TRUE (names (notes).empty());
}
