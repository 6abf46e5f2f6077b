// The Saved tab of the Dreamscape page with many saved presets, on the real window and
// controller: the wall time from choosing the tab to the first swapped frame, the resident
// memory it added (and the UI thread's CPU time, which a loaded machine does not stretch),
// a scroll to the end, and the time the window and controller take to go.
// Run by hand under Xvfb with Mesa:
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/bench_saved_tab 10000

#include "bench_window.h"
#include "event_loop.h"
#include "thread_time.h"
#include "controller/app_controller.h"
#include "main_window.h"
#include "preset_scratch.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace vantelo;

namespace
{
long residentKb()
{
    long kb = -1;
    std::ifstream in ("/proc/self/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            kb = std::strtol (line.c_str() + 6, nullptr, 10);
    return kb;
}

QQuickItem* itemNamed (QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = itemNamed (child, name))
            return found;
    return nullptr;
}

/** Writes the presets file at once: saving them one by one rewrites it every time. */
void writePresets (int count)
{
    nlohmann::json presets = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
    {
        const CustomPresetDef p = bench::savedPreset (i);
        nlohmann::json o { { "id", "bench-" + std::to_string (i) },
                           { "name", p.name },
                           { "styleId", p.styleId },
                           { "chaos", p.chaos },
                           { "brightness", 0 },
                           { "stretchIntensity", 20 },
                           { "targetDuration", p.targetDuration },
                           { "proSeed", p.proSeed },
                           { "legacySeed56", 0 },
                           { "date", "2026-01-02T03:04:05Z" } };
        if (! p.chainJSON.empty())
        {
            o["chainJSON"] = p.chainJSON;
            o["icon"] = p.icon;
        }
        presets.push_back (std::move (o));
    }
    const nlohmann::json doc { { "version", 2 }, { "legacy_migrated", true }, { "presets", std::move (presets) } };
    std::ofstream (PresetManager().presetsPath) << doc.dump (2);
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? std::atoi (argv[1]) : 1000;
    const auto scratch = bench::scratchHomeWithPresets ("saved-tab");
    writePresets (count);

    QGuiApplication app (argc, argv);
    auto window = bench::loadWindow();
    if (window == nullptr)
        return 1;
    QElapsedTimer startUp;
    startUp.start();
    auto controller = bench::startController (window);
    QQuickWindow* qw = window->window();
    bool framed = false;
    QObject::connect (
        qw, &QQuickWindow::frameSwapped, qw, [&] { framed = true; }, Qt::QueuedConnection);
    window->show();
    window->set_splash_visible (false);
    window->set_has_input_file (true); // the preset panel shows only with an input
    bench::runFor (3500);
    std::printf ("%d saved presets: start-up to the settled page %.0f ms\n", count, double (startUp.elapsed()));

    const long before = residentKb();
    framed = false;
    QElapsedTimer t;
    t.start();
    const double cpu0 = bench::threadCpuMs();
    window->set_preset_grid_mode (2);
    bench::runFor (300000, [&] { return framed; });
    const double shown = double (t.nsecsElapsed()) * 1e-6, cpu = bench::threadCpuMs() - cpu0;
    bench::runFor (500);
    std::printf ("Saved tab: first frame after %.1f ms (UI thread CPU %.1f ms), resident memory +%.1f MB\n",
                 shown,
                 cpu,
                 double (residentKb() - before) / 1024.0);

    // To the end of the grid and back, as a wheel would take it.
    if (auto* grid = itemNamed (qw->contentItem(), "SavedPresetGrid"))
    {
        t.restart();
        framed = false;
        QMetaObject::invokeMethod (grid, "jump_to", Q_ARG (QVariant, QVariant (1.0e9)));
        bench::runFor (300000, [&] { return framed; });
        std::printf ("jump to the end: frame after %.1f ms, resident memory +%.1f MB\n",
                     double (t.nsecsElapsed()) * 1e-6,
                     double (residentKb() - before) / 1024.0);
    }

    t.restart();
    window->hide();
    controller.reset();
    window.reset();
    std::printf ("closing the window and controller: %.1f ms\n", double (t.nsecsElapsed()) * 1e-6);
    std::filesystem::remove_all (scratch);
    return 0;
}
