// The input concern on an offscreen window with SDL's dummy driver and a 10-minute 48 kHz
// stereo WAV made at run time: the longest gap of a 1 ms UI timer (the worst stall of the
// UI thread), load time against a bare engine load, Play to the first sound, and peak
// memory. Steps: a load, a second load while the first runs, play, seeks, a trim drag,
// clear.

#include "controller/app_controller.h"
#include "controller/input_controller.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"
#include "audio/pcm_player.h"
#include "vantelo_engine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
}

void putLE (std::ofstream& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put (char ((v >> (8 * i)) & 0xff));
}

/** A 16-bit stereo WAV of a slowly gliding tone. */
void writeWav (const std::string& path, int rate, int seconds)
{
    const uint32_t frames = uint32_t (rate) * uint32_t (seconds);
    std::ofstream out (path, std::ios::binary);
    out.write ("RIFF", 4);
    putLE (out, 36 + frames * 4, 4);
    out.write ("WAVEfmt ", 8);
    putLE (out, 16, 4);
    putLE (out, 1, 2);
    putLE (out, 2, 2);
    putLE (out, uint32_t (rate), 4);
    putLE (out, uint32_t (rate) * 4, 4);
    putLE (out, 4, 2);
    putLE (out, 16, 2);
    out.write ("data", 4);
    putLE (out, frames * 4, 4);
    std::vector<int16_t> block (size_t (rate) * 2);
    double phase = 0.0;
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < rate; ++i)
        {
            phase += 2.0 * M_PI * (220.0 + 40.0 * std::sin (s * 0.1)) / rate;
            const auto v = int16_t (9000.0 * std::sin (phase));
            block[size_t (i) * 2] = v;
            block[size_t (i) * 2 + 1] = int16_t (-v);
        }
        out.write (reinterpret_cast<const char*> (block.data()), std::streamsize (block.size() * 2));
    }
}

bool runUntil (const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (! done() && t.elapsed() < ms)
        QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
    return done();
}
} // namespace

