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

/** True when no shown Quick window has a layout waiting for its next frame. */
inline bool noLayoutPending()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*> (window);
            quick != nullptr && quick->isExposed() && QQuickTest::qIsPolishScheduled (quick))
            return false;
    return true;
}

/** Runs the loop until every call posted so far has been delivered, those they post in turn
    included (a mark posted behind them at the lowest priority has arrived), and the objects
    given up meanwhile are deleted, within a bound. */
inline bool deliverPostedCalls (int limitMs = 15000)
{
    struct Mark : QObject
    {
        bool reached = false;
        bool event (QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event (e);
            reached = true;
            return true;
        }
    } mark;
    QCoreApplication::postEvent (&mark, new QEvent (QEvent::User), Qt::LowEventPriority);
    const bool delivered = processEventsUntil ([&mark] { return mark.reached; }, limitMs);
    // Outside a running loop the objects given up with deleteLater() (a Loader's old item, a
    // view's removed delegates) go only when asked: gone is part of the state to wait for.
    QCoreApplication::sendPostedEvents (nullptr, QEvent::DeferredDelete);
    return delivered;
}

/** Runs the loop until the posted calls have been delivered and every shown Quick window has
    laid out its items (its next frame solved them), then delivers what that posted, within a
    bound: positions, sizes and reports read next are the settled ones. A window that is not
    shown lays nothing out and is not waited for. */
inline bool settleLayouts (int limitMs = 15000)
{
    return deliverPostedCalls (limitMs) && processEventsUntil (noLayoutPending, limitMs) && deliverPostedCalls (limitMs);
}

/** Runs the loop until `object`'s property `name` reads `value` (an animation's end, say),
    within a bound; false when it never did. */
inline bool processEventsUntilProperty (const QObject* object, const char* name, const QVariant& value, int limitMs = 15000)
{
    return processEventsUntil ([object, name, &value] { return object != nullptr && object->property (name) == value; }, limitMs);
}
