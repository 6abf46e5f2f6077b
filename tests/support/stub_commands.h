#pragma once
// Stand-in desktop commands for tests: small scripts put first on PATH that record the
// argument vector they were started with and answer with prepared output.

#include "wait_until.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
        const std::string d = "\"$d/" + name;
        writeScript (
            name, "[ -f " + d + ".reply.$n\" ] && /bin/cat " + d + ".reply.$n\"\necho noise >&2\n" + before_exit + "\nexit 0\n");
    }

    /** Installs a command that records its arguments and everything it reads on its
        standard input, then exits with `status`. */
    void installReader (const std::string& name, int status)
    {
        writeScript (name, "/bin/cat > \"$d/" + name + ".input.$n\"\nexit " + std::to_string (status) + "\n");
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
        // The record is moved into place only once it is complete.
        return waitUntil ([&] { return ran (name, run); }, limit);
    }

    std::filesystem::path root;

private:
    /** A script that counts its runs in $n and records its arguments, then runs `body`. */
    void writeScript (const std::string& name, const std::string& body)
    {
        const auto script = root / "bin" / name;
        std::ofstream (script) << "#!/bin/sh\n"
                               << "d='" << root.string() << "'\n"
                               << "n=$(/bin/cat \"$d/" << name << ".count\" 2>/dev/null || echo 0)\n"
                               << "echo $((n+1)) > \"$d/" << name << ".count\"\n"
                               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/" << name << ".args.$n.part\"\n"
                               << "/bin/mv \"$d/" << name << ".args.$n.part\" \"$d/" << name << ".args.$n\"\n"
                               << body;
        chmod (script.c_str(), 0755);
    }

    std::string oldPath;
};
