// The program: banner, fonts, window, controller, event loop.

#include "controller/app_controller.h"
#include "generation/heap_policy.h"
#include "controller/ending_signals.h"
#include "drops_as_copies.h"
#include "font_registration.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

int main (int argc, char** argv)
{
    // Before any thread exists, so that every thread leaves these signals to the watcher.
    vantelo::ShutdownSignals endingSignals;
    vantelo::ignoreFailedWriteSignals();
    vantelo::heap::keepLargeBlocksMapped();
    std::printf ("Vantelo Engine v%s\n", vantelo_engine_version());
    std::fflush (stdout);
    if (const auto why = vantelo::openFileLimitRefusal(); ! why.empty())
    {
        std::fprintf (stderr, "[Vantelo] The program could not start: %s\n", why.c_str());
        return 1;
    }

    QGuiApplication app (argc, argv);
    vantelo::endStartIfAThreadCannotBeCreated();
    // SIGTERM, SIGINT or SIGHUP ends the program as closing the window does; a second one
    // while the saves finish ends it at once, without their temporary files. Watched from
    // the start, so that a start that is slow, or stuck waiting on a thread the system
    // would not create, still ends when asked (the first signal takes effect once the
    // window's loop runs, a second one at once).
    vantelo::quitOnEndingSignals (endingSignals);
    vantelo::ui::DropsAsCopies dropsAsCopies;
    app.installNativeEventFilter (&dropsAsCopies);
    app.installEventFilter (&dropsAsCopies);
    // Fonts go in before the scene is built, so that no text is laid out with a fallback
    // face first.
    vantelo::ui::registerFonts (vantelo::ui::fontsFolder(), stderr);
    auto window = vantelo::ui::MainWindow::create();

    // Worker threads reach the UI thread only through this queue; it closes before the
    // application object goes away, and after the controller has joined its workers.
    auto poster = std::make_unique<vantelo::ui::UiThreadPoster>();

    auto controller = std::make_unique<vantelo::AppController> (window);
    if (controller->engine() == nullptr)
    {
        std::fputs ("[Vantelo] The audio engine could not be created\n", stderr);
        return 1;
    }
    controller->initialize();

    vantelo::startedUp();
    const int rc = window->run();
    if (! controller->finishFileWork (std::chrono::seconds (10)))
        std::_Exit (rc); // a write that would not stop: its temporary file is already gone
    controller.reset();
    poster.reset();
    window.reset();
    endingSignals.stop();
    return rc;
}
