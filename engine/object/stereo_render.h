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

/** The working level's reach: a take peaking at -60 dBFS still reaches the working level
    with this gain, as a recording made at a sensible level does. A take quieter than that
    is raised in full all the same (its chains make the soundscape of its louder copy), but
    how loud its result may come out follows how far beyond this reach it lies, as far as
    the take is its floor (see underTargetBeyondReach). */
inline constexpr float kMaxWorkingGainDb = 48.0f;

/** The gain that brings a take whose linked sample peak is under kWorkingPeak up to it;
    1 for any other take, and for silence. right may be null (one channel). */
float workingLevelGain (const float* left, const float* right, int64_t n);

/** How far a take's sound stands over its floor, as the mastering reads it: each side's
    floor (measureChannelFloor, read band by band) against the louder side's sound
    (soundOverFloorOfSides); right is null for a lone channel. */
float soundOverFloorOfTake (const float* left, const float* right, int64_t n, int sampleRate);

/** How many dB a take's linked sample peak lies beyond the working level's reach, that is
    more than kMaxWorkingGainDb under kWorkingPeak (0 within it, and for silence). */
float beyondWorkingReachDb (const float* left, const float* right, int64_t n);

/** A take whose sound stands no further than this over its floor is nothing but that
    floor (hiss, hum, a rain's or a crowd's bed reads a few dB over it); one that stands
    kLeastSoundOverFloorDb or more over it is a sound. */
inline constexpr float kAllFloorDb = 10.0f;

/** How many dB under the target a result is kept whose take lies beyondReachDb beyond the
    working level's reach: all of those dBs for a take that is all floor (kAllFloorDb or
    less over it), none for a sound (kLeastSoundOverFloorDb or more over it), and the part
    in proportion between. So a quiet take's result follows its level, at most 1 dB
    quieter for each dB quieter, never louder than its louder copy's and with no step
    where either figure moves a little: a floor at -90 dBFS peak is kept 30 dB under the
    target, a clean sound reaches it at any level. */
float underTargetBeyondReach (float beyondReachDb, float soundOverFloorDb);

/** The peak under which a take rounds to digital silence in 16 bits (half a 16-bit step,
    -96.3 dBFS): a take that never rises over it and is all floor is a recording of
    nothing, and gives no result. */
inline constexpr float kLeastRecordedPeak = 1.0f / 65536.0f;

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
