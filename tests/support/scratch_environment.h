#pragma once
// Fresh home, configuration and temporary folders for one test, and the update check pointed
// at a local address that refuses: nothing a test does reaches the user's folders or the network.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

/** Points HOME, XDG_CONFIG_HOME and TMPDIR at fresh folders for its lifetime, and the
    update check at a local address that refuses. */
class ScratchEnvironment
{
public:
    explicit ScratchEnvironment (const std::string& tag)
    {
        root = std::filesystem::temp_directory_path() / ("vantelo-ctl-" + tag + "-" + std::to_string (getpid()));
        std::filesystem::remove_all (root);
        for (const char* sub : { "home", "config", "tmp" })
            std::filesystem::create_directories (root / sub);
        keep ("HOME", root / "home");
        keep ("XDG_CONFIG_HOME", root / "config");
        keep ("TMPDIR", root / "tmp");
        // A controller's update check must never reach the network from a test: this
        // address refuses at once.
        keep ("VANTELO_UPDATE_BASE_URL", "https://127.0.0.1:9");
    }
    ~ScratchEnvironment()
    {
        for (auto& [name, value, had] : saved)
        {
            if (had)
                setenv (name.c_str(), value.c_str(), 1);
            else
                unsetenv (name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all (root, ec);
    }
    ScratchEnvironment (const ScratchEnvironment&) = delete;
    ScratchEnvironment& operator= (const ScratchEnvironment&) = delete;

    std::filesystem::path home() const { return root / "home"; }
    std::filesystem::path config() const { return root / "config"; }
    std::filesystem::path tmp() const { return root / "tmp"; }

    std::filesystem::path root;

private:
    struct Saved
    {
        std::string name, value;
        bool had;
    };
    void keep (const char* name, const std::string& value)
    {
        const char* old = std::getenv (name);
        saved.push_back ({ name, old != nullptr ? old : "", old != nullptr });
        setenv (name, value.c_str(), 1);
    }
    std::vector<Saved> saved;
};
