// Frames and handler times of the Dreamscape page on the real window and controller, with
// an input marked loaded and 40 saved presets. Run by hand under Xvfb with Mesa:
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/bench_dreamscape_frames
// Scenarios of 5 s: a factory preset clicked every 700 ms; wheel momentum on the Styles
// grid; the same on the Saved grid; then reduced motion with nothing running. Prints the
// delivered frame rate, frame times (beforeSynchronizing to frameSwapped), the UI-thread
// time of the handlers and of a spring tick, and save / delete times with 200 presets.

#include "bench_window.h"
#include "controller/app_controller.h"
#include "controller/dreamscape_controller.h"
#include "main_window.h"
#include "preset_scratch.h"
#include "record_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantelo;

namespace
{
using Clock = std::chrono::steady_clock;

struct FrameLog
{
    std::mutex lock;
    Clock::time_point start;
    bool open = false;
    std::vector<double> ms;
};

void runFor (int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, static_cast<size_t> (p * static_cast<double> (v.size())))];
}

void report (const char* name, FrameLog& frames, int seconds)
{
    std::vector<double> ms;
    {
        std::lock_guard<std::mutex> g (frames.lock);
        ms.swap (frames.ms);
    }
    std::printf ("%-34s %6.1f fps  p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu frames)\n",
                 name,
                 static_cast<double> (ms.size()) / seconds,
                 percentile (ms, 0.5),
                 percentile (ms, 0.95),
                 ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end()),
                 ms.size());
}

void clearFrames (FrameLog& frames)
{
    std::lock_guard<std::mutex> g (frames.lock);
    frames.ms.clear();
}

// Loaders parent their items visually only, so the search walks the item tree.
QQuickItem* find (QQuickItem* item, const char* name)
{
    if (item->objectName() == QLatin1String (name))
        return item;
    for (auto* child : item->childItems())
        if (auto* found = find (child, name))
            return found;
    return nullptr;
}

