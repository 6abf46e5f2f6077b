/*
 * Redirects HOME and XDG_CONFIG_HOME, which are process-wide, into a per-process temporary folder
 * for as long as a ScratchConfig lives. The destructor restores both and deletes the folder, so
 * overlapping instances must end in reverse order of creation.
 */
#pragma once
// A scratch configuration folder and home for tests that touch the settings and preset
// files: nothing here ever reaches the real user's folders.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class ScratchConfig
{
public:
    explicit ScratchConfig (const std::string& tag)
    {
        root = std::filesystem::temp_directory_path() / ("vantelo-" + tag + "-" + std::to_string (getpid()));
        // Clears leftovers under the same tag and process id; a second live instance with that tag
        // would wipe the first's files.
        std::filesystem::remove_all (root);
        std::filesystem::create_directories (root / "home");
        // Both old values must be saved before the setenv calls overwrite them.
        saveEnv ("XDG_CONFIG_HOME", oldXdg, hadXdg);
        saveEnv ("HOME", oldHome, hadHome);
        setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv ("HOME", (root / "home").c_str(), 1);
    }
    ~ScratchConfig()
    {
        restoreEnv ("XDG_CONFIG_HOME", oldXdg, hadXdg);
        restoreEnv ("HOME", oldHome, hadHome);
        std::filesystem::remove_all (root);
    }

    // Not created by the constructor; write() makes it on demand.
    std::filesystem::path configDir() const { return root / "config" / "vantelo"; }

    // A missing file reads as an empty string, just like an empty one.
    static std::string read (const std::filesystem::path& p)
    {
        std::ifstream in (p, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), {} };
    }
    static void write (const std::filesystem::path& p, const std::string& text)
    {
        std::filesystem::create_directories (p.parent_path());
        std::ofstream (p, std::ios::binary) << text;
    }

    std::filesystem::path root;

private:
    static void saveEnv (const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv (name);
        // Keeps unset apart from set but empty, so restoreEnv can unset it again.
        had = v != nullptr;
        value = had ? v : "";
    }
    static void restoreEnv (const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv (name, value.c_str(), 1);
        else
            unsetenv (name);
    }
    std::string oldXdg, oldHome;
    bool hadXdg = false, hadHome = false;
};
