#pragma once
// Work on two channels that never meet, done at the same time: the first channel on a
// helper thread, the second on the caller's. Each channel's work is exactly what it
// would be in turn, so the result does not depend on it.

#include <future>
#include <system_error>

namespace vantelo
{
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
