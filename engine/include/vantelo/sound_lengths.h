#pragma once
// The longest and the shortest sound the program works with, shared by the engine and the
// application. An input longer than the longest is refused, the two pages' Durations reach
// it, and a stretch makes no more than this unless its caller's buffer asks for more. An
// input shorter than the shortest is refused too: a take's level is read in twentieths of a
// second, and a handful of them cannot tell its sound from a click, a burst or the silence
// before it, so such a take would come out as loud as whichever of them it holds.

#include <cstdint>

namespace vantelo
{
inline constexpr int kLongestSoundMinutes = 30;
inline constexpr int kLongestSoundSeconds = kLongestSoundMinutes * 60;

inline constexpr double kShortestSoundSeconds = 1.0;
/** How much shorter than the shortest sound a region of a recording may be chosen: its two
    ends are read off a drawn waveform. */
inline constexpr double kShortestSoundSlackSeconds = 0.001;

/** The fewest frames an input at this rate may hold: the shortest sound less its slack,
    rounded down, which a region of that length keeps even when each of its ends is rounded
    down to a whole frame. */
inline constexpr int64_t shortestSoundFrames (int sampleRate)
{
    return static_cast<int64_t> ((kShortestSoundSeconds - kShortestSoundSlackSeconds) * sampleRate);
}
} // namespace vantelo
