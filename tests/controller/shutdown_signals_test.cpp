// The program's end on SIGTERM, in a child process that runs the controller as main does:
// a save or export under way completes (or, past the budget, is abandoned), the exit
// status is 0, and no temporary file is left; a second signal ends it at once. And a
// start that the open-file limit would cut short ends before it begins, naming the limit.

#include "controller_test_app.h"
#include "controller/ending_signals.h"
#include "support/stub_commands.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantelo;
namespace fs = std::filesystem;

namespace
{
/** Runs a program (no shell) with its standard output on a pipe. */
struct Child
{
    pid_t pid = -1;
    int out = -1;

    explicit Child (std::vector<std::string> args)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2 (fds[1], 1);
            close (fds[0]);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            execv (argv[0], argv.data());
            _exit (127);
        }
        close (fds[1]);
        out = fds[0];
    }
    ~Child()
    {
        if (out >= 0)
            close (out);
    }
    /** The first line it prints. */
    std::string line()
    {
        std::string text;
        char c = 0;
        while (::read (out, &c, 1) == 1 && c != '\n')
            text += c;
        return text;
    }
    int wait()
    {
        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    /** Its status once it has ended, or -1 when it was still running after the limit (a
        bound for a program that never ends, far past any machine's slowness): it is then
        killed and reaped. */
    int waitWithin (std::chrono::seconds limit)
    {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() - start > limit)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
};

std::string run (const std::string& command)
{
    std::string out;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets (buffer, sizeof buffer, p) != nullptr)
            out += buffer;
        pclose (p);
    }
    while (! out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

/** Hidden files of a folder. */
std::vector<std::string> hidden (const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it (folder, ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto name = it->path().filename().string();
        if (name.starts_with ("."))
            names.push_back (name);
    }
    return names;
}
} // namespace

TEST (ShutdownOnSignal, SavesAndExportsFinishOrLeaveNothingBehind)
{
    ScratchEnvironment env ("signals");
    const fs::path input = env.root / "voice.wav";
    ASSERT_EQ (run ("/usr/bin/sox -n -r 48000 -c 2 '" + input.string() + "' synth 1.5 pluck 220 sine 330 gain -6 2>&1"), "");
    // Each child has a home of its own; the save dialog answers with a file in it.
    StubCommands stubs;
    stubs.install ("zenity", {}, "echo \"$HOME/exports/take.ogg\"");
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const ScopedEnv soundDriver ("SDL_AUDIODRIVER", "dummy");

    struct Case
    {
        const char* name;
        const char* mode;
        const char* budgetMs;
        int sent;
        int status;
        bool targetWritten;
    };
    const Case cases[] = {
        { "SIGTERM during the save", "save", "10000", 1, 0, false },
        { "SIGTERM during an export", "export", "10000", 1, 0, true },
        { "SIGTERM during an export that takes too long", "export", "0", 1, 0, false },
        { "a second SIGTERM during an export", "export", "10000", 2, 128 + SIGTERM, false },
    };
    // The children run side by side; each is signalled as soon as it says it is ready.
    std::vector<std::unique_ptr<Child>> children;
    std::vector<fs::path> homes;
    const ScopedEnv home ("HOME", env.home().string());
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        homes.push_back (env.root / ("case" + std::to_string (i)));
        fs::create_directories (homes.back() / "exports");
        home.set (homes.back().c_str());
        children.push_back (std::make_unique<Child> (
            std::vector<std::string> { VANTELO_SHUTDOWN_PROBE, input.string(), cases[i].mode, cases[i].budgetMs }));
    }
    home.set (env.home().c_str());
    std::vector<bool> open (children.size(), true);
    for (size_t left = children.size(); left > 0;)
    {
        std::vector<pollfd> fds;
        for (size_t i = 0; i < children.size(); ++i)
            fds.push_back ({ open[i] ? children[i]->out : -1, POLLIN, 0 });
        ASSERT_GT (poll (fds.data(), fds.size(), 60000), 0);
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (! open[i] || fds[i].revents == 0)
                continue;
            const std::string line = children[i]->line();
            if (line == "saving" || line == "exporting")
                kill (children[i]->pid, SIGTERM);
            // Signals of one kind that are pending together count once: the second is
            // sent once the first has ended the event loop.
            else if (line == "ending" && cases[i].sent == 2)
                kill (children[i]->pid, SIGTERM);
            else if (line != "ending")
            {
                open[i] = false;
                --left;
            }
        }
    }

    for (size_t i = 0; i < children.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (children[i]->wait(), c.status);
        const fs::path output = homes[i] / ".local" / "share" / "vantelo", target = homes[i] / "exports" / "take.ogg";
        // The result's file is whole once a save has been let finish.
        if (c.mode == std::string ("save"))
        {
            std::vector<fs::path> results;
            for (const auto& e : fs::directory_iterator (output))
                if (e.path().extension() == ".wav")
                    results.push_back (e.path());
            ASSERT_EQ (results.size(), 1u);
            EXPECT_EQ (run ("/usr/bin/soxi -D '" + results[0].string() + "'").substr (0, 3), "6.0");
        }
        if (c.targetWritten)
            EXPECT_EQ (run ("/usr/bin/soxi -t '" + target.string() + "'"), "vorbis");
        else
            EXPECT_FALSE (fs::exists (target));
        EXPECT_EQ (hidden (output), std::vector<std::string> {});
        EXPECT_EQ (hidden (target.parent_path()), std::vector<std::string> {});
    }
}

