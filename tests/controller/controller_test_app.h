#pragma once
// The one application object of the controller test program (offscreen unless the
// environment chooses another platform), and a scratch home, configuration and temporary
// folder for every test that builds a controller.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

inline QGuiApplication& controllerTestApp()
{
    static int argc = 1;
    static char name[] = "controller_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty ("QT_QPA_PLATFORM"))
        qputenv ("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication (argc, argv);
    return *app;
}

/** Runs the event loop for about `ms` milliseconds (timers, posted calls, QML's deferred work). */
inline void processEventsFor (int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents (QEventLoop::AllEvents, 10);
}

/** Points HOME, XDG_CONFIG_HOME and TMPDIR at fresh folders for its lifetime. */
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
    void keep (const char* name, const std::filesystem::path& value)
    {
        const char* old = std::getenv (name);
        saved.push_back ({ name, old != nullptr ? old : "", old != nullptr });
        setenv (name, value.c_str(), 1);
    }
    std::vector<Saved> saved;
};
