#pragma once
// The one application object of the UI test program, created on first use (offscreen
// unless the environment chooses another platform); from then on a QML warning fails the
// running test.

#include <QGuiApplication>

#include "font_registration.h"
#include "support/window_font.h"
#include "support/qml_warnings.h"

inline QGuiApplication& uiTestApp()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty ("QT_QPA_PLATFORM"))
        qputenv ("QT_QPA_PLATFORM", "offscreen");
    static auto* app = [] {
        auto* made = new QGuiApplication (argc, argv);
        setTheWindowsApplicationFont();
        return made;
    }();
    failTestsOnQmlWarnings();
    return *app;
}

/** The program's own faces, registered once for the process's life as the program
    registers them at its start: how many registered. */
inline int programFonts()
{
    uiTestApp();
    static const int registered = vantelo::ui::registerFonts (VANTELO_FONT_DIR, stderr);
    return registered;
}
