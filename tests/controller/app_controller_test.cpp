// The controller's life: construction with the engine, the start-up sequence and the
// shutdown, on a real (offscreen) window with scratch folders.

#include "controller/app_controller.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "controller/ui_thread_poster.h"
#include "support/scoped_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <map>

#include <gtest/gtest.h>

using namespace vantelo;
using vantelo::AppController;
using vantelo::ui::MainWindow;

TEST (AppController, ConstructsInitializesAndShutsDown)
{
    controllerTestApp();
    ScratchEnvironment env ("life");
    auto window = MainWindow::create();
    ASSERT_NE (window->window(), nullptr);
    {
        AppController controller (window);
        ASSERT_NE (controller.engine(), nullptr);
        controller.initialize();
        EXPECT_FLOAT_EQ (window->get_splash_logo_opacity(), 1.0f);
        EXPECT_FLOAT_EQ (window->get_splash_logo_size(), 80.0f);

        // The menu handlers arrive only once the loop has run for 200 ms.
        window->invoke_menu_settings();
        EXPECT_FALSE (window->get_show_settings());
        processEventsUntil ([&window] {
            window->invoke_menu_settings();
            return window->get_show_settings();
        });
        EXPECT_TRUE (window->get_show_settings());
        window->invoke_menu_mode (1); // the open panel owns the menu
        EXPECT_EQ (window->get_selected_mode(), 0);
        window->set_show_settings (false);
        window->invoke_menu_mode (1);
        EXPECT_EQ (window->get_selected_mode(), 1);
    }
    // The window outlives the controller: its handlers may stay, but nothing runs late (a fixed
    // time on purpose: nothing may happen within it).
    processEventsFor (50);
}

TEST (AppController, ReducedMotionIsReadOnceAtStartUp)
{
    controllerTestApp();
    ScratchEnvironment env ("motion");
    auto window = MainWindow::create();
    const std::pair<const char*, bool> cases[] = {
        { nullptr, false }, { "", false }, { "0", false }, { "true", false },
        { " 1", false },    { "1", true }, { "10", true }, { "1abc", true },
    };
    const ScopedEnv reduceMotion ("VANTELO_REDUCE_MOTION", nullptr);
    for (const auto& [value, reduced] : cases)
    {
        reduceMotion.set (value);
        window->global_platform().set_reduce_motion (! reduced);
        AppController controller (window);
        controller.initialize();
        EXPECT_EQ (window->global_platform().get_reduce_motion(), reduced) << (value ? value : "(unset)");
    }
}

TEST (AppController, BackdropFollowsTheShellAndFallsBackTo1400By900)
{
    controllerTestApp();
    ScratchEnvironment env ("backdrop");
    auto window = MainWindow::create();
    vantelo::ui::UiThreadPoster poster; // as the program has: the pictures come back through it
    AppController controller (window);
    // Before the window is shown its shell has no size: the first picture is 1400 x 900 in
    // the default colours, shown at once.
    controller.initialize();
    const auto first = controller.lastBackdrop();
    EXPECT_EQ (first.width, 1400u);
    EXPECT_EQ (first.height, 900u);
    EXPECT_EQ (first.color0, 0x8B5CF6u);
    EXPECT_EQ (first.color1, 0x4FD1C5u);
    EXPECT_EQ (window->get_backdrop_front().width(), 1400);
    EXPECT_EQ (window->get_backdrop_front().height(), 900);

    QQuickItem* shell = nullptr;
    const std::function<void (QQuickItem*)> find = [&] (QQuickItem* item) {
        if (item->objectName() == "AppShell")
            shell = item;
        for (auto* child : item->childItems())
            find (child);
    };
    find (window->window()->contentItem());
    ASSERT_NE (shell, nullptr);
    window->show();
    EXPECT_TRUE (settleLayouts());

    // A request for the shell's size in device pixels goes to the thread; the same params
    // again queues nothing.
    controller.updateBackdrop();
    const auto requested = controller.lastBackdrop();
    EXPECT_EQ (requested.width, static_cast<uint32_t> (std::lround (shell->width() * requested.scale)));
    EXPECT_EQ (requested.height, static_cast<uint32_t> (std::lround (shell->height() * requested.scale)));
    const auto serial = controller.backdropSerial();
    controller.updateBackdrop();
    EXPECT_EQ (controller.backdropSerial(), serial);
    processEventsUntil ([&] { return window->get_backdrop_front().height() == static_cast<int> (requested.height); });
    EXPECT_EQ (window->get_backdrop_front().width(), static_cast<int> (requested.width));
    EXPECT_EQ (window->get_backdrop_front().height(), static_cast<int> (requested.height));
    window->hide();
}

