#pragma once
// Connects vantelo::UiPoster to the Qt event loop for as long as this object lives: tasks
// posted from any thread run on the thread that created it (the UI thread), one per
// event-loop turn, in the order they were posted. Destroy it before the QGuiApplication;
// from then on posts are dropped.

#include "threads/ui_poster.h"

#include <QObject>

#include <deque>
#include <mutex>

namespace vantelo::ui
{
class UiThreadPoster
{
public:
    UiThreadPoster();
    ~UiThreadPoster();
    UiThreadPoster (const UiThreadPoster&) = delete;
    UiThreadPoster& operator= (const UiThreadPoster&) = delete;

private:
    // Each post queues one event on this object; the event carries nothing and runs the
    // oldest queued task.
    class Receiver : public QObject
    {
    public:
        explicit Receiver (UiThreadPoster& o) : owner (o) {}

    protected:
        void customEvent (QEvent*) override { owner.runNext(); }

    private:
        UiThreadPoster& owner;
    };

    void runNext();

    // The tasks pass from the posting thread to the UI thread under this lock, not inside
    // Qt's event queue: Qt's own locks are invisible to ThreadSanitizer, ours are not.
    std::mutex mutex;
    std::deque<UiPoster::Task> tasks;
    Receiver receiver { *this };
};
} // namespace vantelo::ui
