#pragma once
// How a worker thread hands its outcome to the UI thread. The poster is made on the UI
// thread when the worker starts, holding a weak reference to the controller's alive token
// taken there; the worker only copies it. A task posted through it runs on the UI thread,
// and only while the token still lives, so nothing a worker posts reaches a controller
// that is being destroyed.

#include <functional>
#include <memory>

namespace vantelo
{
class WorkerPoster
{
public:
    /** A poster whose tasks never run. */
    WorkerPoster() = default;
    explicit WorkerPoster (std::weak_ptr<const void> aliveToken) : token (std::move (aliveToken)) {}

    /** Queues the task for the UI thread; false when no UI loop takes posts. Callable
        from any thread. */
    bool post (std::function<void()> task) const;

private:
    std::weak_ptr<const void> token;
};
} // namespace vantelo
