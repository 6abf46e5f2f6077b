// The Custom page under load: the real window with the chain editor, a 60-item chain (a
// long run of one tier) loaded through the whole-chain operation with every row open.
// Prints frame intervals while scrolling and while dragging a grip through the long tier,
// the UI-thread time of single edits until the next frame, the cost of a slider drag, the
// first build, an undo that swaps two chains, and resident memory.
// Run under Xvfb: xvfb-run -a -s "-screen 0 1400x900x24" build/bench/bench_ui_custom_chain
// With --shots DIR it also writes screenshots of the page's states into DIR.

#include "controller/app_controller.h"
#include "controller/chain_editor_controller.h"
#include "main_window.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
struct Frames
{
    std::vector<double> intervals;
    QElapsedTimer clock;
    double last = -1;
    void reset()
    {
        intervals.clear();
        last = -1;
    }
    void tick()
    {
        const double now = double (clock.nsecsElapsed()) / 1e6;
        if (last >= 0)
            intervals.push_back (now - last);
        last = now;
    }
};

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, size_t (p * double (v.size() - 1) + 0.5))];
}

void report (const char* what, const std::vector<double>& v)
{
    std::printf ("%-34s frames %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n",
                 what,
                 v.size(),
                 percentile (v, 0.5),
                 percentile (v, 0.95),
                 v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()));
}

