#include "threads/latest_job_worker.h"

#include "threads/guarded_thread.h"

namespace vantelo
{
void LatestJobWorker::submit (std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        pending = std::move (job);
        stopping = false;
    }
    if (! thread.joinable())
        thread = startGuardedThread (task, [this] { run(); });
    if (thread.joinable())
    {
        wake.notify_one();
        return;
    }
    // No thread could be had: the job runs here, so that its completion still comes.
    std::optional<std::function<void()>> here;
    {
        std::lock_guard<std::mutex> lock (mutex);
        here.swap (pending);
    }
    if (here)
        runGuarded (task, *here);
}

void LatestJobWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        pending.reset();
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void LatestJobWorker::run()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || pending.has_value(); });
            if (stopping)
                return;
            job = std::move (*pending);
            pending.reset();
        }
        // A job that throws ends itself, not the worker: later jobs still run.
        runGuarded (task, job);
    }
}
} // namespace vantelo
