/*
 * Shares a stretch's work between the caller and its helpers through one set of counters guarded
 * by a mutex. Each thread loops: take picks a ready task and marks it as handed out, execute runs
 * it with the lock released, and complete records the result, which may make further tasks ready.
 * A thread that finds nothing ready sleeps until another finishes a task or notices the cancel.
 * run starts the helpers, works alongside them as thread 0 and then waits for them.
 */
#include "modules/spectral/paulstretch_scheduler.h"

#include "core/stereo_concurrency.h"

#include <algorithm>
#include <future>

namespace vantelo::paulstretch
{
bool FrameTasks::run (const Steps& work, const std::atomic<bool>* cancelFlag)
{
    // The progress counters are not reset here, so one object serves one run.
    steps = &work;
    cancel = cancelFlag;
    std::vector<std::future<void>> helpers;
    for (int t = 1; t < wanted; ++t)
    {
        auto helper = startHelper ([this, t] { loop (t); });
        if (! helper.valid())
            break; // fewer helpers: the same sound, later
        helpers.push_back (std::move (helper));
    }
    loop (0);
    for (auto& h : helpers)
        h.get();
    return ! stopped;
}

bool FrameTasks::slotFree (int c) const noexcept
{
    // With 3 slots, chunk 5 waits for chunk 2's groups and chunk 3's smoothing. At least two slots
    // are needed: with one, old + 1 would be c itself, which cannot be smoothed before it is
    // drawn.
    const int old = c - slotCount;
    return old < 0 || (groupsRun[(size_t) old] == groupCountOf (old) && smoothed (old + 1));
}

FrameTasks::Task FrameTasks::take() noexcept
{
    if (! drawing && drawn < chunkCount && slotFree (drawn))
    {
        drawing = true;
        return { Kind::draw, drawn };
    }
    while (smoothing < chunkCount && slicesTaken[(size_t) smoothing] == sliceCount)
        ++smoothing;
    // Slices handed out may still be running, so the chunk before is checked by its finished
    // slices, not its taken ones.
    if (smoothing < drawn && (smoothing == 0 || smoothed (smoothing - 1)))
        return { Kind::smooth, smoothing, slicesTaken[(size_t) smoothing]++ };
    if (paged < drawn)
        return { Kind::page, paged++ };
    if (nextGroup < groupTotal)
    {
        const int c = groupChunk;
        // With 4 head spaces, group 6 waits until group 2's head was added.
        const int reused = nextGroup - headCount;
        if (smoothed (c) && (reused < 0 || headAdded[(size_t) reused] != 0))
        {
            const Task t { Kind::group, nextGroup++ };
            if (nextGroup == firstGroup[(size_t) c + 1])
                ++groupChunk;
            return t;
        }
    }
    return {};
}

int FrameTasks::execute (const Task& t, int thread)
{
    switch (t.kind)
    {
        case Kind::draw: steps->draw (t.index); break;
        case Kind::smooth: steps->smooth (t.index, t.part); break;
        case Kind::page: steps->page (t.index); break;
        case Kind::group: return steps->group (t.index, thread);
        case Kind::none: break;
    }
    return 0;
}

void FrameTasks::complete (const Task& t, int heads) noexcept
{
    switch (t.kind)
    {
        case Kind::draw:
            drawing = false;
            ++drawn;
            break;
        case Kind::smooth: ++slicesDone[(size_t) t.index]; break;
        case Kind::group:
        {
            // With firstGroup {0, 3, 5}, group 3 gives upper_bound index 2, hence chunk 1.
            const auto c = std::upper_bound (firstGroup.begin(), firstGroup.end(), t.index) - firstGroup.begin() - 1;
            ++groupsRun[(size_t) c];
            if ((heads & 1) != 0)
                headAdded[(size_t) t.index] = 1;
            if ((heads & 2) != 0)
                headAdded[(size_t) t.index + 1] = 1;
            break;
        }
        case Kind::page:
        case Kind::none: break;
    }
}

void FrameTasks::loop (int thread)
{
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        if (! stopped && cancel != nullptr && cancel->load (std::memory_order_relaxed))
        {
            stopped = true;
            wake.notify_all();
        }
        if (thread == 0)
            reportChunks (lock);
        const Task t = stopped ? Task {} : take();
        if (t.kind == Kind::none)
        {
            if (stopped || groupsFinished == groupTotal)
                break;
            ++sleepers;
            wake.wait (lock);
            --sleepers;
            continue;
        }
        lock.unlock();
        const int heads = execute (t, thread);
        lock.lock();
        complete (t, heads);
        // Counted before the wake-up below, so that after the last group the sleepers find the
        // total reached and leave.
        if (t.kind == Kind::group)
            ++groupsFinished;
        if (sleepers > 0)
            wake.notify_all();
    }
    if (thread == 0 && ! stopped)
        reportChunks (lock);
}

void FrameTasks::reportChunks (std::unique_lock<std::mutex>& lock)
{
    while (reported < chunkCount && groupsRun[(size_t) reported] == groupCountOf (reported))
    {
        // Advanced under the lock, which is then released so that helpers can go on taking tasks
        // during the callback.
        const int c = reported++;
        lock.unlock();
        steps->chunkDone (c);
        lock.lock();
    }
}

} // namespace vantelo::paulstretch
