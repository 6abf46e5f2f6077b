// The controller's life: construction with the engine, the start-up sequence and the
// shutdown, on a real (offscreen) window with scratch folders.

#include "controller/app_controller.h"
#include "controller_test_app.h"
#include "main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using vantelo::AppController;
using vantelo::ui::MainWindow;

namespace
{
void runEventsFor (int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents (QEventLoop::AllEvents, 10);
}
} // namespace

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
        runEventsFor (350);
        window->invoke_menu_settings();
        EXPECT_TRUE (window->get_show_settings());
        window->invoke_menu_mode (1);
        EXPECT_EQ (window->get_selected_mode(), 1);
    }
    // The window outlives the controller: its handlers may stay, but nothing runs late.
    runEventsFor (50);
}