int main (int argc, char** argv)
{
    const auto scratch = std::filesystem::temp_directory_path() / ("vantelo-bench-input-" + std::to_string (getpid()));
    std::filesystem::create_directories (scratch / "home");
    setenv ("HOME", (scratch / "home").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (scratch / "home").c_str(), 1);
    setenv ("SDL_AUDIODRIVER", "dummy", 1);
    qputenv ("QT_QPA_PLATFORM", "offscreen");
    const std::string file = (scratch / "ten_minutes.wav").string();
    writeWav (file, 48000, 600);

    // A bare engine load of the same file, for comparison.
    double bare = 0.0;
    {
        VanteloEngine* engine = vantelo_engine_create();
        const auto t0 = Clock::now();
        vantelo_load_audio (engine, file.c_str());
        bare = msSince (t0);
        vantelo_engine_destroy (engine);
    }

    double bareDecode = 0.0;
    {
        const auto t0 = Clock::now();
        auto audio = decodeAudioFile (file, 2);
        bareDecode = msSince (t0);
    }

    QGuiApplication app (argc, argv);
    auto window = vantelo::ui::MainWindow::create();
    auto poster = std::make_unique<vantelo::ui::UiThreadPoster>();
    auto controller = std::make_unique<vantelo::AppController> (window);
    controller->initialize();
    auto& input = controller->input();
    auto& w = *window;

    // The UI thread's pulse: the longest gap between 1 ms ticks is its worst stall.
    double worstGap = 0.0;
    auto last = Clock::now();
    QTimer pulse;
    pulse.setInterval (1);
    QObject::connect (&pulse, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worstGap = std::max (worstGap, std::chrono::duration<double, std::milli> (now - last).count());
        last = now;
    });
    runUntil ([] { return false; }, 300);
    pulse.start();
    last = Clock::now();

    // One load alone.
    auto tl = Clock::now();
    input.loadAudioFile (file);
    runUntil ([&] { return w.get_has_input_file(); });
    const double single = msSince (tl);
    const double stallSingle = worstGap;

    // Load, and load again while the first runs (the settings write happens in the call).
    const auto t0 = Clock::now();
    input.loadAudioFile (file);
    runUntil ([] { return false; }, 50);
    const auto t1 = Clock::now();
    input.loadAudioFile (file);
    runUntil ([&] { return w.get_has_input_file(); });
    const double firstToLoaded = msSince (t0), secondToLoaded = msSince (t1);
    const double stallLoad = worstGap;

    // Each later step's own longest stall.
    const auto phase = [&] (const std::function<void()>& step) {
        worstGap = 0.0;
        last = Clock::now();
        step();
        return worstGap;
    };

    // Play to the first sound: the preview decodes, then the device plays.
    const auto t2 = Clock::now();
    double firstSound = 0.0;
    const double stallPlay = phase ([&] {
        input.onInputPlay();
        runUntil ([&] { return input.previewPlayer().getCursorSeconds() > 0.0f; });
        firstSound = msSince (t2);
    });
    const double stallSeeks = phase ([&] {
        for (float f : { 0.1f, 0.5f, 0.9f, 0.3f })
        {
            input.onInputSeek (f);
            runUntil ([] { return false; }, 100);
        }
    });
    double toggle = 0.0;
    const double stallTrim = phase ([&] {
        const auto tt = Clock::now();
        input.onTrimToggle();
        toggle = msSince (tt);
        for (int i = 0; i <= 100; ++i)
        {
            w.set_trim_sel_start (0.002f * float (i));
            w.set_trim_sel_end (1.0f - 0.003f * float (i));
            input.onTrimSelectionChanged();
            QCoreApplication::processEvents();
        }
        runUntil ([] { return false; }, 200);
    });
    // Building the loaded-input card (the load completion's share of the UI thread).
    pulse.stop();
    double cardBuild = 1e9; // the fastest of several builds: the machine's noise only adds
    for (int i = 0; i < 20; ++i)
    {
        w.set_has_input_file (false);
        QCoreApplication::processEvents();
        const auto tc = Clock::now();
        w.set_has_input_file (true);
        cardBuild = std::min (cardBuild, msSince (tc));
        QCoreApplication::processEvents();
    }
    pulse.start();
    const double stallClear = phase ([&] {
        input.onClearInput();
        runUntil ([] { return false; }, 200);
    });
    pulse.stop();

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    std::printf ("input load, 10-minute 48 kHz stereo WAV (%.0f MB)\n", double (std::filesystem::file_size (file)) / 1048576.0);
    std::printf ("  bare engine load            %8.1f ms\n", bare);
    std::printf ("  bare preview decode         %8.1f ms\n", bareDecode);
    std::printf ("  one load to has_input       %8.1f ms  (%.2f x bare)\n", single, single / bare);
    std::printf ("  longest UI stall, one load  %8.1f ms\n", stallSingle);
    std::printf ("  first load to has_input     %8.1f ms  (%.2f x bare; a second load started 50 ms in)\n",
                 firstToLoaded,
                 firstToLoaded / bare);
    std::printf ("  second load to has_input    %8.1f ms  (%.2f x bare)\n", secondToLoaded, secondToLoaded / bare);
    std::printf ("  Play to first sound         %8.1f ms\n", firstSound);
    std::printf ("  longest UI stall, loading   %8.1f ms\n", stallLoad);
    std::printf ("  longest UI stall: play %.1f ms, seeks %.1f ms, trim drag %.1f ms, clear %.1f ms\n",
                 stallPlay,
                 stallSeeks,
                 stallTrim,
                 stallClear);
    std::printf ("  trim toggle (overlay, panel) %7.1f ms\n", toggle);
    std::printf ("  input card build (fastest)  %8.1f ms\n", cardBuild);
    std::printf ("  peak memory                 %8.1f MB\n", double (usage.ru_maxrss) / 1024.0);

    controller.reset();
    poster.reset();
    window.reset();
    std::filesystem::remove_all (scratch);
    return 0;
}
