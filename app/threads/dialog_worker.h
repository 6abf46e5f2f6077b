#pragma once
// A file dialog run off the UI thread, so that the window keeps painting and an ending
// signal is answered while the user chooses. One dialog at a time, as when it was modal;
// the answer reaches the UI thread through the worker poster, so it never reaches a
// controller that is gone.

#include "threads/worker_poster.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vantelo
{
class DialogWorker
{
public:
    using Answer = std::optional<std::string>;

    DialogWorker() = default;
    ~DialogWorker();
    DialogWorker (const DialogWorker&) = delete;
    DialogWorker& operator= (const DialogWorker&) = delete;

    /** UI thread: whether a dialog is open (its answer not yet handed over). */
    bool isOpen() const { return open; }

    using Ask = std::function<Answer (const std::atomic<bool>& stop)>;

    /** UI thread: runs ask on a thread of its own; done receives its answer later on the UI
        thread. False, and nothing started, while a dialog is open or when no thread can
        be started (reported as startGuardedThread does). */
    bool start (Ask ask, const WorkerPoster& poster, std::function<void (const Answer&)> done);

    /** Tells the open dialog to close (ask sees `stop` turn true; a dialog process must also
        be ended by its owner) and waits up to budget for its thread. A thread still blocked
        then is left to end with the process rather than hold the program's end. */
    void finish (std::chrono::milliseconds budget);

private:
    std::thread thread;
    std::future<void> ended;
    std::shared_ptr<std::atomic<bool>> stop;
    bool open = false;
};
} // namespace vantelo
