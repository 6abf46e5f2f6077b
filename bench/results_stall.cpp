// Does the window stall while a new result is saved? A 10-minute 48 kHz stereo Custom
// result (Paulstretch alone, 20 s sox input) is generated on the real engine under an
// offscreen window; a 1 ms probe timer on the UI thread records the longest gap between
// its ticks from the completion until the result's file is written, once untouched and
// once each with Generate pressed, a 24-bit WAV export, a close and a clear right after
// the completion. Target: no gap above 16 ms.
// Run by hand: SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen build/bench/bench_results_stall

#include "controller/app_controller.h"
#include "file_runs.h"
#include "controller/generation_controller.h"
#include "controller/results_list.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "sox_input.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{

void spin (const std::function<bool()>& done)
{
    while (! done())
        QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
}
} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vantelo-bench-stall-" + std::to_string (getpid()));
    fs::create_directories (root / "home");
    fs::create_directories (root / "bin");
    setenv ("HOME", (root / "home").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const std::string input = (root / "input.wav").string();
    if (! bench::runTool (
            { "sox", "-n", "-r", "48000", "-c", "2", input, "synth", "20", "pluck", "220", "sine", "330", "tremolo", "3", "60", "gain", "-6" }))
    {
        std::fprintf (stderr, "sox could not make the input\n");
        return 1;
    }
    // The save dialog answers with a new export target each time.
    {
        std::ofstream script (root / "bin" / "zenity");
        script << "#!/bin/sh\necho \"" << (root / "export").string() << "$$.wav\"\n";
    }
    fs::permissions (root / "bin" / "zenity", fs::perms::owner_all);
    setenv ("PATH", ((root / "bin").string() + ":" + std::getenv ("PATH")).c_str(), 1);

    QGuiApplication app (argc, argv);
    vantelo::ui::UiThreadPoster poster;
    auto window = vantelo::ui::MainWindow::create();
    vantelo::AppController controller (window);
    controller.initialize();
    auto& gen = controller.generation();
    const auto& results = controller.results();
    bench::runPaulstretchOn (controller, input);
    window->set_pro_duration (10.0f);

    QElapsedTimer clock;
    qint64 last = 0, worst = 0, worstAt = 0, start = 0;
    bool probing = false;
    QTimer probe;
    probe.setInterval (1);
    QObject::connect (&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (probing && now - last > worst)
        {
            worst = now - last;
            worstAt = now - start;
        }
        last = now;
    });
    clock.start();
    probe.start();

    const struct
    {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        { "save only", [] {} },
        { "Generate during the save", [&] { window->invoke_generate_pro_clicked(); } },
        { "WAV/24 export during the save", [&] { gen.onExport (0); } },
        { "close during the save", [&] { window->invoke_close_result_clicked (0); } },
        { "clear during the save", [&] { window->invoke_clear_library(); } },
    };
    std::printf ("%-32s %14s %10s %10s\n", "case", "longest gap ms", "at ms", "save s");
    for (const auto& c : cases)
    {
        spin ([&] { return ! window->get_is_generating(); });
        window->invoke_generate_pro_clicked();
        spin ([&] { return ! window->get_is_generating(); });
        // The completion has just run on the UI thread; the save starts with it.
        const auto saveStart = std::chrono::steady_clock::now();
        const std::string path = results.pathAt (0);
        last = clock.nsecsElapsed();
        start = last;
        worst = 0;
        probing = true;
        c.act();
        spin ([&] { return ! gen.saveRunning (path); });
        probing = false;
        const double saveSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - saveStart).count();
        std::printf ("%-32s %14.2f %10.0f %10.2f\n", c.name, double (worst) / 1e6, double (worstAt) / 1e6, saveSeconds);
        std::fflush (stdout);
    }
    spin ([&] { return ! window->get_is_generating(); });
    gen.joinExports();
    std::error_code ec;
    fs::remove_all (root, ec);
    return 0;
}
