// What each listed result costs in resident memory. Twenty 3-minute 48 kHz stereo Custom
// results (Paulstretch alone, 20 s sox input) are generated in a row on the real engine
// under a shown offscreen window; the resident set is printed before the first, after
// each result is listed and saved, and after Clear Library.
// Targets: at most 1 MB more per listed result; after the clear, within 10 % of the
// figure before the first generation.
// Run by hand: SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen build/bench/bench_results_memory [count]

#include "controller/app_controller.h"
#include "file_runs.h"
#include "controller/generation_controller.h"
#include "controller/results_list.h"
#include "generation/heap_policy.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "sox_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
// Outside a running event loop, processEvents never runs the deletions that deleteLater
// asks for (removed cards among them); the program's own loop does.
void pump()
{
    QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents (nullptr, QEvent::DeferredDelete);
}

void spin (const std::function<bool()>& done)
{
    while (! done())
        pump();
}

void settle (int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        pump();
}

double residentMb()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return double (resident) * double (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    vantelo::heap::keepLargeBlocksMapped(); // as the program does at start-up
    const int count = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;
    const fs::path root = fs::temp_directory_path() / ("vantelo-bench-memory-" + std::to_string (getpid()));
    fs::create_directories (root / "home");
    setenv ("HOME", (root / "home").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv ("VANTELO_REDUCE_MOTION", "1", 1);
    const std::string input = (root / "input.wav").string();
    if (! bench::runTool (
            { "sox", "-n", "-r", "48000", "-c", "2", input, "synth", "20", "pluck", "220", "sine", "330", "tremolo", "3", "60", "gain", "-6" }))
    {
        std::fprintf (stderr, "sox could not make the input\n");
        return 1;
    }

    QGuiApplication app (argc, argv);
    vantelo::ui::UiThreadPoster poster;
    auto window = vantelo::ui::MainWindow::create();
    vantelo::AppController controller (window);
    controller.initialize();
    auto& gen = controller.generation();
    const auto& results = controller.results();
    bench::runPaulstretchOn (controller, input);
    window->set_pro_duration (3.0f);
    window->set_splash_visible (false);
    if (auto* qw = window->window())
        qw->resize (1400, 900);
    window->show();
    settle (1500);

    const double before = residentMb();
    std::printf ("before the first generation: %.1f MB\n", before);
    double first = 0;
    for (int i = 0; i < count; ++i)
    {
        window->invoke_generate_pro_clicked();
        spin ([&] { return ! window->get_is_generating(); });
        const std::string path = results.pathAt (0);
        spin ([&] { return ! gen.saveRunning (path); });
        settle (300);
        const double now = residentMb();
        if (i == 0)
            first = now;
        std::printf ("after result %2d: %.1f MB\n", i + 1, now);
        std::fflush (stdout);
    }
    const double last = residentMb();
    window->invoke_clear_library();
    settle (1500);
    const double cleared = residentMb();
    std::printf ("per listed result after the first: %.2f MB\n", count > 1 ? (last - first) / (count - 1) : 0.0);
    std::printf ("after Clear Library: %.1f MB (%+.1f %% against before the first)\n", cleared, 100.0 * (cleared - before) / before);
    gen.joinExports();
    std::error_code ec;
    fs::remove_all (root, ec);
    return 0;
}
