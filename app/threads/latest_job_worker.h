#pragma once
// One long-lived worker thread that runs the newest job it was given. A job handed in
// while another runs waits in a single slot, where a newer one replaces it, so a burst of
// requests runs at most the current job and the last one. Jobs learn that they are stale
// from serials of their own; the worker only orders them.

#include <condition_variable>
#include <functional>
#include <string>
#include <mutex>
#include <optional>
#include <thread>

namespace vantelo
{
class LatestJobWorker
{
public:
    /** taskName names the work in the line a failed job prints. */
    explicit LatestJobWorker (std::string taskName) : task (std::move (taskName)) {}
    ~LatestJobWorker() { stop(); }
    LatestJobWorker (const LatestJobWorker&) = delete;
    LatestJobWorker& operator= (const LatestJobWorker&) = delete;

    /** Queues the job (replacing one that has not started); starts the thread on first use.
        Without a thread (the system would not start one) the job runs here, before this
        returns. */
    void submit (std::function<void()> job);
    /** Drops a waiting job, waits for the running one and joins the thread. */
    void stop();

private:
    std::string task;
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::function<void()>> pending;
    bool stopping = false;
    std::thread thread;
};
} // namespace vantelo
