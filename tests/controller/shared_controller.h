#pragma once
// One controller on an offscreen window for a whole test suite: building the window is
// the slow part, so a suite builds it once (SetUpTestSuite) and each test resets what it
// touches. The controller is not initialised: no callbacks, timers or threads run unless a
// test asks for them.

#include "controller/app_controller.h"
#include "controller_test_app.h"
#include "main_window.h"

#include <memory>

struct SharedController
{
    explicit SharedController (const std::string& tag) : env (tag)
    {
        controllerTestApp();
        window = vantelo::ui::MainWindow::create();
        controller = std::make_unique<vantelo::AppController> (window);
    }
    ~SharedController()
    {
        controller.reset();
        window.reset();
    }

    ScratchEnvironment env;
    std::shared_ptr<vantelo::ui::MainWindow> window;
    std::unique_ptr<vantelo::AppController> controller;
};
