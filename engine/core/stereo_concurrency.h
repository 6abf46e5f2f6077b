#pragma once
// Work on two channels that never meet, done at the same time: the first channel on a
// helper thread, the second on the caller's. Each channel's work is exactly what it
// would be in turn, so the result does not depend on it. Also the hand-over of a count of
// finished samples from a thread that writes them to one that reads behind it.

#include "core/float_mode.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace vantelo
{
/** Waits until a count of finished items, raised by another thread (a release store and
    a notify), has passed seen; returns the new count. Out of line, so that a reader's loop
    that calls it only when it has caught up keeps its own state in registers. */
[[gnu::noinline]] inline int waitBeyond (std::atomic<int>& count, int seen) noexcept
{
    int now = count.load (std::memory_order_acquire);
    while (now <= seen)
    {
        count.wait (now, std::memory_order_acquire);
        now = count.load (std::memory_order_acquire);
    }
    return now;
}

/** Raises a count of finished items to its end when it goes out of scope, however the
    scope is left (an exception too), so that the readers behind its writer (see
    waitBeyond) are let go before they are read or joined: one waiting on items that never
    come would hold the join for ever. */
class LetReadersGo
{
public:
    LetReadersGo (std::atomic<int>& finished, int end) noexcept : count (finished), last (end) {}
    ~LetReadersGo()
    {
        count.store (last, std::memory_order_release);
        count.notify_all();
    }
    LetReadersGo (const LetReadersGo&) = delete;
    LetReadersGo& operator= (const LetReadersGo&) = delete;

private:
    std::atomic<int>& count;
    int last;
};

/** Runs write (from, to) over 0 .. n in steps of `step`, raising count to the end of each
    step once it is written, for a reader behind it (see waitBeyond); a write that returns
    false ends the run. The count ends at n however the run ends (a write that throws
    too), so that a reader never waits on a writer that stopped. */
template <typename Write>
void writeInSteps (std::atomic<int>& count, int n, int step, Write&& write)
{
    assert (step > 0 && n >= 0); // a step of 0 would never reach n, and the reader waits on it
    const LetReadersGo letGo (count, n);
    for (int from = 0; from < n; from += step)
    {
        const int to = std::min (n, from + step);
        if (! write (from, to))
            break;
        count.store (to, std::memory_order_release);
        count.notify_one();
    }
}

/** Cores this process may run on (its affinity mask, so taskset is honoured), at least 1. */
inline int availableCores() noexcept
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
}

/** Threads one channel's modules may use while `channels` channels render at once: an
    even share of the cores, at most 8 (the serial part of the work leaves little to gain
    beyond that). */
inline int threadsPerChannel (int channels) noexcept
{
    return std::clamp (availableCores() / std::max (1, channels), 1, 8);
}

/** f() on a helper thread, or an empty future when no thread can be started: the caller
    then does the work itself. The future's get() joins the helper and rethrows what f threw;
    its destructor joins it too. The helper computes in the caller's floating-point mode,
    set on it explicitly rather than left to what a new thread happens to inherit, so that
    its share of a result is what the caller's own thread would have made. A callback it
    makes runs in the mode of the thread that called into the engine, as one made there would. */
template <typename F>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<F>>> startHelper (F&& f)
{
    try
    {
        return std::async (std::launch::async,
                           [mode = floatModeNow(),
                            callers = callersMode(),
                            work = std::forward<F> (f)]() mutable -> std::invoke_result_t<std::decay_t<F>> {
                               const FloatModeScope startersMode (mode);
                               callersMode() = callers;
                               return std::invoke (std::move (work));
                           });
    }
    catch (const std::system_error&)
    {
        return {};
    }
}

/** Calls a() on a helper thread and b() here when worthIt, else a() then b() here (also
    when no thread can be started). An exception from either call reaches the caller after
    both ended. */
template <typename A, typename B>
void bothAtOnce (bool worthIt, A&& a, B&& b)
{
    std::future<void> helper;
    if (worthIt)
        helper = startHelper ([&a] { a(); });
    if (! helper.valid())
        a();
    b(); // if this throws, the helper's future waits for it on destruction
    if (helper.valid())
        helper.get();
}

/** The fewest samples a pass must have before a second thread takes a share of it: below
    that, starting the thread costs more than the share saves. */
inline constexpr int kSplitMinSamples = 1 << 16;

/** Calls f (first) and f (second); both at once when both exist and there are at least
    minSamples each, else in turn here. A null channel is skipped. */
template <typename F>
void forBothChannels (float* first, float* second, int numSamples, F&& f, int minSamples = kSplitMinSamples)
{
    if (first == nullptr || second == nullptr)
    {
        if (first != nullptr)
            f (first);
        if (second != nullptr)
            f (second);
        return;
    }
    bothAtOnce (
        numSamples >= minSamples, [&] { f (first); }, [&] { f (second); });
}
} // namespace vantelo
