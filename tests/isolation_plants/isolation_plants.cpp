// Leaks of process-wide state of every kind, each planted by one test (Kind.Plant) and felt by
// the next (Kind.Feel), which passes only if nothing of the plant reached it. Run as ctest runs
// tests, a process each in folders of their own, every Feel passes: the plant ended with its
// process, or its run failed for what it left (plants.py). Run in one process, every Feel
// fails, so each would feel its plant. No list of kinds stands behind this: whatever a test
// changes in its process ends with it.

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

std::string firstLineOf (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

/** A field of a process's status ("Umask"), as the kernel writes it. */
std::string statusField (pid_t pid, const std::string& field)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.starts_with (field + ":"))
            return line.substr (field.size() + 1);
    return {};
}

/** The places a test's files land: its folders, and the current folder. */
std::vector<fs::path> placesOfFiles()
{
    const auto env = [] (const char* name) { return fs::path (std::getenv (name) != nullptr ? std::getenv (name) : ""); };
    const fs::path home = env ("HOME");
    return {
        home, home / ".config" / "vantelo", env ("TMPDIR"), env ("XDG_CACHE_HOME"), env ("XDG_RUNTIME_DIR"), fs::current_path()
    };
}

void plantedTerminate()
{
    std::abort();
}

/** The processes whose parent is this one, running. */
int childrenRunning()
{
    int running = 0;
    for (const auto& entry : fs::directory_iterator ("/proc"))
    {
        const std::string stat = firstLineOf (entry.path() / "stat");
        const auto close = stat.rfind (')');
        char state = 0;
        long ppid = 0;
        if (close != std::string::npos && std::sscanf (stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2
            && ppid == getpid() && state != 'Z')
            ++running;
    }
    return running;
}

fs::path mountPoint()
{
    return fs::path (std::getenv ("TMPDIR")) / "mounted";
}
} // namespace

// The C library's.
TEST (CRandomSeed, Plant)
{
    std::srand (12345);
}
TEST (CRandomSeed, Feel)
{
    const int first = std::rand();
    std::srand (1); // the seed a process starts with
    EXPECT_EQ (first, std::rand());
}

TEST (CLocale, Plant)
{
    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);
}
TEST (CLocale, Feel)
{
    EXPECT_STREQ (std::setlocale (LC_ALL, nullptr), "C.UTF-8");
}

TEST (SignalHandling, Plant)
{
    signal (SIGUSR1, SIG_IGN);
}
TEST (SignalHandling, Feel)
{
    struct sigaction now
    {};
    sigaction (SIGUSR1, nullptr, &now);
    EXPECT_EQ (now.sa_handler, SIG_DFL);
}

// The C++ library's.
TEST (StandardOutput, Plant)
{
    std::cout << std::hex << std::setprecision (2) << std::unitbuf;
    std::cout.setstate (std::ios::badbit);
}
TEST (StandardOutput, Feel)
{
    EXPECT_EQ (std::cout.flags(), std::ios::dec | std::ios::skipws);
    EXPECT_EQ (std::cout.precision(), 6);
    EXPECT_TRUE (std::cout.good());
}

TEST (TerminateHandler, Plant)
{
    std::set_terminate (plantedTerminate);
}
TEST (TerminateHandler, Feel)
{
    EXPECT_NE (std::get_terminate(), &plantedTerminate);
}

// Qt's.
TEST (ApplicationName, Plant)
{
    QCoreApplication::setApplicationName ("planted");
}
TEST (ApplicationName, Feel)
{
    EXPECT_NE (QCoreApplication::applicationName(), "planted");
}

TEST (SearchPaths, Plant)
{
    QDir::setSearchPaths ("planted", { "/nowhere" });
}
TEST (SearchPaths, Feel)
{
    EXPECT_TRUE (QDir::searchPaths ("planted").isEmpty());
}

// The system's, kept per process.
TEST (Priority, Plant)
{
    errno = 0;
    ASSERT_EQ (setpriority (PRIO_PROCESS, 0, getpriority (PRIO_PROCESS, 0) + 5), 0);
}
TEST (Priority, Feel)
{
    // The process that started the run keeps the priority the run was given.
    EXPECT_EQ (getpriority (PRIO_PROCESS, 0), getpriority (PRIO_PROCESS, getppid()));
}

TEST (MainThreadsName, Plant)
{
    pthread_setname_np (pthread_self(), "planted");
}
TEST (MainThreadsName, Feel)
{
    EXPECT_EQ (firstLineOf ("/proc/self/comm"), firstLineOf ("/proc/" + std::to_string (getppid()) + "/comm"));
}

TEST (FileCreationMask, Plant)
{
    umask (0);
}
TEST (FileCreationMask, Feel)
{
    EXPECT_EQ (statusField (getpid(), "Umask"), statusField (getppid(), "Umask"));
}

TEST (Environment, Plant)
{
    setenv ("VANTELO_PLANTED", "1", 1);
}
TEST (Environment, Feel)
{
    EXPECT_EQ (std::getenv ("VANTELO_PLANTED"), nullptr);
}

// Files left in the home, the configuration, temporary, cache and runtime folders and the
// current folder.
TEST (FilesLeft, Plant)
{
    for (const auto& place : placesOfFiles())
    {
        fs::create_directories (place);
        std::ofstream (place / "planted.txt") << "left behind";
    }
}
TEST (FilesLeft, Feel)
{
    for (const auto& place : placesOfFiles())
        EXPECT_FALSE (fs::exists (place / "planted.txt")) << place;
}

// What a process cannot take with it: each fails its run.
TEST (ProcessLeftRunning, Plant)
{
    pid_t child = 0;
    const char* argv[] = { "sleep", "300", nullptr };
    ASSERT_EQ (posix_spawnp (&child, "sleep", nullptr, nullptr, const_cast<char**> (argv), environ), 0);
}
TEST (ProcessLeftRunning, Feel)
{
    EXPECT_EQ (childrenRunning(), 0);
}

TEST (FileSystemLeftMounted, Plant)
{
    fs::create_directories (mountPoint());
    if (mount ("tmpfs", mountPoint().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror (errno);
}
TEST (FileSystemLeftMounted, Feel)
{
    std::ifstream in ("/proc/self/mountinfo");
    for (std::string line; std::getline (in, line);)
        EXPECT_EQ (line.find (" " + mountPoint().string() + " "), std::string::npos) << line;
}

// A handler at exit ends the run with a status of its own, whatever its tests gave: the
// run of its plant fails.
TEST (HandlerAtExit, Plant)
{
    std::atexit ([] {
        std::fprintf (stderr, "[plant] the handler at exit ends the run with status 3\n");
        std::_Exit (3);
    });
}
