#pragma once
// How the long loops of a generation notice that the run was cancelled: a flag that
// another thread sets, looked at between blocks of a few thousand samples, between
// frames or between passes. The look is a relaxed load: it orders nothing, and a request
// seen one block late costs only that block.

#include <atomic>
#include <cstdint>

namespace vantelo
{
/** The run's cancel flag as the loops see it; null when nothing can cancel the call. */
using CancelFlag = const std::atomic<bool>*;

/** Samples a loop works through between two looks at the flag: well under a millisecond
    of work in the slowest loops, and a look far cheaper than the block in the fastest.
    A power of two, so a loop can test its index cheaply. */
inline constexpr int kCancelCheckInterval = 16384;

inline bool cancelRequested (CancelFlag flag) noexcept
{
    return flag != nullptr && flag->load (std::memory_order_relaxed);
}

/** cancelRequested, looked at only on every kCancelCheckInterval-th index of a loop. */
inline bool cancelRequestedAt (int64_t index, CancelFlag flag) noexcept
{
    return (index & (kCancelCheckInterval - 1)) == 0 && cancelRequested (flag);
}
} // namespace vantelo
