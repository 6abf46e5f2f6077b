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

#include "vantelo_engine.h"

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
    as a quieter result). The program tells a hold from the same line. */
inline constexpr float kHeldShortfallDb = VANTELO_HELD_SHORTFALL_DB;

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

/** How far a 50-ms frame's power (its own mean taken away) must stand over the rounding
    noise of its format (a step's square over 12) to be heard over that noise: TPDF dither
    of one step lies some 5 dB over it, a voice or a rain a listener makes out in the
    format's hiss 10 dB and more. A frame whose samples all lie within a step of one value
    (rounding or dither of one step, around zero or an offset) is that noise however its
    steps fall. */
inline constexpr double kClearlyOverNoiseDb = 10.0;

/** How many frames of a take must stand clearly over its format's noise for it to be a
    recording of something: more than a click or a 50-ms burst (which can straddle two
    frames) fills, so that no single moment makes a file of rounding or dither a sound. */
inline constexpr int64_t kLeastHeardFrames = 3;

/** One step of a format that stores its samples in `bits` (a decoder's bitsPerSample: a
    lossy codec's, whose source held 16 bits at the most, counts as 16): 0 for float and
    for 32-bit integers, whose rounding no listener hears. */
inline double storageStep (int bits)
{
    return bits >= 8 && bits <= 24 ? 1.0 / static_cast<double> (int64_t { 1 } << (bits - 1)) : 0.0;
}

/** What the law reads of a take, once, before its chains. */
struct TakeLevel
{
    float peak = 0.0f; // the linked sample peak
    double heardDb = -300.0; // heardLevelDb
    double step = 0.0; // the step of the format it is stored in (0 for a float take)
    int64_t frames = 0; // its 50-ms frames
    int64_t framesOverNoise = 0; // of them, those that stand clearly over its format's noise
    bool nothing = false; // digital silence, an offset, or too few frames over its format's noise
    float beyondReachDb = 0.0f; // how far heardDb lies under kReachLevelDb (0 within it)
    float soundOverFloorDb = 0.0f; // read beyond the reach, and for the mastering
    float underTargetDb = 0.0f; // the hold: of its own floor, or of its format's rounding
    float overRoundingDb = 0.0f; // how far heardDb stands over its format's rounding noise (read beyond the reach)
    bool heldByItsFormat = false; // the hold is its format's rounding's, not its own floor's
};

/** The level a listener hears a take at, in dB of a sample's square: the mean power of its
    50-ms frames, each frame's own mean in each channel (an offset, standing, switched on or
    drifting) taken away, its frames of no power (digital silence, a constant) or
    kSilenceUnderLoudestDb and more under its loudest, and its loudest
    1/kLoudestPartLeftOut, left out, the channels' powers averaged. -300 for digital
    silence. right may be null (one channel). */
double heardLevelDb (const float* left, const float* right, int64_t n, int sampleRate);

/** How many dB under the target a result is kept whose take lies beyondReachDb beyond the
    working level's reach: all of those dBs for a take that is all floor (kAllFloorDb or
    less over it), none for a sound (kLeastSoundOverFloorDb or more over it), and the part
    in proportion between. */
float underTargetBeyondReach (float beyondReachDb, float soundOverFloorDb);

/** Reads a take for the law. right may be null (one channel). storageStep is the step of
    the format the take was stored in where its file says so (a lossy file's decoder hands
    back floats that lie on no grid, from a source of 16 bits at the most); the step is the
    coarser of it and the grid every sample lies on (formatStep), which a float file of
    nothing but a coarser format's rounding is judged by too. A take is nothing when fewer
    than kLeastHeardFrames of its frames stand clearly over that format's noise. How far its
    sound stands over its floor is read beyond the working level's reach, where the hold
    follows it, and forTheMastering within the reach too: the stereo mastering bounds its
    raise by it (one channel has no mastering, and the band reading costs some 0.1 s a
    minute of a channel). */
TakeLevel readTakeLevel (const float* left, const float* right, int64_t n, int sampleRate, double storageStep = 0.0,
                         bool forTheMastering = false);

/** The gain that brings a take under its working level up to it (kWorkingPeak at its
    sample peak, or at kMostPeakOverHeardDb over its heard level where its peak stands
    further over that); 1 for any other take, and for silence. */
float workingLevelGain (const TakeLevel& take);
} // namespace vantelo
