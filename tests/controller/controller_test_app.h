#pragma once
// The one application object of the controller test program (offscreen unless the
// environment chooses another platform); every test that builds a controller also takes a
// ScratchEnvironment.

#include <QGuiApplication>

#include "support/event_loop_wait.h"
#include "support/window_font.h"
#include "support/scratch_environment.h"

inline QGuiApplication& controllerTestApp()
{
    static int argc = 1;
    static char name[] = "controller_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty ("QT_QPA_PLATFORM"))
        qputenv ("QT_QPA_PLATFORM", "offscreen");
    static auto* app = [] {
        auto* made = new QGuiApplication (argc, argv);
        setTheWindowsApplicationFont();
        return made;
    }();
    return *app;
}
