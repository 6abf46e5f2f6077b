#pragma once
// Sizes of a stereo generation's output.

#include <cstdint>

namespace vantelo
{
/** Longest stereo target: its capacity (x 1.15) must still count in an int. */
inline constexpr int64_t kMaxStereoTarget = int64_t { 2147483647 } / 115 * 100;

struct StereoTarget
{
    int64_t target = 0;      // samples per channel after the trim
    int capacity = 0;        // samples per channel mapped before the channels render
    float chainMinutes = 0;  // what the chain runners are told to aim at
};

/** minutes x 60 x the rate, in 64 bits; 0 or less (or NaN) means 30 x the input length.
    A target past kMaxStereoTarget is clamped, and then the chains aim at the clamped
    length too, so that no channel finds the shared output too short. */
StereoTarget stereoTarget (int sampleRate, float minutes, int64_t inputLength) noexcept;
} // namespace vantelo
