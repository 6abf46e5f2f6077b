#pragma once
// The loudness law of a quiet take: what a take's level and floor leave of the loudness
// target, read once before its chains, and asked by every road (stereo, mono, the C
// interface) alike.
//
// Every figure is read on a measure that no single moment of the take can move: its
// heard level leaves out its loudest moments and any constant offset, and how far its
// sound stands over its floor is read band by band with the loudest moments left out too.
// So a click, a burst or an offset does not decide how loud a result is, and copies of
// one take a dB apart come out at most a little over a dB apart.

#include <cstdint>

namespace vantelo
{
/** The sample peak a take's chains start from at the least (-12 dBFS): the chain's
    modules and level checks are made for a take recorded at a working level, and several
    of them judge levels absolutely, so a quiet take would come out as a different, and
    often near-silent, soundscape. */
inline constexpr float kWorkingPeak = 0.25118864f;

/** The loudness each channel of a stereo result is brought to, in LUFS. */
inline constexpr float kTargetLufs = -16.0f;

/** How far under the target a result may come out and still be heard as brought to it:
    a result kept further under is said to be kept (a decibel is the least a listener hears
    as a quieter result). */
inline constexpr float kHeldShortfallDb = 1.0f;

/** How far a take's peak may stand over its heard level and still be its own (a voice,
    a drum, a bell's onset stand up to some 25 dB over it). A peak further over it is a
    click, a burst or a knock, and the working level is read from the heard level instead,
    so that such a moment does not leave the rest of the take far under its working level. */
inline constexpr double kMostPeakOverHeardDb = 30.0;

/** The heard level under which a take lies beyond the working level's reach, in dB of a
    sample's square: a steady noise peaking at -60 dBFS stands there. A take quieter than
    that is raised in full all the same (its chains make the soundscape of its louder
    copy), but how loud its result may come out follows how far beyond this it lies, as far
    as the take is its floor (see underTargetBeyondReach). */
inline constexpr double kReachLevelDb = -74.0;

/** A take whose sound stands no further than this over its floor is nothing but that
    floor (hiss, hum under a noise, a rain's or a crowd's bed reads a few dB over it); one
    that stands kLeastSoundOverFloorDb (loudness_meter.h) or more over it is a sound. */
inline constexpr float kAllFloorDb = 10.0f;

/** How far a take's heard level must stand over one step of its integer format for the
    format to hold it: under that, its quietest passages round to zeros or a step either
    side, and what is left of its floor no longer says what it was (a rain's bed gone under
    the step leaves its drops in digital silence). Such a take is refused, as every quieter
    copy of it is; so is one heard less than kLeastHeardOverStepWithSilenceDb over the step
    whose quiet passages already round away to frames of digital silence. */
inline constexpr double kLeastHeardOverStepDb = 20.0;
inline constexpr double kLeastHeardOverStepWithSilenceDb = 30.0;

/** What the law reads of a take, once, before its chains. */
struct TakeLevel
{
    float peak = 0.0f; // the linked sample peak
    double heardDb = -300.0; // heardLevelDb
    double step = 0.0; // the coarsest format step every sample lies on (0 for a float take)
    bool nothing = false; // digital silence, a constant offset, or never over one step of its format
    bool underItsFormat = false; // heard less than kLeastHeardOverStepDb over one step of its format
    float beyondReachDb = 0.0f; // how far heardDb lies under kReachLevelDb (0 within it)
    float soundOverFloorDb = 0.0f; // read only beyond the reach
    float underTargetDb = 0.0f; // underTargetBeyondReach of the two
};

/** The level a listener hears a take at, in dB of a sample's square: the mean power of its
    50-ms frames, each channel's own mean (a constant offset) taken away, its frames of
    digital silence or kSilenceUnderLoudestDb and more under its loudest, and its loudest
    1/kLoudestPartLeftOut, left out, the channels' powers averaged. -300 for digital
    silence. right may be null (one channel). silentFrame, when given, tells whether a frame
    of digital silence was found. */
double heardLevelDb (const float* left, const float* right, int64_t n, int sampleRate, bool* silentFrame = nullptr);

/** How many dB under the target a result is kept whose take lies beyondReachDb beyond the
    working level's reach: all of those dBs for a take that is all floor (kAllFloorDb or
    less over it), none for a sound (kLeastSoundOverFloorDb or more over it), and the part
    in proportion between. */
float underTargetBeyondReach (float beyondReachDb, float soundOverFloorDb);

/** Reads a take for the law. right may be null (one channel). */
TakeLevel readTakeLevel (const float* left, const float* right, int64_t n, int sampleRate);

/** The gain that brings a take under its working level up to it (kWorkingPeak at its
    sample peak, or at kMostPeakOverHeardDb over its heard level where its peak stands
    further over that); 1 for any other take, and for silence. */
float workingLevelGain (const TakeLevel& take);
} // namespace vantelo
