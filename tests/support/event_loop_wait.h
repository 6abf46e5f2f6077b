#pragma once
// Waiting on the Qt event loop for a state, within a bound, instead of for a fixed time or a
// fixed number of passes: a test that reads a value reached from the loop (a queued call, a
// timer, a frame's layout, an animation's end) waits until it holds, so a loaded machine
// only makes the test slower, never wrong.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

/** Runs the event loop until `done` holds; false when `limitMs` passed first. */
template <typename Condition> bool processEventsUntil (Condition done, int limitMs = 15000)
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

/** Runs the event loop for `ms` milliseconds, whatever happens. Only for a test that shows
    something does NOT happen within a time; a test that reads a state waits for it with
    processEventsUntil. */
inline void processEventsFor (int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents (QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

/** Delivers the calls already posted, then runs the loop until the window has laid out its
    items (no polish pending), within a bound: positions and sizes read next are the solved ones. */
inline bool settleLayout (QQuickWindow* window, int limitMs = 15000)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return processEventsUntil ([window] { return window == nullptr || ! QQuickTest::qIsPolishScheduled (window); }, limitMs);
}
