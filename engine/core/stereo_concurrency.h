#pragma once
// Work on two channels that never meet, done at the same time: the first channel on a
// helper thread, the second on the caller's. Each channel's work is exactly what it
// would be in turn, so the result does not depend on it.

#include <sched.h>

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>

namespace vantelo
{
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

/** Calls f (first) and f (second); both at once when both exist and there are at least
    minSamples each, else in turn here (also when no thread can be started). A null
    channel is skipped. An exception from either call reaches the caller after both ended. */
template <typename F>
void forBothChannels (float* first, float* second, int numSamples, F&& f, int minSamples = 1 << 16)
{
    if (first != nullptr && second != nullptr && numSamples >= minSamples)
    {
        std::future<void> helper;
        try
        {
            helper = std::async (std::launch::async, [&f, first] { f (first); });
        }
        catch (const std::system_error&)
        {
        }
        if (helper.valid())
        {
            f (second); // if this throws, the helper's future waits for it on destruction
            helper.get();
            return;
        }
    }
    if (first != nullptr)
        f (first);
    if (second != nullptr)
        f (second);
}
} // namespace vantelo
