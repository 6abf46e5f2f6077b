// Cost of the window backdrop: one render at the common window sizes on one core, and the
// UI thread during a burst of resizes (renders done, longest stall of the event loop).
// Run by hand, e.g.: QT_QPA_PLATFORM=offscreen build/bench/bench_backdrop

#include "controller/app_controller.h"
#include "look/backdrop_render.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
double medianRenderMs (const vantelo::BackdropParams& params, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const auto image = vantelo::renderDreamBackdrop (params);
        const auto t1 = std::chrono::steady_clock::now();
        if (image.rgba.empty())
            return -1;
        ms.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
    }
    std::sort (ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    std::printf ("render 1400x900 at scale 1: %.1f ms (median of 15; budget 50 ms)\n", medianRenderMs ({ 1400, 900, 1.0f }, 15));
    std::printf ("render 2800x1800 at scale 2: %.1f ms (median of 7; budget 200 ms)\n",
                 medianRenderMs ({ 2800, 1800, 2.0f, 0x5A67D8, 0x6B46C1 }, 7));

    QGuiApplication app (argc, argv);
    auto window = vantelo::ui::MainWindow::create();
    vantelo::ui::UiThreadPoster poster;
    auto controller = std::make_unique<vantelo::AppController> (window);
    controller->initialize();
    auto* qw = window->window();
    window->show();

    int shown = 0;
    QObject::connect (window.get(), &vantelo::ui::MainWindow::backdrop_frontChanged, [&] { ++shown; });
    // A 1 ms timer: the longest gap between its ticks is the longest stall of the loop.
    QElapsedTimer since;
    qint64 last = -1, worst = 0;
    QTimer probe;
    probe.setTimerType (Qt::PreciseTimer);
    QObject::connect (&probe, &QTimer::timeout, [&] {
        const qint64 now = since.nsecsElapsed();
        if (last >= 0)
            worst = std::max (worst, now - last);
        last = now;
    });

    int step = 0;
    uint64_t serialBefore = 0;
    QTimer resizer;
    resizer.setTimerType (Qt::PreciseTimer);
    QObject::connect (&resizer, &QTimer::timeout, [&] {
        if (step == 0)
        {
            serialBefore = controller->backdropSerial();
            shown = 0;
            probe.start (1);
        }
        if (step < 60)
        {
            qw->resize (1200 + 3 * step, 800 + 2 * step);
            ++step;
            return;
        }
        resizer.stop();
        // The window's own relayout and drawing on each resize, not the backdrop's.
        std::printf ("longest UI stall during the resizes: %.1f ms\n", double (worst) / 1e6);
        worst = 0;
        QTimer::singleShot (600, [&] {
            probe.stop();
            std::printf ("after 60 resizes in about 1 s: %llu render request(s), %d picture(s) shown, longest UI stall %.1f ms "
                         "while it was handed over (budget: 2 renders, 16 ms)\n",
                         static_cast<unsigned long long> (controller->backdropSerial() - serialBefore),
                         shown,
                         double (worst) / 1e6);
            QGuiApplication::quit();
        });
    });
    // The same probe over one idle second first: the stall the machine itself causes.
    // After the splash (gone at 3.1 s), so that only the shell is drawn.
    QTimer::singleShot (3500, [&] {
        since.start();
        probe.start (1);
    });
    QTimer::singleShot (4500, [&] {
        probe.stop();
        std::printf ("idle for 1 s: longest UI stall %.1f ms\n", double (worst) / 1e6);
        worst = 0;
        last = -1;
        resizer.start (16);
    });
    const int rc = QGuiApplication::exec();
    controller.reset();
    return rc;
}
