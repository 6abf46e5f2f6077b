#include "controller/ui_thread_poster.h"

#include "threads/ui_poster.h"

#include <QMetaObject>

namespace vantelo::ui
{
UiThreadPoster::UiThreadPoster()
{
    UiPoster::install ([this] (UiPoster::Task task) {
        QMetaObject::invokeMethod (&context, std::move (task), Qt::QueuedConnection);
    });
}

UiThreadPoster::~UiThreadPoster()
{
    // Uninstalling takes the poster's lock, so no post is still reaching `context` when it
    // dies; tasks already queued die with it unrun.
    UiPoster::install ({});
}
} // namespace vantelo::ui
