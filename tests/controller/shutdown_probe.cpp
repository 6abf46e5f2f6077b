// A stand-in for the program's main, for the shutdown tests: the same signal watcher and
// the same end (the event loop quits, the saves and exports under way finish or are
// abandoned), on an offscreen window. It loads the input, generates a short result and
// says "saving" once its save has started; with "export" it then exports the result (the
// target comes from the save dialog) and says "exporting". Then it waits for a signal, and
// says "ending" once the event loop has ended. With "dialog" it only opens the audio file
// dialog, says "dialog", and waits for the signal with the dialog open.
// Usage: shutdown_probe INPUT save|export|dialog BUDGET_MS

#include "controller/app_controller.h"
#include "controller/generation_controller.h"
#include "controller/input_controller.h"
#include "controller_test_app.h"
#include "controller/ending_signals.h"
#include "main_window.h"
#include "store/app_settings.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;
    vantelo::ShutdownSignals endingSignals;
    controllerTestApp();
    auto window = vantelo::ui::MainWindow::create();
    auto poster = std::make_unique<vantelo::ui::UiThreadPoster>();
    auto controller = std::make_unique<vantelo::AppController> (window);
    controller->initialize();
    vantelo::quitOnEndingSignals (endingSignals);

    if (std::strcmp (argv[2], "dialog") == 0)
    {
        window->invoke_open_file_clicked();
        std::puts ("dialog");
    }
    else
    {
        controller->input().loadAudioFile (argv[1]);
        if (! processEventsUntil ([&] { return window->get_has_input_file() && ! window->get_is_loading_input(); }, 60000))
            return 3;
        window->set_target_duration (0.1f); // six seconds: a short render
        window->invoke_generate_clicked();
        if (! processEventsUntil ([&] { return window->get_result_count() == 1; }, 120000))
            return 4;
        if (std::strcmp (argv[2], "export") == 0)
        {
            controller->generation().awaitPendingSave();
            controller->settings().setExportFormat (vantelo::ExportFormat::ogg);
            controller->generation().onExport (0);
            if (! processEventsUntil ([&] { return ! controller->fileDialog().isOpen(); }, 60000))
                return 5;
            std::puts ("exporting");
        }
        else
            std::puts ("saving");
    }
    std::fflush (stdout);

    const int rc = QGuiApplication::exec();
    std::puts ("ending"); // the first signal has been taken: a second one now comes apart
    std::fflush (stdout);
    if (! controller->finishFileWork (std::chrono::milliseconds (std::atoi (argv[3]))))
        std::_Exit (rc);
    controller.reset();
    poster.reset();
    window.reset();
    endingSignals.stop();
    return rc;
}
