// The program: banner, fonts, window, event loop.

#include "main_window.h"
#include "ui_poster.h"
#include "vantelo_engine.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
/** The folder "fonts" beside the executable, or "fonts" in the working directory when the
    executable's path cannot be read. */
std::string fontsFolder()
{
    char buffer[4096];
    const auto n = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    if (n < 1)
        return "fonts";
    buffer[n] = '\0';
    std::string exe (buffer);
    const auto slash = exe.rfind ('/');
    return (slash == std::string::npos ? std::string (".") : exe.substr (0, slash)) + "/fonts";
}

/** Registers one font file; Qt reports no reason for a refusal, so the reason is found
    from the file itself. Returns the error text, empty on success. */
std::string registerFont (const std::string& path)
{
    const QString file = QString::fromStdString (path);
    const QFileInfo info (file);
    if (! info.exists())
        return "file not found";
    if (! info.isReadable())
        return "file cannot be read";
    if (QFontDatabase::addApplicationFont (file) < 0)
        return "not a usable font";
    return {};
}

void registerFonts()
{
    static const char* const files[] = {
        "Inter-Light.ttf", "Inter-Regular.ttf", "Inter-Medium.ttf", "Inter-SemiBold.ttf",
        "Inter-Bold.ttf", "Inter-ExtraBold.ttf", "InterTabular-Regular.ttf",
        "InterTabular-Medium.ttf", "InterTabular-SemiBold.ttf", "InterTabular-Bold.ttf",
    };
    const std::string folder = fontsFolder();
    for (const char* name : files)
    {
        const std::string path = folder + "/" + name;
        const std::string error = registerFont (path);
        if (! error.empty())
            std::fprintf (stderr, "Font registration failed for %s: %s\n", path.c_str(), error.c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    std::printf ("Vantelo Engine v%s\n", vantelo_engine_version());
    std::fflush (stdout);

    QGuiApplication app (argc, argv);
    // Fonts go in before the scene is built, so that no text is laid out with a fallback
    // face first.
    registerFonts();
    auto window = vantelo::ui::MainWindow::create();

    // Worker threads reach the UI thread only through this queue; it closes before the
    // application object goes away.
    // Uninstalling takes the poster's lock, so no post is under way when postTarget dies.
    QObject postTarget;
    vantelo::UiPoster::install ([&postTarget] (vantelo::UiPoster::Task task) {
        QMetaObject::invokeMethod (&postTarget, std::move (task), Qt::QueuedConnection);
    });

    window->global_platform().set_reduce_motion (
        vantelo::ui::Platform::reduceMotionFromEnvironment (std::getenv ("VANTELO_REDUCE_MOTION")));

    const int rc = window->run();
    vantelo::UiPoster::install ({});
    window.reset();
    return rc;
}
