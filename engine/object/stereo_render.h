#pragma once
// Sizes of a stereo generation's output.

#include <cstdint>

namespace vantelo
{
/** Longest stereo target: its capacity (x 1.15) must still count in an int. */
inline constexpr int64_t kMaxStereoTarget = int64_t { 2147483647 } / 115 * 100;

struct StereoTarget
{
    int64_t target = 0; // samples per channel after the trim
    int capacity = 0; // samples per channel mapped before the channels render
    float chainMinutes = 0; // what the chain runners are told to aim at
};

/** minutes x 60 x the rate, in 64 bits; 0 or less (or NaN) means 30 x the input length.
    A target past kMaxStereoTarget is clamped, and then the chains aim at the clamped
    length too, so that no channel finds the shared output too short. */
StereoTarget stereoTarget (int sampleRate, float minutes, int64_t inputLength) noexcept;

/** The largest lean, in dB of channel RMS, that a result may have beyond its input's. */
inline constexpr double kMaxExtraLeanDb = 4.0;

/** Gives a rendered pair the input's left/right balance back when it leans more than
    kMaxExtraLeanDb further than the input (|L - R| of channel RMS): half the correction
    on each side, in place, and one log line. Returns the correction in dB (left minus
    right), 0 when the pair is left as it is, which it also is when a channel of either
    pair is silent (RMS at most 1e-6). */
double restoreInputBalance (float* left, float* right, int64_t n, const float* inputLeft, const float* inputRight,
                            int64_t inputLength) noexcept;

/** The left/right leans (dB of channel RMS, each within +-60) a take has where most of its
    sound is: over the fewest of its 50-ms windows that hold 90 % of its energy. A take
    with one silent side leans 60 dB; one whose sound moves spans the leans it moves
    through. valid is false for silence. */
struct LeanRange
{
    double low = 0.0, high = 0.0;
    bool valid = false;
};
LeanRange heardLeans (const float* left, const float* right, int64_t n, int sampleRate);

/** The largest lean, in dB of channel RMS, that a 10-s window of a result may have beyond
    its take's (see holdImageToTheTake): tighter than the whole result's, as the mastering
    after it and the windows between those it measures add a little. */
inline constexpr double kMaxWindowLeanDb = 3.0;

/** Holds every 10-s window of a rendered pair (in steps of 1.25 s) within kMaxWindowLeanDb
    of the take's leans: a window beyond them is brought back to that bound, half on each
    side, by a gain that glides between window centres. A stretch plays a take in slow
    motion, so a corner of it that leans far (a one-shot's decay that rings on one side)
    would otherwise hold the result to that side for minutes. In place; returns the
    largest correction in dB, 0 when the pair is left as it is. */
double holdImageToTheTake (float* left, float* right, int64_t n, int sampleRate, LeanRange take);
} // namespace vantelo
