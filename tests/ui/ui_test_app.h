#pragma once
// The one application object of the UI test program, created on first use (offscreen
// unless the environment chooses another platform); from then on a QML warning fails the
// running test.

#include <QGuiApplication>

#include "support/qml_warnings.h"

inline QGuiApplication& uiTestApp()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty ("QT_QPA_PLATFORM"))
        qputenv ("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication (argc, argv);
    failTestsOnQmlWarnings();
    return *app;
}
