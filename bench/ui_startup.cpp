// Start-up and idle cost of the program's window and controller: time from process start
// to the first frame (with the first backdrop drawn synchronously), then CPU use, frames
// drawn and animation-clock ticks while idle with reduced motion (nothing should animate).
// The first frame's line also gives the CPU time the process had used by then.
// Run by hand under a display, e.g.: xvfb-run -a build/bench/bench_ui_startup build/app/fonts

#include "animation_clock.h"
#include "controller/app_controller.h"
#include "main_window.h"
#include "ui_fonts.h"
#include "controller/ui_thread_poster.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
/** Milliseconds since this process was started by the kernel. */
double msSinceProcessStart()
{
    std::ifstream stat ("/proc/self/stat");
    std::string line;
    std::getline (stat, line);
    std::istringstream fields (line.substr (line.rfind (')') + 2));
    std::string f;
    for (int i = 3; i <= 22; ++i)
        fields >> f; // field 22 is the start time in clock ticks after boot
    const double startSec = std::stod (f) / double (sysconf (_SC_CLK_TCK));
    timespec now {};
    clock_gettime (CLOCK_BOOTTIME, &now);
    return (double (now.tv_sec) + double (now.tv_nsec) * 1e-9 - startSec) * 1000.0;
}

double cpuSeconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return double (u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
} // namespace

int main (int argc, char** argv)
{
    QGuiApplication app (argc, argv);
    bench::registerFonts (argc, argv);
    auto window = vantelo::ui::MainWindow::create();
    auto* qw = window->window();
    if (qw == nullptr)
        return 1;
    vantelo::ui::UiThreadPoster poster;
    setenv ("VANTELO_REDUCE_MOTION", "1", 1);
    auto controller = std::make_unique<vantelo::AppController> (window);
    controller->initialize();

    int frames = 0;
    bool first = true;
    QObject::connect (qw, &QQuickWindow::frameSwapped, [&] {
        ++frames;
        if (first)
        {
            first = false;
            // CPU time of every thread so far: on a busy machine it moves far less than the
            // wall time, which waits for cores.
            std::printf ("first frame: %.1f ms after process start, %.1f ms of CPU\n", msSinceProcessStart(), cpuSeconds() * 1000.0);
            std::fflush (stdout);
        }
    });
    window->show();

    // The controller's splash is over after 3.1 s; from 4 s on the window idles.
    double cpu0 = 0;
    int frames0 = 0;
    quint64 ticks0 = 0;
    auto& clock = vantelo::ui::AnimationClock::instance();
    QTimer::singleShot (4000, [&] {
        cpu0 = cpuSeconds();
        frames0 = frames;
        ticks0 = clock.frames();
    });
    QTimer::singleShot (8000, [&] {
        const double cpu = cpuSeconds() - cpu0;
        std::printf ("idle with reduced motion from 4 s: %.2f %% CPU, %d frames and %llu clock ticks in 4 s\n",
                     cpu / 4.0 * 100.0,
                     frames - frames0,
                     static_cast<unsigned long long> (clock.frames() - ticks0));
        QGuiApplication::quit();
    });
    const int rc = QGuiApplication::exec();
    controller.reset();
    return rc;
}
