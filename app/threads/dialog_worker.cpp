#include "threads/dialog_worker.h"

#include "threads/guarded_thread.h"

namespace vantelo
{
DialogWorker::~DialogWorker()
{
    finish (std::chrono::milliseconds (500));
}

bool DialogWorker::start (Ask ask, const WorkerPoster& poster, std::function<void (const Answer&)> done)
{
    if (open)
        return false;
    if (thread.joinable())
        thread.join(); // the last dialog's thread, already past its answer
    std::promise<void> finished;
    ended = finished.get_future();
    open = true;
    stop = std::make_shared<std::atomic<bool>> (false);
    thread = startGuardedThread (
        "file dialog",
        [this, ask = std::move (ask), poster, done = std::move (done), finished = std::move (finished), stop = stop]() mutable {
            // A dialog that fails gives no answer, as a cancelled one does; the window is told.
            Answer answer;
            runGuarded ("file dialog", [&] { answer = ask (*stop); });
            // Posted before the thread counts as ended: once finish has seen the end, nothing
            // of this thread is left to run but its return.
            poster.post ([this, answer, done = std::move (done)] {
                open = false;
                done (answer);
            });
            finished.set_value();
        });
    if (! thread.joinable())
    {
        // As a dialog the user cancelled: no answer (the failed start was reported).
        open = false;
        ended = {};
        return false;
    }
    return true;
}

void DialogWorker::finish (std::chrono::milliseconds budget)
{
    if (! thread.joinable())
        return;
    stop->store (true);
    if (ended.valid() && ended.wait_for (budget) == std::future_status::ready)
        thread.join();
    else
        thread.detach();
}
} // namespace vantelo
