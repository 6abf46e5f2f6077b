#include "threads/worker_poster.h"

#include "threads/ui_poster.h"

namespace vantelo
{
bool WorkerPoster::post (std::function<void()> task) const
{
    if (! task)
        return false;
    // The token is dropped only on the UI thread, which is also the only thread that runs
    // this test; the worker merely copies the weak reference it was given.
    return UiPoster::post ([weak = token, task = std::move (task)] {
        if (! weak.expired())
            task();
    });
}
} // namespace vantelo
