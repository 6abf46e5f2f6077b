// The switch between the Dreamscape and the Custom page on the real window and controller,
// with an input marked loaded, 40 saved presets and the default chain. For each direction
// it prints the UI thread's CPU time from the switch until that thread sees the next
// swapped frame, and the wall time to that frame: medians and the worst of 20 rounds.
// Run by hand under Xvfb with Mesa:
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/bench_tab_switch

#include "bench_window.h"
#include "event_loop.h"
#include "thread_time.h"
#include "controller/app_controller.h"
#include "main_window.h"
#include "preset_scratch.h"
#include "model/data_models.h"
#include "store/preset_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantelo;

namespace
{
using bench::runFor;

double worst (const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end());
}
} // namespace

int main (int argc, char** argv)
{
    const auto scratch = bench::scratchHomeWithPresets ("tabs");

    QGuiApplication app (argc, argv);
    auto window = bench::loadWindow();
    if (window == nullptr)
        return 1;
    auto controller = bench::startController (window);
    QQuickWindow* qw = window->window();
    bool framed = false;
    QObject::connect (
        qw, &QQuickWindow::frameSwapped, qw, [&] { framed = true; }, Qt::QueuedConnection);

    window->show();
    window->set_splash_visible (false);
    window->set_has_input_file (true);
    runFor (3500); // the splash and the start-up springs are over

    std::vector<double> cpu[2], wall[2];
    for (int round = 0; round < 21; ++round)
        for (const int mode : { 1, 0 })
        {
            framed = false;
            QElapsedTimer t;
            t.start();
            const double cpu0 = bench::threadCpuMs();
            window->set_selected_mode (mode);
            runFor (2000, [&] { return framed; });
            // The first visit of each page is left out: it is a start-up cost.
            if (round > 0)
            {
                cpu[mode].push_back (bench::threadCpuMs() - cpu0);
                wall[mode].push_back (double (t.nsecsElapsed()) * 1e-6);
            }
            runFor (500);
        }
    for (const int mode : { 1, 0 })
        std::printf (
            "to %-10s UI thread to the swapped frame median %6.2f ms (worst %6.2f), wall median %6.2f ms (worst %6.2f)\n",
            mode == 1 ? "Custom:" : "Dreamscape:",
            bench::median (cpu[mode]),
            worst (cpu[mode]),
            bench::median (wall[mode]),
            worst (wall[mode]));

    window->hide();
    controller.reset();
    window.reset();
    std::filesystem::remove_all (scratch);
    return 0;
}
