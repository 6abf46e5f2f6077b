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

/** The sample peak a take's chains start from at the least (-12 dBFS): the chain's
    modules and level checks are made for a take recorded at a working level, and several
    of them judge levels absolutely, so a quiet take would come out as a different, and
    often near-silent, soundscape. */
inline constexpr float kWorkingPeak = 0.25118864f;

/** The most a quiet take is raised before its chains: a take peaking at -60 dBFS still
    reaches the working level (with less, the chains lose more of it than the mastering
    may make up); a recording of little more than its noise floor stays quieter. */
inline constexpr float kMaxWorkingGainDb = 48.0f;

/** The gain that brings a take whose linked sample peak is under kWorkingPeak up to it (at
    most kMaxWorkingGainDb); 1 for any other take, and for silence. right may be null (one
    channel). Given the take's rate, a take held by that bound whose sound stands
    kLeastSoundOverFloorDb or more over its own floor (as soundOverFloorOfSides reads a pair) is
    raised to the working level in full: the floor it carries is still that far under its
    sound, and a quieter start would send it through the chains' absolute level checks as a
    different soundscape from the same take recorded hotter. */
float workingLevelGain (const float* left, const float* right, int64_t n, int sampleRate = 0);

/** How far a take's sound stands over its floor, as the mastering reads it: each side's
    floor (measureChannelFloor) against the louder side's sound (soundOverFloorOfSides);
    right is null for a lone channel. */
float soundOverFloorOfTake (const float* left, const float* right, int64_t n, int sampleRate);

/** Whether a take's linked sample peak lies more than kMaxWorkingGainDb under
    kWorkingPeak (false for silence): whether, unless its sound stands well over its floor,
    it is held by that bound. */
bool beyondWorkingReach (const float* left, const float* right, int64_t n);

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