void wheelAt (QQuickWindow* w, QQuickItem* item, int delta)
{
    const QPointF local (item->width() / 2, std::min (item->height() / 2, 100.0));
    const QPointF scene = item->mapToScene (local);
    QWheelEvent e (
        scene, w->mapToGlobal (scene.toPoint()), QPoint(), QPoint (0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent (w, &e);
}

/** Times every frame from the start of its synchronisation to its swap on the render
    thread, and prints the renderer once. */
void watchFrames (QQuickWindow* qw, FrameLog& frames, std::atomic<bool>& printedRenderer)
{
    QObject::connect (
        qw,
        &QQuickWindow::beforeSynchronizing,
        qw,
        [&] {
            if (! printedRenderer.exchange (true))
                if (auto* gl = QOpenGLContext::currentContext())
                    std::printf ("GL_RENDERER: %s\n", reinterpret_cast<const char*> (gl->functions()->glGetString (GL_RENDERER)));
            std::lock_guard<std::mutex> g (frames.lock);
            frames.start = Clock::now();
            frames.open = true;
        },
        Qt::DirectConnection);
    QObject::connect (
        qw,
        &QQuickWindow::frameSwapped,
        qw,
        [&] {
            std::lock_guard<std::mutex> g (frames.lock);
            if (frames.open)
                frames.ms.push_back (std::chrono::duration<double, std::milli> (Clock::now() - frames.start).count());
            frames.open = false;
        },
        Qt::DirectConnection);
}

/** The time of each tick of the same four slider springs on the window, stepped by hand. */
std::vector<double> springTickTimes (ui::MainWindow& window)
{
    SpringAnimator springs;
    springs.animate ("a", 0, 100, SpringPresets::standard, [&] (float v) { window.set_chaos (v); });
    springs.animate ("b", 0, 100, SpringPresets::standard, [&] (float v) { window.set_brightness (v); });
    springs.animate ("c", 3, 100, SpringPresets::standard, [&] (float v) { window.set_stretch_intensity (v); });
    springs.animate ("d", 1, 30, SpringPresets::standard, [&] (float v) { window.set_target_duration (v); });
    std::vector<double> tickMs;
    while (! springs.empty())
    {
        QElapsedTimer t;
        t.start();
        springs.step();
        tickMs.push_back (static_cast<double> (t.nsecsElapsed()) / 1e6);
    }
    return tickMs;
}
} // namespace

int main (int argc, char** argv)
{
    const auto scratch = bench::scratchHomeWithPresets ("ds");

    QGuiApplication app (argc, argv);
    auto window = bench::loadWindow();
    if (window == nullptr)
        return 1;
    auto controller = bench::startController (window);
    QQuickWindow* qw = window->window();

    FrameLog frames;
    std::atomic<bool> printedRenderer { false };
    watchFrames (qw, frames, printedRenderer);

    window->show();
    window->set_splash_visible (false);
    window->set_has_input_file (true);
    runFor (3500); // the splash and the start-up springs are over

    // 0. For comparison: the same clicks with the import prompt in place of the page.
    window->set_has_input_file (false);
    runFor (500);
    clearFrames (frames);
    for (int k = 0; k < 7; ++k)
    {
        window->invoke_preset_selected (k % window->get_presets()->count());
        runFor (700);
    }
    report ("preset clicks, page not shown", frames, 5);
    window->set_has_input_file (true);
    runFor (500);

    // 1. A factory preset every 700 ms.
    std::vector<double> clickMs;
    clearFrames (frames);
    QElapsedTimer scenario;
    scenario.start();
    for (int k = 0; scenario.elapsed() < 5000; ++k)
    {
        QElapsedTimer t;
        t.start();
        window->invoke_preset_selected (k % window->get_presets()->count());
        clickMs.push_back (static_cast<double> (t.nsecsElapsed()) / 1e6);
        runFor (700);
    }
    report ("preset clicks (every 700 ms)", frames, 5);

    // 2. and 3. Wheel momentum on the Styles and the Saved grid.
    std::vector<double> tabMs;
    for (const auto& [mode, name, grid] : { std::tuple { 1, "wheel momentum, Styles grid", "StyleGrid" },
                                            std::tuple { 2, "wheel momentum, Saved grid", "SavedPresetGrid" } })
    {
        QElapsedTimer t;
        t.start();
        window->set_preset_grid_mode (mode);
        tabMs.push_back (static_cast<double> (t.nsecsElapsed()) / 1e6);
        runFor (400);
        QQuickItem* item = find (qw->contentItem(), grid);
        if (item == nullptr)
        {
            std::fprintf (stderr, "no %s\n", grid);
            continue;
        }
        clearFrames (frames);
        scenario.restart();
        for (int k = 0; scenario.elapsed() < 5000; ++k)
        {
            wheelAt (qw, item, (k / 4) % 2 == 0 ? -120 : 120);
            runFor (250);
        }
        report (name, frames, 5);
    }

    const std::vector<double> tickMs = springTickTimes (*window);

    // Save and delete with 200 stored presets.
    {
        PresetManager store;
        for (int i = 40; i < 199; ++i)
            store.saveCustomPreset (bench::savedPreset (i));
    }
    controller->dreamscape().loadSavedPresets();
    controller->dreamscape().populateCustomPresets();
    runFor (500);
    QElapsedTimer t;
    t.start();
    window->invoke_save_custom_preset ("Bench", "star", "");
    const double saveMs = static_cast<double> (t.nsecsElapsed()) / 1e6;
    const int last = static_cast<int> (controller->dreamscape().customPresets().size()) - 1;
    t.restart();
    window->invoke_delete_custom_preset (last);
    const double deleteMs = static_cast<double> (t.nsecsElapsed()) / 1e6;

    // Reduced motion with nothing running: no frames at all.
    window->set_preset_grid_mode (0);
    window->global_platform().set_reduce_motion (true);
    runFor (1500);
    clearFrames (frames);
    runFor (5000);
    report ("reduced motion, idle", frames, 5);

    std::printf ("card click handler     max %6.2f ms  p50 %6.2f ms\n",
                 *std::max_element (clickMs.begin(), clickMs.end()),
                 percentile (clickMs, 0.5));
    std::printf ("tab switch (grid made) max %6.2f ms\n", tabMs.empty() ? 0.0 : *std::max_element (tabMs.begin(), tabMs.end()));
    std::printf ("spring tick            max %6.3f ms  p50 %6.3f ms  (%zu ticks)\n",
                 *std::max_element (tickMs.begin(), tickMs.end()),
                 percentile (tickMs, 0.5),
                 tickMs.size());
    std::printf ("save with 200 presets  %6.2f ms\ndelete with 200        %6.2f ms\n", saveMs, deleteMs);

    window->hide();
    controller.reset();
    window.reset();
    std::filesystem::remove_all (scratch);
    return 0;
}
