// The program: banner, fonts, window, event loop.

#include "font_registration.h"
#include "main_window.h"
#include "ui_thread_poster.h"
#include "vantelo_engine.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    std::printf ("Vantelo Engine v%s\n", vantelo_engine_version());
    std::fflush (stdout);

    QGuiApplication app (argc, argv);
    // Fonts go in before the scene is built, so that no text is laid out with a fallback
    // face first.
    vantelo::ui::registerFonts (vantelo::ui::fontsFolder(), stderr);
    auto window = vantelo::ui::MainWindow::create();

    // Worker threads reach the UI thread only through this queue; it closes before the
    // application object goes away.
    auto poster = std::make_unique<vantelo::ui::UiThreadPoster>();

    window->global_platform().set_reduce_motion (
        vantelo::ui::Platform::reduceMotionFromEnvironment (std::getenv ("VANTELO_REDUCE_MOTION")));

    const int rc = window->run();
    poster.reset();
    window.reset();
    return rc;
}
