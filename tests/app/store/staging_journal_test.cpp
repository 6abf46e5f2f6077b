// The notes of temporary files: a start removes what a killed writer left beside its
// destination, and nothing a running writer still holds, nothing outside the notes, and
// nothing without a temporary file's name.

#include "logic/export_target.h"
#include "store/staging_journal.h"
#include "vantelo_engine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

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
    char* text = nullptr;
    size_t size = 0;
    std::FILE* log = open_memstream (&text, &size);
    journal.removeAbandoned (log);
    std::fclose (log);
    std::string out (text, size);
    std::free (text);
    return out;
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
        StagingJournal::createNotedFile ((music / ".other.flac.").string(), save);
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
    EXPECT_EQ (names (notes).size(), 1u);  // the running writer's note

    // Once its file is gone the running writer's note goes too; nothing is left to do.
    ::close (fd);
    fs::remove (live);
    StagingJournal::noteEnd (live);
    EXPECT_TRUE (names (notes).empty());
    EXPECT_EQ (startUp (next), "");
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
