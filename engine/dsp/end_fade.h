#pragma once
// The fades at a result's two ends: 3.5 s each, a quarter of the result at the most. The
// chain's end, the level ride and the master fade place them alike, so that what one
// stage leaves for the fade is what the next one fades.

#include "dsp/dsp_guards.h"

#include <algorithm>
#include <cstdint>

namespace vantelo
{
inline constexpr float kEndFadeSeconds = 3.5f;

/** The length in samples of a fade of seconds at one end of a result of n samples at
    sampleRate: a quarter of the result at the most, none for a length that is not positive. */
inline int endFadeLength (int64_t n, float seconds, float sampleRate) noexcept
{
    return static_cast<int> (std::clamp<int64_t> (saturateToInt (seconds * sampleRate), 0, std::max<int64_t> (n / 4, 0)));
}

/** The length in samples of the end fade of a result of n samples at sampleRate. */
inline int endFadeLength (int64_t n, float sampleRate) noexcept
{
    return endFadeLength (n, kEndFadeSeconds, sampleRate);
}
} // namespace vantelo
