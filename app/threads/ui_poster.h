#pragma once
// The one way for worker threads to hand work to the UI thread. The UI installs a sink
// while its event loop lives and removes it before the loop object dies; a post made
// without a sink (or after shutdown) is dropped instead of reaching a dead loop.

#include <functional>

namespace vantelo::UiPoster
{
using Task = std::function<void()>;
using Sink = std::function<void (Task)>;

/** Installs the sink that queues a task on the UI thread; an empty sink uninstalls. */
void install (Sink sink);
/** Queues the task on the UI thread; returns false when no sink is installed. */
bool post (Task task);
} // namespace vantelo::UiPoster
