#pragma once
// The one application object of the controller test program (offscreen unless the
// environment chooses another platform); every test that builds a controller also takes a
// ScratchEnvironment.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include "support/scratch_environment.h"

inline QGuiApplication& controllerTestApp()
{
    static int argc = 1;
    static char name[] = "controller_tests";
    static char* argv[] = { name, nullptr };
    if (qEnvironmentVariableIsEmpty ("QT_QPA_PLATFORM"))
        qputenv ("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication (argc, argv);
    return *app;
}

/** Runs the event loop for about `ms` milliseconds (timers, posted calls, QML's deferred work). */
inline void processEventsFor (int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents (QEventLoop::AllEvents, 10);
}

/** Runs the event loop until `done` holds; false when `limitMs` passed first. */
template <typename Condition> bool processEventsUntil (Condition done, int limitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (! done())
    {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents (QEventLoop::AllEvents, 10);
    }
    return true;
}
