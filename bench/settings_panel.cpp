// The settings panel's cost to the window: how soon it is ready and drawn after it is
// asked for, and how late a 4 ms UI-thread timer runs while the panel's slow actions run
// (a link whose opener takes 2 s, an update check against a server that never answers,
// the module self-test on a 48 kHz input, 20 format cycles with their settings writes).
// Run by hand under a display, e.g.: xvfb-run -a build/bench/bench_settings_panel build/app/fonts

#include "event_loop.h"
#include "thread_time.h"
#include "controller/app_controller.h"
#include "controller/settings_controller.h"
#include "desktop/child_process.h"
#include "find_item.h"
#include "main_window.h"
#include "ui_fonts.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace fs = std::filesystem;

namespace
{
using bench::runFor;

/** Runs the event loop as the program's own does, asleep while nothing is due, for `ms` or
    until `until` holds (checked every 10 ms). A loop that polls without sleeping would make
    the UI thread look like a busy worker to the scheduler and measure that instead. */
void waitFor (int ms, const std::function<bool()>& until = {})
{
    QEventLoop loop;
    QTimer end, check;
    end.setSingleShot (true);
    QObject::connect (&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect (&check, &QTimer::timeout, &loop, [&] {
        if (until && until())
            loop.quit();
    });
    end.start (ms);
    check.start (10);
    if (! (until && until()))
        loop.exec();
}

/** The worst lateness of a 4 ms repeating UI-thread timer while `action` runs and the loop
    turns for `ms` (or until `done`). */
double worstTimerLateness (const std::function<void()>& action, int ms, const std::function<bool()>& done = {})
{
    QTimer timer;
    timer.setTimerType (Qt::PreciseTimer);
    timer.setInterval (4);
    QElapsedTimer clock;
    double last = -1, worst = 0;
    QObject::connect (&timer, &QTimer::timeout, [&] {
        const double now = double (clock.nsecsElapsed()) * 1e-6;
        if (last >= 0)
            worst = std::max (worst, now - last - 4.0);
        last = now;
    });
    clock.start();
    timer.start();
    waitFor (20);
    action();
    waitFor (ms, done);
    timer.stop();
    return worst;
}

} // namespace

int main (int argc, char** argv)
{
    // Scratch folders: the benchmark writes settings and starts a stand-in opener.
    const fs::path scratch = fs::temp_directory_path() / ("vantelo-bench-settings-" + std::to_string (getpid()));
    for (const char* sub : { "home", "config", "tmp", "bin" })
        fs::create_directories (scratch / sub);
    setenv ("HOME", (scratch / "home").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    std::ofstream (scratch / "bin" / "xdg-open") << "#!/bin/sh\nsleep 2\n";
    fs::permissions (scratch / "bin" / "xdg-open", fs::perms::owner_all);
    const std::string fixture = (scratch / "tmp" / "input.wav").string();
    vantelo::runAndCapture (
        { "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", fixture, "synth", "2", "sine", "220", "sine", "330" });
    setenv ("PATH", ((scratch / "bin").string() + ":" + std::getenv ("PATH")).c_str(), 1);

    // A server that takes the connection and never answers.
    const int silent = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    bind (silent, reinterpret_cast<sockaddr*> (&address), length);
    listen (silent, 4);
    getsockname (silent, reinterpret_cast<sockaddr*> (&address), &length);
    setenv ("VANTELO_UPDATE_BASE_URL", ("https://127.0.0.1:" + std::to_string (ntohs (address.sin_port))).c_str(), 1);

    QGuiApplication app (argc, argv);
    bench::registerFonts (argc, argv);
    auto window = vantelo::ui::MainWindow::create();
    auto* qw = window->window();
    if (qw == nullptr)
        return 1;
    vantelo::ui::UiThreadPoster poster;
    {
        vantelo::AppController controller (window);
        auto& concern = controller.settingsController();
        concern.loadSettings();
        concern.connect();
        concern.initVersionInfo();
        window->global_platform().set_reduce_motion (true);
        window->set_splash_visible (false);
        window->set_is_dev_build (true);
        qw->resize (1400, 900);
        window->show();
        runFor (1000);

        // Opening: ready when the panel's item exists, drawn at the next swapped frame.
        int frames = 0;
        QObject::connect (qw, &QQuickWindow::frameSwapped, [&] { ++frames; });
        std::vector<double> ready, drawn, building;
        for (int i = 0; i < 20; ++i)
        {
            QElapsedTimer t;
            t.start();
            const int framesBefore = frames;
            const double cpuBefore = bench::threadCpuMs();
            window->set_show_settings (true); // the panel is built inside the setter
            building.push_back (bench::threadCpuMs() - cpuBefore);
            runFor (1000, [&] { return findItem (qw->contentItem(), "SettingsFooter") != nullptr; });
            ready.push_back (double (t.nsecsElapsed()) * 1e-6);
            runFor (1000, [&] { return frames > framesBefore; });
            drawn.push_back (double (t.nsecsElapsed()) * 1e-6);
            runFor (400);
            window->set_show_settings (false);
            runFor (100);
        }
        std::printf ("open: ready median %.2f ms, worst %.2f ms; first frame median %.2f ms, worst %.2f ms\n",
                     bench::median (ready),
                     *std::max_element (ready.begin(), ready.end()),
                     bench::median (drawn),
                     *std::max_element (drawn.begin(), drawn.end()));
        std::printf ("open: UI-thread CPU to build the panel median %.2f ms, least %.2f ms\n",
                     bench::median (building),
                     *std::min_element (building.begin(), building.end()));

        window->set_show_settings (true);
        runFor (400);
        // What the machine alone costs the timer, to read the figures below against.
        std::printf ("UI timer, worst lateness with the panel idle: %.2f ms\n", worstTimerLateness ([] {}, 2000));
        // The self-test comes before the update check: the failed check's toast would
        // animate during the test and its frames would count against it.
        if (vantelo_load_audio (controller.engine(), fixture.c_str()) >= 0)
        {
            // The window first shows the loaded input (its card and first frames), which is
            // no part of the test's cost.
            window->set_has_input_file (true);
            waitFor (1500);
            QElapsedTimer t;
            t.start();
            const double late = worstTimerLateness (
                [&] { window->invoke_test_modules(); }, 30000, [&] { return window->get_test_result() != "Testing..."; });
            std::printf ("UI timer, worst lateness during the self-test on a 48 kHz input (%.0f ms, \"%s\"): %.2f ms\n",
                         double (t.nsecsElapsed()) * 1e-6,
                         qPrintable (window->get_test_result()),
                         late);
        }

        std::printf ("UI timer, worst lateness while an opener sleeps 2 s: %.2f ms\n",
                     worstTimerLateness ([&] { window->invoke_open_url ("website"); }, 2500));
        std::printf ("UI timer, worst lateness while a check waits on a silent server: %.2f ms\n",
                     worstTimerLateness ([&] { window->invoke_check_for_updates_clicked(); }, 2000));

        QElapsedTimer inHandlers;
        qint64 handlerNs = 0;
        const double late = worstTimerLateness (
            [&] {
                for (int i = 0; i < 20; ++i)
                {
                    inHandlers.start();
                    window->invoke_export_format_cycle();
                    handlerNs += inHandlers.nsecsElapsed();
                    QCoreApplication::processEvents();
                }
            },
            200);
        QElapsedTimer writes;
        writes.start();
        for (int i = 0; i < 20; ++i)
            concern.settings().save();
        const double writeMs = double (writes.nsecsElapsed()) * 1e-6;
        std::printf ("20 format cycles: %.2f ms in the handlers (%.2f ms each), of which the settings writes about %.0f %%; "
                     "UI timer worst lateness %.2f ms\n",
                     double (handlerNs) * 1e-6,
                     double (handlerNs) * 1e-6 / 20,
                     100.0 * writeMs / (double (handlerNs) * 1e-6),
                     late);
    }
    close (silent);
    fs::remove_all (scratch);
    return 0;
}
