// Cost of the module catalog overlay: the controller's refresh per search keystroke (models
// only, no view), then under a display the opening of the overlay and a search edit with
// the real window. Run by hand, e.g.: xvfb-run -a build/bench/bench_catalog build/app/fonts

#include "find_item.h"
#include "controller/app_controller.h"
#include "controller/catalog_controller.h"
#include "main_window.h"
#include "ui_fonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN (VanteloPlugin)

namespace
{
double ms (const QElapsedTimer& t)
{
    return double (t.nsecsElapsed()) / 1e6;
}

/** CPU time of the calling thread in milliseconds. */
double threadMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return double (now.tv_sec) * 1e3 + double (now.tv_nsec) / 1e6;
}

/** Runs the event loop until `done` holds or a second has passed. Objects whose deletion
    was deferred go as they would in the program's own loop (processEvents alone keeps them,
    and they would go on listening to the models). */
template <typename Done>
void waitFor (Done done)
{
    QElapsedTimer t;
    t.start();
    while (! done() && t.elapsed() < 1000)
    {
        QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents (nullptr, QEvent::DeferredDelete);
    }
}

/** The laid-out height of the overlay's row list (2578 for the 25 rows of the full catalog). */
double listHeight (QQuickWindow* w)
{
    auto* rows = findItem (w->contentItem(), "CatalogRows");
    return rows == nullptr ? -1.0 : rows->height();
}
} // namespace

int main (int argc, char** argv)
{
    // Polish, sync and render all on this thread, so its CPU time is the whole cost.
    if (qEnvironmentVariableIsEmpty ("QSG_RENDER_LOOP"))
        qputenv ("QSG_RENDER_LOOP", "basic");
    QGuiApplication app (argc, argv);
    bench::registerFonts (argc, argv);
    auto window = vantelo::ui::MainWindow::create();
    auto* qw = window->window();
    if (qw == nullptr)
        return 1;
    vantelo::AppController controller (window);
    auto& catalog = controller.catalog();
    const std::vector<vantelo::ChainItem> chain { vantelo::ChainItem { 0, "paulstretch", {}, false, false, 0.0f } };
    catalog.setChainSource ([&chain]() -> const std::vector<vantelo::ChainItem>& { return chain; });
    catalog.connect();
    catalog.updateModuleCatalog();

    // 1. Typing each prefix of some words and deleting back, models only.
    std::vector<double> times;
    for (const char* word : { "reverb", "spectral freeze", "tremolo", "time stretch", "compressor", "Dizizezid" })
    {
        const QString w = QString::fromUtf8 (word);
        std::vector<QString> edits;
        for (int n = 1; n <= w.size(); ++n)
            edits.push_back (w.left (n));
        for (int n = int (w.size()) - 1; n >= 0; --n)
            edits.push_back (w.left (n));
        for (const auto& text : edits)
        {
            window->set_catalog_search_text (text);
            QElapsedTimer t;
            t.start();
            catalog.updateModuleCatalog();
            times.push_back (ms (t));
            if (times.back() > 1.0)
                std::printf ("  slow edit '%s': %.3f ms\n", qPrintable (text), times.back());
        }
    }
    std::sort (times.begin(), times.end());
    std::printf ("refresh per keystroke (%zu edits, models only): median %.3f ms, 90th %.3f ms, worst %.3f ms\n",
                 times.size(),
                 times[times.size() / 2],
                 times[times.size() * 9 / 10],
                 times.back());

    // 2. The real window: opening the overlay, then a search edit.
    window->set_splash_visible (false);
    window->set_selected_mode (1);
    window->show();
    waitFor ([] { return false; }); // let the window settle

    double renderMs = 0;
    QElapsedTimer renderTimer;
    bool framed = false;
    QObject::connect (
        qw, &QQuickWindow::beforeRendering, qw, [&] { renderTimer.start(); }, Qt::DirectConnection);
    QObject::connect (
        qw, &QQuickWindow::afterRendering, qw, [&] { renderMs = ms (renderTimer); }, Qt::DirectConnection);
    QObject::connect (qw, &QQuickWindow::frameSwapped, qw, [&] { framed = true; });

    double cpuAtSwap = 0;
    QObject::connect (
        qw, &QQuickWindow::frameSwapped, qw, [&] { cpuAtSwap = threadMs(); }, Qt::DirectConnection);

    // UI-thread figures are CPU time of this thread from the change to the swapped frame;
    // each is the median (and the best) of several rounds, the machine being shared.
    struct Figures
    {
        std::vector<double> created, toFrame, render;
        void add (double c, double f, double r)
        {
            created.push_back (c);
            toFrame.push_back (f);
            render.push_back (r);
        }
        static double median (std::vector<double> v)
        {
            std::sort (v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        }
        static double best (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }
        void print (const char* what) const
        {
            std::printf ("%s: own work median %.2f ms (best %.2f), UI thread to the swapped frame median %.2f ms "
                         "(best %.2f), that frame's render median %.2f ms\n",
                         what,
                         median (created),
                         best (created),
                         median (toFrame),
                         best (toFrame),
                         median (render));
        }
    };
    Figures open, narrow, widen;
    double firstOpen = -1, firstRender = -1;
    bool complete = true;
    for (int round = 0; round < 12; ++round)
    {
        framed = false;
        double cpu0 = threadMs();
        window->set_showing_catalog (true);
        double own = threadMs() - cpu0;
        waitFor ([&] { return framed; });
        complete = complete && listHeight (qw) == 2578.0;
        if (round == 0)
        {
            firstOpen = cpuAtSwap - cpu0;
            firstRender = renderMs;
        }
        else
            open.add (own, cpuAtSwap - cpu0, renderMs);

        for (const char* text : { "rev", "" })
        {
            framed = false;
            cpu0 = threadMs();
            window->set_catalog_search_text (text);
            window->invoke_catalog_search_changed();
            own = threadMs() - cpu0;
            waitFor ([&] { return framed; });
            (*text != 0 ? narrow : widen).add (own, cpuAtSwap - cpu0, renderMs);
            if (qEnvironmentVariableIsSet ("BENCH_VERBOSE"))
                std::printf ("round %d '%s': own %.2f, to frame %.2f\n", round, text, own, cpuAtSwap - cpu0);
        }
        window->set_showing_catalog (false);
        waitFor ([] { return false; });
    }
    std::printf ("first opening (cold): UI thread %.2f ms to the first frame, its render %.2f ms\n", firstOpen, firstRender);
    open.print ("opening");
    narrow.print ("search \"rev\" (25 rows to 4)");
    widen.print ("search cleared (4 rows to 25)");
    std::printf ("every first frame held the complete list: %s\n", complete ? "yes" : "no");

    // The overlay's own frame, without rows (a search that matches nothing).
    Figures bare;
    window->set_catalog_search_text ("zzz");
    window->invoke_catalog_search_changed();
    for (int round = 0; round < 8; ++round)
    {
        framed = false;
        const double cpu0 = threadMs();
        window->set_showing_catalog (true);
        const double own = threadMs() - cpu0;
        waitFor ([&] { return framed; });
        bare.add (own, cpuAtSwap - cpu0, renderMs);
        window->set_showing_catalog (false);
        waitFor ([] { return false; });
    }
    bare.print ("opening without rows");
    return 0;
}