long residentKb()
{
    std::ifstream in ("/proc/self/status");
    std::string line;
    while (std::getline (in, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}

QQuickItem* findItem (QQuickItem* root, const QString& name, const std::function<bool (QQuickItem*)>& accept = {})
{
    if (root == nullptr)
        return nullptr;
    if (root->objectName() == name && (! accept || accept (root)))
        return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem (child, name, accept))
            return found;
    return nullptr;
}

/** 60 items: a source, a long run of Shape modules, then Color, Spatial and Master. */
std::vector<ChainItem> longChain (bool expanded, int variant)
{
    const char* shapes[] = { "lowpass",         "eq_parametric",     "spectral_blur",  "temporal_evolution", "pitch",
                             "tape_saturation", "frequency_shifter", "harmonic_shift", "spectral_gate" };
    const char* tail[] = { "chorus", "phaser", "tremolo", "glitch", "reverb", "delay", "stereo_width", "compressor", "fade" };
    std::vector<ChainItem> chain;
    chain.push_back (Models::makeManualChainItem (variant == 0 ? "paulstretch" : "spectral_freeze", 0));
    for (int i = 0; i < 50; ++i)
        chain.push_back (Models::makeManualChainItem (shapes[(i + variant) % 9], 0));
    for (const char* m : tail)
        chain.push_back (Models::makeManualChainItem (m, 0));
    for (auto& item : chain)
        item.expanded = expanded;
    return chain;
}
/** The frames of a 3 s scroll from top to bottom of the long open chain, and of a grip
    drag through the long closed chain, one step per display frame each. */
template <typename Settle>
void scrollAndDrag (ChainEditorController& editor, QQuickWindow* qw, Frames& frames, Settle&& settle, const QString& shots)
{
    // Scroll top to bottom over 3 s, one step per frame.
    auto* view = findItem (qw->contentItem(), "ChainScrollView");
    if (view != nullptr)
    {
        const double range = view->property ("contentHeight").toDouble() - view->height();
        frames.reset();
        QElapsedTimer s;
        s.start();
        // One step per display frame (16 ms); the frames are counted as they come.
        QTimer pace;
        pace.setTimerType (Qt::PreciseTimer);
        QObject::connect (&pace, &QTimer::timeout, view, [&] {
            const double f = std::min (1.0, double (s.elapsed()) / 3000.0);
            view->setProperty ("contentY", f * range);
        });
        pace.start (16);
        settle (3000);
        pace.stop();
        report ("scroll 3 s", frames.intervals);
        view->setProperty ("contentY", 0.0);
        settle (200);
    }

    // A grip drag through the long Shape run, one pointer move per frame.
    editor.replaceChain (longChain (false, 0), false);
    settle (300);
    auto* grip = findItem (qw->contentItem(), "GripTouch", [] (QQuickItem* g) { return g->isVisible(); });
    if (grip != nullptr)
    {
        const QPoint start = grip->mapToScene (QPointF (12, 18)).toPoint();
        QTest::mousePress (qw, Qt::LeftButton, Qt::NoModifier, start);
        frames.reset();
        QTest::mouseMove (qw, start + QPoint (0, 8)); // starts the drag and the first frame
        int step = 0;
        QTimer pace;
        pace.setTimerType (Qt::PreciseTimer);
        QObject::connect (&pace, &QTimer::timeout, [&] {
            ++step;
            QTest::mouseMove (qw, start + QPoint (0, 8 + std::min (step * 4, 700)));
        });
        pace.start (16);
        settle (3000);
        pace.stop();
        if (! shots.isEmpty())
            qw->grabWindow().save (shots + "/custom_drag.png");
        QTest::mouseRelease (qw, Qt::LeftButton, Qt::NoModifier, start + QPoint (0, std::min (step * 4, 700)));
        report ("grip drag", frames.intervals);
    }
}

/** Screenshots of the Custom page's states: tiers with a module open, the long dropdown
    low in a small window, and the generate bar in each of its states. */
template <typename Shot, typename Settle>
void shootStates (ChainEditorController& editor, ui::MainWindow& window, QQuickWindow* qw, Shot&& shot, Settle&& settle)
{
    // Three tiers with a spatial module open; a bypassed row.
    auto reverb = Models::makeManualChainItem ("reverb", 0);
    reverb.expanded = true;
    reverb.stereoSpread = 0.4f;
    editor.replaceChain ({ Models::makeManualChainItem ("paulstretch", 0),
                           Models::makeManualChainItem ("lowpass", 0),
                           Models::makeManualChainItem ("eq_parametric", 0),
                           reverb },
                         false);
    window.invoke_pro_stereo_spread_changed (3, 0.4f);
    window.invoke_pro_toggle_bypass (2);
    shot ("custom_three_tiers_open");
    // The 16-option dropdown, opened low in a 1100 x 700 window.
    auto chord = Models::makeManualChainItem ("chord_layer", 0);
    chord.expanded = true;
    editor.replaceChain ({ Models::makeManualChainItem ("paulstretch", 0),
                           Models::makeManualChainItem ("lowpass", 0),
                           Models::makeManualChainItem ("eq_parametric", 0),
                           chord },
                         false);
    qw->resize (1100, 700);
    settle (300);
    if (auto* box = findItem (qw->contentItem(), "DropdownBox"))
    {
        const QPointF c = box->mapToScene (QPointF (10, 10));
        QTest::mouseClick (qw, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    }
    shot ("custom_dropdown_16");
    QTest::mouseClick (qw, Qt::LeftButton, Qt::NoModifier, QPoint (5, 5));
    qw->resize (1400, 900);
    // The generate bar: disabled, idle, generating at 0 % and 42 %, saving.
    editor.replaceChain ({ Models::makeManualChainItem ("paulstretch", 0), Models::makeManualChainItem ("reverb", 0) }, false);
    shot ("custom_generate_disabled");
    window.set_has_input_file (true);
    shot ("custom_generate_idle");
    window.set_is_generating (true);
    window.set_progress (0);
    window.set_progress_stage ("Starting...");
    shot ("custom_generating_0");
    window.set_progress (0.42f);
    window.set_progress_stage ("Stretching (left)");
    shot ("custom_generating_42");
    window.set_progress_stage ("Saving...");
    shot ("custom_saving");
    window.global_platform().set_reduce_motion (true);
    shot ("custom_generating_reduced_motion");
    window.global_platform().set_reduce_motion (false);
    window.set_is_generating (false);
    window.set_has_input_file (false);
}
} // namespace

int main (int argc, char** argv)
{
    QGuiApplication app (argc, argv);
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    QString shots;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString (argv[i]) == "--shots")
            shots = argv[i + 1];

    auto window = ui::MainWindow::create();
    AppController controller (window);
    auto& editor = controller.chainEditor();
    editor.connect();
    window->set_selected_mode (1);
    window->set_splash_visible (false);
    window->set_splash_fade_opacity (0.0f);
    auto* qw = window->window();
    if (qw == nullptr)
        return 1;
    qw->resize (1400, 900);
    window->show();

    Frames frames;
    frames.clock.start();
    QObject::connect (qw, &QQuickWindow::frameSwapped, [&frames] { frames.tick(); });
    auto waitFrame = [&] {
        const size_t n = frames.intervals.size();
        const double before = frames.last;
        QElapsedTimer t;
        t.start();
        while (frames.last == before && frames.intervals.size() == n && t.elapsed() < 200)
        {
            QCoreApplication::processEvents (QEventLoop::AllEvents, 1);
            QCoreApplication::sendPostedEvents (nullptr, QEvent::DeferredDelete);
        }
    };
    auto settle = [&] (int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
        {
            QCoreApplication::processEvents (QEventLoop::AllEvents, 5);
            // Outside exec() deleteLater() is never served: removed rows would pile up.
            QCoreApplication::sendPostedEvents (nullptr, QEvent::DeferredDelete);
        }
    };
    auto shot = [&] (const char* name) {
        if (shots.isEmpty())
            return;
        settle (450);
        QDir().mkpath (shots);
        qw->grabWindow().save (shots + "/" + name + ".png");
    };
    settle (1200);
    shot ("custom_empty");
    window->set_pro_seed_text ("123456");
    shot ("custom_empty_seed");
    window->set_pro_seed_text ("");

    if (! shots.isEmpty())
        shootStates (editor, *window, qw, shot, settle);

    // First build of the long chain, every row open.
    QElapsedTimer t;
    t.start();
    editor.replaceChain (longChain (true, 0), false);
    const double buildMs = double (t.nsecsElapsed()) / 1e6;
    waitFrame();
    const double buildFrameMs = double (t.nsecsElapsed()) / 1e6;
    std::printf ("first build of 60 open rows: %.1f ms UI thread, %.1f ms until the next frame\n", buildMs, buildFrameMs);
    settle (500);
    shot ("custom_long_chain");

    scrollAndDrag (editor, qw, frames, settle, shots);

    // Single edits on the long chain: UI-thread time until the next frame, median of 20.
    editor.replaceChain (longChain (true, 0), false);
    settle (300);
    auto* chainModel = window->get_chain().get();
    auto* paramsModel = window->get_chain_params().get();
    int resets = 0;
    QObject::connect (chainModel, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect (paramsModel, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    auto timeEdit = [&] (const char* name, const std::function<void (int)>& edit) {
        std::vector<double> ms, callMs;
        for (int i = 0; i < 20; ++i)
        {
            settle (20);
            QElapsedTimer e;
            e.start();
            edit (i);
            callMs.push_back (double (e.nsecsElapsed()) / 1e6);
            waitFrame();
            ms.push_back (double (e.nsecsElapsed()) / 1e6);
        }
        std::printf ("%-34s median %6.2f ms  max %6.2f ms  (the call alone: median %5.2f ms)\n",
                     name,
                     percentile (ms, 0.5),
                     *std::max_element (ms.begin(), ms.end()),
                     percentile (callMs, 0.5));
    };
    timeEdit ("edit: bypass", [&] (int i) { window->invoke_pro_toggle_bypass (5 + i); });
    timeEdit ("edit: open/close", [&] (int i) { window->invoke_pro_toggle_expand (5 + i); });
    timeEdit ("edit: move", [&] (int i) { window->invoke_pro_move_item (3 + i, 4 + i); });
    timeEdit ("edit: remove", [&] (int) { window->invoke_pro_remove_item (10); });
    timeEdit ("edit: add (after undo)", [&] (int) { editor.performUndo(); });
    std::printf ("model resets: %d, models replaced: %s\n",
                 resets,
                 window->get_chain().get() == chainModel && window->get_chain_params().get() == paramsModel ? "no" : "yes");

    // A 100-step slider drag on one parameter.
    auto inner = window->get_chain_params()->row (1);
    int innerChanges = 0, otherChanges = 0;
    QObject::connect (inner.get(), &QAbstractItemModel::dataChanged, [&innerChanges] { ++innerChanges; });
    QObject::connect (chainModel, &QAbstractItemModel::dataChanged, [&otherChanges] { ++otherChanges; });
    std::vector<double> stepMs;
    for (int i = 0; i < 100; ++i)
    {
        QElapsedTimer e;
        e.start();
        window->invoke_pro_param_changed (1, 0, 100.0f + float (i) * 70.0f);
        stepMs.push_back (double (e.nsecsElapsed()) / 1e6);
        waitFrame();
    }
    std::printf ("slider drag, 100 steps: median %.3f ms  max %.3f ms per step; dataChanged %d on its row, %d elsewhere\n",
                 percentile (stepMs, 0.5),
                 *std::max_element (stepMs.begin(), stepMs.end()),
                 innerChanges,
                 otherChanges);

    // An undo that swaps two different 60-item chains.
    editor.replaceChain (longChain (true, 0), true);
    editor.replaceChain (longChain (true, 3), true);
    settle (200);
    t.restart();
    editor.performUndo();
    const double undoMs = double (t.nsecsElapsed()) / 1e6;
    waitFrame();
    t.restart();
    editor.replaceChain ({}, false);
    const double clearMs = double (t.nsecsElapsed()) / 1e6;
    t.restart();
    editor.replaceChain (longChain (true, 5), false);
    std::printf (
        "  of which: clearing 60 open rows %.1f ms, building 60 new ones %.1f ms\n", clearMs, double (t.nsecsElapsed()) / 1e6);
    std::printf ("undo swapping two 60-item chains: %.1f ms UI thread, %.1f ms until the next frame\n",
                 undoMs,
                 double (t.nsecsElapsed()) / 1e6);
    std::printf ("resident memory: %ld kB\n", residentKb());
    return 0;
}
