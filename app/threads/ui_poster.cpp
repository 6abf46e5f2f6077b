/*
 * One process-wide sink sits behind a mutex, so swapping it and posting through it never overlap.
 */
#include "threads/ui_poster.h"

#include <mutex>

namespace vantelo::UiPoster
{
namespace
{
std::mutex& sinkMutex()
{
    static auto* m = new std::mutex(); // never destroyed: detached threads may post at exit
    return *m;
}
Sink& currentSink()
{
    // Never destroyed either, since a late post still reads it.
    static auto* s = new Sink();
    return *s;
}
} // namespace

void install (Sink sink)
{
    std::lock_guard<std::mutex> lock (sinkMutex());
    currentSink() = std::move (sink);
}

bool post (Task task)
{
    if (! task)
        return false;
    std::lock_guard<std::mutex> lock (sinkMutex());
    if (! currentSink())
        return false;
    // Called with the mutex held, so the sink must not call post or install itself.
    currentSink() (std::move (task));
    return true;
}
} // namespace vantelo::UiPoster
