#include "controller/ui_thread_poster.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantelo::ui
{
UiThreadPoster::UiThreadPoster()
{
    UiPoster::install ([this] (UiPoster::Task task) {
        {
            std::lock_guard<std::mutex> lock (mutex);
            tasks.push_back (std::move (task));
        }
        QCoreApplication::postEvent (&receiver, new QEvent (QEvent::User));
    });
}

UiThreadPoster::~UiThreadPoster()
{
    // Uninstalling takes the poster's lock, so no post is still reaching this object when
    // it dies; tasks already queued die with it unrun (the receiver's events with it).
    UiPoster::install ({});
}

void UiThreadPoster::runNext()
{
    UiPoster::Task task;
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (tasks.empty())
            return;
        task = std::move (tasks.front());
        tasks.pop_front();
    }
    task();
}
} // namespace vantelo::ui
