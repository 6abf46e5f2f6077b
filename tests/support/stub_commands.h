#pragma once
// Stand-in desktop commands for tests: small scripts put first on PATH that record the
// argument vector they were started with and answer with prepared output.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class StubCommands
{
public:
    StubCommands()
    {
        root = std::filesystem::temp_directory_path() / ("vantelo-stubs-" + std::to_string (getpid()));
        std::filesystem::remove_all (root);
        std::filesystem::create_directories (root / "bin");
        oldPath = std::getenv ("PATH") ? std::getenv ("PATH") : "";
        // Only the stand-ins and the shell they need: the real tools must not be found.
        setenv ("PATH", (root / "bin").c_str(), 1);
    }
    ~StubCommands()
    {
        setenv ("PATH", oldPath.c_str(), 1);
        std::filesystem::remove_all (root);
    }

    /** Installs a command that records its arguments (one per NUL-terminated record) and
        prints its replies in turn, one per run; then it runs the shell text `before_exit`
        (PATH holds only the stand-ins, so tools are named by their full path). */
    void install (const std::string& name, const std::vector<std::string>& replies = {}, const std::string& before_exit = "")
    {
        for (size_t i = 0; i < replies.size(); ++i)
            std::ofstream (root / (name + ".reply." + std::to_string (i)), std::ios::binary) << replies[i];
        const auto script = root / "bin" / name;
        std::ofstream (script) << "#!/bin/sh\n"
                               << "d='" << root.string() << "'\n"
                               << "n=$(/bin/cat \"$d/" << name << ".count\" 2>/dev/null || echo 0)\n"
                               << "echo $((n+1)) > \"$d/" << name << ".count\"\n"
                               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/" << name << ".args.$n.part\"\n"
                               << "/bin/mv \"$d/" << name << ".args.$n.part\" \"$d/" << name << ".args.$n\"\n"
                               << "[ -f \"$d/" << name << ".reply.$n\" ] && /bin/cat \"$d/" << name << ".reply.$n\"\n"
                               << "echo noise >&2\n"
                               << before_exit << "\n"
                               << "exit 0\n";
        chmod (script.c_str(), 0755);
    }

    /** Installs a command that records its arguments and everything it reads on its
        standard input, then exits with `status`. */
    void installReader (const std::string& name, int status)
    {
        const auto script = root / "bin" / name;
        std::ofstream (script) << "#!/bin/sh\n"
                               << "d='" << root.string() << "'\n"
                               << "n=$(/bin/cat \"$d/" << name << ".count\" 2>/dev/null || echo 0)\n"
                               << "echo $((n+1)) > \"$d/" << name << ".count\"\n"
                               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/" << name << ".args.$n\"\n"
                               << "/bin/cat > \"$d/" << name << ".input.$n\"\n"
                               << "exit " << status << "\n";
        chmod (script.c_str(), 0755);
    }

    /** What the run-th start of a reader command read on its standard input. */
    std::string input (const std::string& name, int run = 0) const
    {
        std::ifstream in (root / (name + ".input." + std::to_string (run)), std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }

    /** The arguments (without argv[0]) of the run-th start of the command; empty when it
        did not run that often. */
    std::vector<std::string> args (const std::string& name, int run = 0) const
    {
        std::ifstream in (root / (name + ".args." + std::to_string (run)), std::ios::binary);
        const std::string all { std::istreambuf_iterator<char> (in), {} };
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == '\0')
            {
                out.push_back (all.substr (start, i - start));
                start = i + 1;
            }
        return out;
    }

    bool ran (const std::string& name, int run = 0) const
    {
        return std::filesystem::exists (root / (name + ".args." + std::to_string (run)));
    }

    /** For commands started without waiting: whether the run-th start has recorded its
        arguments within the limit. */
    bool waitForRun (const std::string& name, int run = 0, std::chrono::milliseconds limit = std::chrono::seconds (10)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! ran (name, run))
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;  // the record is moved into place only once it is complete
    }

    std::filesystem::path root;

private:
    std::string oldPath;
};
