// The program's end on SIGTERM, in a child process that runs the controller as main does:
// a save or export under way completes (or, past the budget, is abandoned), the exit
// status is 0, and no temporary file is left; a second signal ends it at once.

#include "controller_test_app.h"
#include "support/stub_commands.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
        while (read (out, &c, 1) == 1 && c != '\n')
            text += c;
        return text;
    }
    int wait()
    {
        int status = 0;
        waitpid (pid, &status, 0);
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

/** Hidden files of a folder, the instance lock aside. */
std::vector<std::string> hidden (const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it (folder, ec), end; ! ec && it != end; it.increment (ec))
    {
        const auto name = it->path().filename().string();
        if (name.starts_with (".") && name != ".instance.lock")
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
    const fs::path exported = env.root / "exports";
    fs::create_directories (exported);
    const fs::path target = exported / "take.ogg";
    const fs::path output = env.home() / ".local" / "share" / "vantelo";
    StubCommands stubs;
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv ("SDL_AUDIODRIVER", "dummy", 1);

    const struct
    {
        const char* name;
        const char* mode;
        const char* budgetMs;
        int signals;
        int status;
        bool targetWritten;
    } cases[] = {
        { "SIGTERM during the save", "save", "10000", 1, 0, false },
        { "SIGTERM during an export", "export", "10000", 1, 0, true },
        { "SIGTERM during an export that takes too long", "export", "0", 1, 0, false },
        { "a second SIGTERM during an export", "export", "10000", 2, 128 + SIGTERM, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fs::remove (target);
        fs::remove_all (output);
        stubs.install ("zenity", { target.string() + "\n" });
        Child child ({ VANTELO_SHUTDOWN_PROBE, input.string(), c.mode, c.budgetMs });
        ASSERT_EQ (child.line(), c.mode == std::string ("save") ? "saving" : "exporting");
        for (int i = 0; i < c.signals; ++i)
            kill (child.pid, SIGTERM);
        EXPECT_EQ (child.wait(), c.status);

        // The result's file is whole once a save has been let finish.
        if (c.status == 0 && c.mode == std::string ("save"))
        {
            std::vector<fs::path> results;
            for (const auto& e : fs::directory_iterator (output))
                if (e.path().extension() == ".wav")
                    results.push_back (e.path());
            ASSERT_EQ (results.size(), 1u);
            EXPECT_EQ (run ("/usr/bin/soxi -D '" + results[0].string() + "'").substr (0, 4), "30.0");
        }
        if (c.targetWritten)
            EXPECT_EQ (run ("/usr/bin/soxi -t '" + target.string() + "'"), "vorbis");
        else
            EXPECT_FALSE (fs::exists (target));
        EXPECT_EQ (hidden (output), std::vector<std::string> {});
        EXPECT_EQ (hidden (exported), std::vector<std::string> {});
    }
}
