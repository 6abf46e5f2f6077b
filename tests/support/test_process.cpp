// The main of every test program. ctest runs each test as a program of its own, so whatever a
// test changes in its process (the C and C++ libraries' state, Qt's, the environment, a
// handler at exit) ends with it; and each run gets folders of its own, made fresh for it and
// removed after it, so no file one test leaves reaches another: its HOME (and so the
// configuration, data and state folders, which default below it), its cache, runtime and
// temporary folders, and its current folder.
//
// A program started as a test runs in two processes: this one makes the folders, starts the
// program again inside them, waits for it, and then looks for what a process cannot take
// with it when it ends and the folders' removal does not reach: processes it left running
// (this one adopts every orphan of the run, however it was started) and file systems it left
// mounted inside its folders. Each is reported as a "[Vantelo] ..." line, ended or unmounted,
// and fails the run. A test program the run starts again (a death test's child) runs its
// tests at once, inside the same folders.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** Set in the environment of the program started inside the folders. */
constexpr const char* kInsideRun = "VANTELO_TEST_RUN_FOLDER";

/** Whether a user other than the owner may pass through every folder on the way to folder
    and into it. */
bool searchableByAll (const fs::path& folder)
{
    for (fs::path at = folder;; at = at.parent_path())
    {
        struct stat st
        {};
        if (stat (at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.parent_path())
            return true;
    }
}

/** Where the run's folders go: the temporary folder asked for; but as the superuser, when
    that one is private (0700, as mktemp -d makes it), the system's shared one, since some
    tests run a step as another user (support/other_user.h), who must reach their files. */
fs::path placeOfFolders()
{
    const char* asked = std::getenv ("TMPDIR");
    const fs::path place = asked != nullptr && *asked != '\0' ? asked : "/tmp";
    if (geteuid() != 0 || searchableByAll (place) || ! searchableByAll ("/tmp"))
        return place;
    return "/tmp";
}

/** The processes whose parent is this one, by id: the name each carries and whether it has
    ended (and waits to be reaped). */
std::map<pid_t, std::pair<std::string, bool>> childrenNow()
{
    std::map<pid_t, std::pair<std::string, bool>> children;
    DIR* d = opendir ("/proc");
    if (d == nullptr)
        return children;
    while (const dirent* e = readdir (d))
    {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in (std::string ("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline (in, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf (stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == getpid())
            children[pid_t (std::atol (e->d_name))] = { stat.substr (open + 1, close - open - 1), state == 'Z' };
    }
    closedir (d);
    return children;
}

/** The mount points at or below root (deepest first, so that each can be unmounted). */
std::vector<std::string> mountsBelow (const fs::path& root)
{
    std::vector<std::string> found;
    std::ifstream in ("/proc/self/mountinfo");
    const std::string prefix = root.string() + "/";
    for (std::string line; std::getline (in, line);)
    {
        std::istringstream fields (line);
        std::string id, parent, device, within, point;
        fields >> id >> parent >> device >> within >> point;
        if (point == root.string() || point.starts_with (prefix))
            found.insert (found.begin(), point);
    }
    return found;
}

pid_t runningProgram = 0;

/** A signal that ends this process (ctest's at a time-out, a user's interrupt) ends the
    program it runs too. */
void passOn (int signal)
{
    if (runningProgram > 0)
        kill (runningProgram, signal);
}

/** Makes the run's folders, runs the program inside them, checks what it left and removes
    them: the program's exit status, or 1 for a run that left something the folders' removal
    does not reach. */
int runInFolders (char** argv)
{
    std::string pattern = (placeOfFolders() / "vantelo-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "[Vantelo] cannot make a folder for the test run in %s: %s\n", pattern.c_str(), std::strerror (errno));
        return 1;
    }
    const fs::path root = pattern;
    std::error_code ec;
    for (const char* sub : { "home", "tmp", "cache", "runtime", "work" })
        fs::create_directories (root / sub, ec);
    // As the superuser, what a test hands to another user must be reachable below HOME and
    // TMPDIR whatever the umask.
    constexpr auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
        | fs::perms::others_exec;
    for (const auto& folder : { root, root / "home", root / "tmp", root / "work" })
        fs::permissions (folder, geteuid() == 0 ? open : fs::perms::owner_all, ec);
    fs::permissions (root / "runtime", fs::perms::owner_all, ec);

    setenv (kInsideRun, root.c_str(), 1);
    setenv ("HOME", (root / "home").c_str(), 1);
    setenv ("TMPDIR", (root / "tmp").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv ("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        unsetenv (name);
    // No test depends on the user's locale: the application object's start takes the C
    // locale from the environment.
    std::vector<std::string> localeNames;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "LC_", 3) == 0 || std::strncmp (*e, "LANGUAGE=", 9) == 0)
            localeNames.emplace_back (*e, size_t (std::strchr (*e, '=') - *e));
    for (const auto& name : localeNames)
        unsetenv (name.c_str());
    setenv ("LANG", "C.UTF-8", 1);

    // Every orphan of the run becomes this process's child, so none ends unseen.
    prctl (PR_SET_CHILD_SUBREAPER, 1);
    for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
        signal (sig, passOn);
    const pid_t self = getpid();
    // Started by its own full path, as its own first argument too: the process carries the
    // program's name, and a death test's child, started by that argument, is found from the
    // run's own current folder.
    std::error_code pathError;
    const std::string program = fs::read_symlink ("/proc/self/exe", pathError).string();
    if (! pathError)
        argv[0] = const_cast<char*> (program.c_str());
    runningProgram = fork();
    if (runningProgram < 0)
    {
        std::fprintf (stderr, "[Vantelo] cannot start the test run: %s\n", std::strerror (errno));
        fs::remove_all (root, ec);
        return 1;
    }
    if (runningProgram == 0)
    {
        // Ended with this process whatever ends it (ctest ends a run past its time this way).
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self)
            _exit (1);
        for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
            signal (sig, SIG_DFL);
        if (chdir ((root / "work").c_str()) != 0)
            _exit (1);
        execv (argv[0], argv);
        std::fprintf (stderr, "[Vantelo] cannot start %s again: %s\n", argv[0], std::strerror (errno));
        _exit (1);
    }

    int status = 0;
    for (;;)
    {
        int any = 0;
        const pid_t ended = waitpid (-1, &any, 0);
        if (ended == runningProgram)
        {
            status = any;
            break;
        }
        if (ended < 0 && errno != EINTR)
            break;
    }
    runningProgram = 0;
    int result = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    if (WIFSIGNALED (status))
        std::fprintf (stderr, "[Vantelo] the test run ended on signal %d (%s)\n", WTERMSIG (status), strsignal (WTERMSIG (status)));
    const auto leave = [&result] { result = result != 0 ? result : 1; };

    // What the run started and let go may still be ending (a server told to stop, not waited
    // for): it has a moment; what still runs after it was left running.
    for (auto waited = std::chrono::milliseconds (0);; waited += std::chrono::milliseconds (20))
    {
        while (waitpid (-1, nullptr, WNOHANG) > 0)
            continue; // each one that has ended, reaped
        const auto children = childrenNow();
        if (children.empty())
            break;
        if (waited < std::chrono::seconds (3))
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            continue;
        }
        // Ending one hands its own children to this process: they are seen on the next round.
        for (const auto& [pid, what] : children)
        {
            if (! what.second)
                std::fprintf (
                    stderr, "[Vantelo] the test run left process %d (%s) running; it is ended now\n", int (pid), what.first.c_str());
            kill (pid, SIGKILL);
        }
        leave();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    for (const auto& point : mountsBelow (root))
    {
        std::fprintf (stderr, "[Vantelo] the test run left a file system mounted on %s; it is unmounted now\n", point.c_str());
        umount2 (point.c_str(), MNT_DETACH);
        leave();
    }
    fs::remove_all (root, ec);
    if (ec)
    {
        std::fprintf (stderr, "[Vantelo] cannot remove the test run's folder %s: %s\n", root.c_str(), ec.message().c_str());
        leave();
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv (kInsideRun) == nullptr)
        return runInFolders (argv);
    std::setlocale (LC_ALL, "");
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
