#pragma once
// Worker threads that are always joined: each is started under an id, joined by the UI
// thread when its completion arrives (its body has ended by then, so the join is short),
// and every one still running is waited for at shutdown. No thread is ever detached.

#include "threads/guarded_thread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace vantelo
{
class WorkerThreads
{
public:
    /** taskName names the threads' work in the line a failure prints. */
    explicit WorkerThreads (std::string taskName) : task (std::move (taskName)) {}
    ~WorkerThreads() { joinAll(); }
    WorkerThreads (const WorkerThreads&) = delete;
    WorkerThreads& operator= (const WorkerThreads&) = delete;

    /** Starts body on a new thread; the id names it for join(). 0 when no thread could be
        started (reported as startGuardedThread does; recovery has run): body never runs,
        and the caller does what its ending would have done. */
    uint64_t start (std::function<void()> body, Recovery recovery = {})
    {
        std::thread thread = startGuardedThread (task, std::move (body), std::move (recovery));
        if (! thread.joinable())
            return 0;
        const uint64_t id = nextId++;
        threads.emplace (id, std::move (thread));
        return id;
    }

    /** Waits for that thread and forgets it; an unknown id does nothing. */
    void join (uint64_t id)
    {
        const auto it = threads.find (id);
        if (it == threads.end())
            return;
        if (it->second.joinable())
            it->second.join();
        threads.erase (it);
    }

    void joinAll()
    {
        for (auto& [id, t] : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }

    size_t size() const { return threads.size(); }

private:
    std::string task;
    std::map<uint64_t, std::thread> threads;
    uint64_t nextId = 1;
};
} // namespace vantelo
