#pragma once
// Waiting on the Qt event loop for a state, within a bound, instead of for a fixed time or a
// fixed number of passes: a test that reads a value reached from the loop (a queued call, a
// timer, a frame's layout, an animation's end) waits until it holds, so a loaded machine
// only makes the test slower, never wrong.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

/** Runs the event loop until `done` holds; false when `limitMs` passed first. */
template <typename Condition>
bool processEventsUntil (Condition done, int limitMs = 15000)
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

/** Delivers the calls already posted, then runs the loop until every shown Quick window has
    laid out its items (no polish pending), within a bound: positions and sizes read next are
    the solved ones. A window that is not shown lays nothing out and is not waited for. */
inline bool settleLayouts (int limitMs = 15000)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return processEventsUntil (
        [] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (auto* quick = qobject_cast<QQuickWindow*> (window);
                    quick != nullptr && quick->isExposed() && QQuickTest::qIsPolishScheduled (quick))
                    return false;
            return true;
        },
        limitMs);
}

/** Runs the loop until `object`'s property `name` reads `value` (an animation's end, say),
    within a bound; false when it never did. */
inline bool processEventsUntilProperty (const QObject* object, const char* name, const QVariant& value, int limitMs = 15000)
{
    return processEventsUntil ([object, name, &value] { return object != nullptr && object->property (name) == value; }, limitMs);
}
