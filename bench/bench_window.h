#pragma once
// The real window and controller that the UI benchmarks drive.

#include "controller/app_controller.h"
#include "main_window.h"

#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace bench
{
/** Loads the window; null, with a line on standard error, when its QML did not load. */
inline std::shared_ptr<vantelo::ui::MainWindow> loadWindow()
{
    auto window = vantelo::ui::MainWindow::create();
    if (window->window() != nullptr)
        return window;
    std::fprintf (stderr, "the window did not load\n");
    return nullptr;
}

/** An initialised controller on the window, which is sized 1400 x 900 as the screenshots are. */
inline std::unique_ptr<vantelo::AppController> startController (const std::shared_ptr<vantelo::ui::MainWindow>& window)
{
    auto controller = std::make_unique<vantelo::AppController> (window);
    controller->initialize();
    window->window()->resize (1400, 900);
    return controller;
}
} // namespace bench