TEST (ShutdownOnSignal, AnOpenFileDialogEndsWithTheProgram)
{
    // The dialog stand-in says where it runs and waits for a user who never comes: it never
    // ends by itself, so a program that waited for it would never end either.
    ScratchEnvironment env ("dialog-signal");
    StubCommands stubs;
    stubs.install ("zenity", {}, "echo $$ > \"$HOME/dialog.pid\"; exec sleep infinity");
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const ScopedEnv soundDriver ("SDL_AUDIODRIVER", "dummy");
    const fs::path pidFile = env.home() / "dialog.pid";

    Child child ({ VANTELO_SHUTDOWN_PROBE, "-", "dialog", "0" });
    ASSERT_EQ (child.line(), "dialog");
    const auto start = std::chrono::steady_clock::now();
    // The file is made before its line is written: wait for the whole line, not a fixed time.
    const auto pidLine = [&pidFile] {
        std::ifstream in (pidFile);
        return std::string (std::istreambuf_iterator<char> (in), {});
    };
    while ((pidLine().empty() || pidLine().back() != '\n') && std::chrono::steady_clock::now() - start < std::chrono::seconds (30))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const std::string line = pidLine();
    ASSERT_TRUE (! line.empty() && line.back() == '\n') << line;
    const pid_t dialog = std::stoi (line);

    kill (child.pid, SIGTERM);
    EXPECT_EQ (child.line(), "ending");
    EXPECT_EQ (child.waitWithin (std::chrono::seconds (300)), 0) << "the program waited for the dialog";
    if (kill (dialog, 0) == 0)
    {
        ADD_FAILURE() << "the dialog's process outlived the program";
        kill (dialog, SIGKILL);
    }
}

TEST (ProgramStart, AnOpenFileLimitTooLowToRunIsNamed)
{
    struct rlimit saved
    {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < vantelo::fewestOpenFiles)
        GTEST_SKIP() << "the hard limit is below what the program needs";
    struct LimitBack
    {
        struct rlimit limit;
        ~LimitBack() { setrlimit (RLIMIT_NOFILE, &limit); }
    } back { saved };

    const auto needs = std::to_string (vantelo::fewestOpenFiles);
    const struct
    {
        rlim_t soft;
        std::string refusal;
    } cases[] = {
        { 5, "it may have only 5 files open at once (ulimit -n), and it needs at least " + needs },
        { 17, "it may have only 17 files open at once (ulimit -n), and it needs at least " + needs },
        { vantelo::fewestOpenFiles - 1,
          "it may have only " + std::to_string (vantelo::fewestOpenFiles - 1)
              + " files open at once (ulimit -n), and it needs at least " + needs },
        { vantelo::fewestOpenFiles, "" },
        { saved.rlim_max, "" },
    };
    for (const auto& c : cases)
    {
        struct rlimit limit = saved;
        limit.rlim_cur = c.soft;
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &limit), 0) << c.soft;
        EXPECT_EQ (vantelo::openFileLimitRefusal(), c.refusal) << c.soft;
    }
}