TEST (AppController, SplashStepsAndToastHide)
{
    controllerTestApp();
    ScratchEnvironment env ("splash");
    auto window = MainWindow::create();
    AppController controller (window);
    std::vector<std::pair<std::string, qint64>> steps;
    QElapsedTimer clock;
    const auto note = [&] (const char* what) { return [&, what] { steps.emplace_back (what, clock.elapsed()); }; };
    QObject::connect (window.get(), &MainWindow::splash_text_opacityChanged, note ("text"));
    QObject::connect (window.get(), &MainWindow::splash_tagline_opacityChanged, note ("tagline"));
    QObject::connect (window.get(), &MainWindow::splash_glow_highChanged, note ("glow"));
    QObject::connect (window.get(), &MainWindow::splash_fade_opacityChanged, note ("fade"));
    QObject::connect (window.get(), &MainWindow::splash_visibleChanged, note ("hide"));
    QObject::connect (window.get(), &MainWindow::toast_visibleChanged, note ("toast"));
    clock.start();
    controller.initialize();
    EXPECT_FLOAT_EQ (window->get_splash_logo_opacity(), 1.0f);
    EXPECT_FLOAT_EQ (window->get_splash_logo_size(), 80.0f);
    controller.showToast ("Saved", vantelo::ToastKind::success);
    EXPECT_EQ (window->get_toast_message(), "Saved");
    EXPECT_EQ (window->get_toast_type(), 0);
    // Until the last step (the toast hiding after 4 s), with room for a slow machine.
    EXPECT_TRUE (processEventsUntil ([&] { return ! window->get_toast_visible() && ! window->get_splash_visible(); }))
        << "the splash or the toast never hid";

    std::vector<std::string> order;
    for (const auto& [what, at] : steps)
        order.push_back (what);
    EXPECT_EQ (order, (std::vector<std::string> { "toast", "text", "tagline", "glow", "fade", "hide", "toast" }));
    const std::map<std::string, qint64> earliest = {
        { "text", 300 }, { "tagline", 600 }, { "glow", 1200 }, { "fade", 2000 }, { "hide", 3100 }
    };
    for (const auto& [what, at] : steps)
    {
        if (earliest.count (what) != 0)
        {
            EXPECT_GE (at, earliest.at (what)) << what;
        }
    }
    EXPECT_GE (steps.back().second, 4000);
    EXPECT_TRUE (window->get_splash_glow_high()); // toggled once, then the fade stopped it
    EXPECT_FALSE (window->get_splash_visible());
    EXPECT_FALSE (window->get_toast_visible());
}

TEST (AppController, SpringTimerStartsOnceAndStopsWhenAllSettled)
{
    controllerTestApp();
    ScratchEnvironment env ("springs");
    auto window = MainWindow::create();
    AppController controller (window);

    // What the controller prints about its spring timer, read back from stderr.
    const auto logPath = env.tmp() / "stderr.txt";
    std::fflush (stderr);
    const int saved = dup (2);
    const int fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2 (fd, 2);
    close (fd);

    float a = 0, b = 0;
    controller.springs().animate ("a", 0.0f, 1.0f, vantelo::SpringPresets::standard, [&] (float v) { a = v; });
    controller.startSpringTimer();
    controller.springs().animate ("b", 0.0f, 1.0f, vantelo::SpringPresets::waveformBar, [&] (float v) { b = v; });
    controller.startSpringTimer(); // already running: nothing printed
    // The timer stops on the tick after the last spring settles: wait for it to say so.
    const auto stops = [&logPath] {
        std::fflush (stderr);
        std::ifstream in (logPath);
        int n = 0;
        for (std::string line; std::getline (in, line);)
            n += line.rfind ("[Vantelo:Spring] Timer STOP", 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_TRUE (processEventsUntil ([&] { return stops() == 1; }));
    EXPECT_TRUE (controller.springs().empty());
    // The immediate path on an idle timer: started, then stopped by the next tick.
    controller.springs().animate ("c", 2.0f, 2.0f, vantelo::SpringPresets::standard, [] (float) {});
    controller.startSpringTimer();
    EXPECT_TRUE (processEventsUntil ([&] { return stops() == 2; }));

    std::fflush (stderr);
    dup2 (saved, 2);
    close (saved);
    std::ifstream in (logPath);
    std::string line, spring;
    while (std::getline (in, line))
        if (line.rfind ("[Vantelo:Spring]", 0) == 0)
            spring += line + "\n";
    EXPECT_EQ (spring,
               "[Vantelo:Spring] Timer START\n[Vantelo:Spring] Timer STOP (all animations settled)\n"
               "[Vantelo:Spring] Timer START\n[Vantelo:Spring] Timer STOP (all animations settled)\n");
    EXPECT_EQ (a, 1.0f);
    EXPECT_EQ (b, 1.0f);
}
