#pragma once
// The loudness meter (K-weighted, gated integrated loudness in 400 ms blocks) and the
// master low-cut that runs in the same pass over a channel when the mastering measures.

#include "core/cancel_request.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace vantelo
{
/** The meter's line for silence, in LUFS: a channel that reads at or under it is taken
    for silence (and reads exactly this). */
inline constexpr float kSilenceLineLufs = -100.0f;

/** K-weighted, gated integrated loudness of one channel in LUFS. When no 400 ms block
    reaches the -70 LUFS gate, the level of all blocks; kSilenceLineLufs when silent. Once
    cancel is set it stops part-way and measures nothing (kSilenceLineLufs). */
float measureChannelLoudness (const float* x, int numSamples, int sampleRate, CancelFlag cancel = nullptr);

/** Integrated loudness of one or two channels together, as a meter of a stereo signal
    reads it: each block's K-weighted powers summed over the channels before the
    gates, so that a block loud in one channel only counts for both (a channel gated on its
    own can read a lopsided passage dBs louder). One channel reads as measureChannelLoudness. */
float measureLinkedLoudness (const float* const* channels, int numChannels, int numSamples, int sampleRate);

/** measureChannelLoudness of a channel that another thread is still writing from the
    start: a sample is read once `written` has passed it (a release store, then a notify).
    The writer ends by raising written to numSamples, even when it stops early. */
float measureChannelLoudnessBehind (const float* x, int numSamples, int sampleRate, std::atomic<int>& written,
                                    CancelFlag cancel = nullptr);

/** The level of all of a channel's 400 ms blocks, as measureChannelLoudness reads a
    channel none of whose blocks reaches the -70 LUFS gate, but read under the kSilenceLineLufs
    that it takes for silence too; -200 for digital silence (or once cancel is set). */
float measureChannelLevelUnderSilence (const float* x, int numSamples, int sampleRate, CancelFlag cancel = nullptr);

/** A channel's loudness (as measureChannelLoudness) and, over the same blocks, its loudness
    without a steady floor: where most of its blocks sit at one level more than 10 LU under
    heard (a sound's loudness read before, in LUFS), the blocks up to 3 dB over that level
    do not count (overFloor is the loudness itself where there is no such floor). */
struct FloorReading
{
    float loudness = kSilenceLineLufs, overFloor = kSilenceLineLufs;
};
FloorReading measureChannelLoudnessOverFloor (const float* x, int numSamples, int sampleRate, float heard,
                                              CancelFlag cancel = nullptr);

/** The frame every reading of a take's level is made in, in samples: 50 ms, short enough
    to fall between a sentence's words, where its noise is heard alone. */
inline int heardFrameLength (int sampleRate)
{
    return sampleRate / 20;
}

/** The loudest part of a take's frames that its heard level and its sound over its floor
    leave out (one in this many): a click, a 50-ms burst or a knock lies within it in a
    take of a few seconds, so none of them decides how loud the take is heard. */
inline constexpr int kLoudestPartLeftOut = 20;

/** How far under a take's loudest frame a frame lies that is heard as its silence: a bed
    that far down plays as nothing beside the sound over it. */
inline constexpr double kSilenceUnderLoudestDb = 60.0;

/** How far a take's sound must stand over its own floor to be heard as a sound rather than
    as the floor (a voice stands some 30-40 dB over its noise; hiss, hum or a floor alone
    a few dB over theirs): a take under it too quiet for its working level is held under
    the target as far as it is floor (see underTargetBeyondReach). */
inline constexpr float kLeastSoundOverFloorDb = 20.0f;

/** A take's loudness (as measureChannelLoudness) and how many dB the mean power of its
    50 ms frames stands over its floor, the quietest 1/20 of those frames that hold any
    sound (frames of digital silence are no floor), read at any level (under the kSilenceLineLufs
    the meter takes for silence too). overFloor is empty for a channel of digital silence
    throughout; a take shorter than a frame stands 0 dB over its floor; a clean take, whose
    sound fades into the digital silence it holds, has no floor under it (infinity), unless
    what lies 2 s or more from that silence stands less than kLeastSoundOverFloorDb over its
    own floor (a noise with a fade to zero): then that figure. heard
    is that mean power, in dB of a sample's square. */
struct LoudnessAndFloor
{
    float loudness = kSilenceLineLufs;
    std::optional<float> overFloor;
    double heard = -300.0;
};
LoudnessAndFloor measureChannelLoudnessAndFloor (const float* x, int numSamples, int sampleRate, CancelFlag cancel = nullptr);

/** measureChannelLoudnessAndFloor without the loudness (left at kSilenceLineLufs): the one plain pass
    over the frames, for a caller that needs only how far the sound stands over its floor.
    With inBands, a take read as standing less than kLeastSoundOverFloorDb over its floor is
    read again band by band (a third of an octave each), as a minimum-statistics noise
    estimate reads a floor: a band whose sound swells and falls (a pad's troughs, a bell's
    decay, a voice's pauses) has its noise read from the steady bands beside it, so that a
    clean sound is not taken for the floor its own quiet passages make, and a noise's
    rumble under the master low-cut is not taken for a sound. That reading is the figure
    wherever a take has frames enough for it (away from digital silence where the take
    fades into it, as above). Its floor is never read under the rounding of the format
    whose step is `step` (formatStep of x where it is negative). The band reading's figure
    leaves out the rounding of removedStep, band by band, from the sound and the floor
    alike: how far the take's own sound stands over its own floor. */
LoudnessAndFloor measureChannelFloor (const float* x, int numSamples, int sampleRate, CancelFlag cancel = nullptr,
                                      bool inBands = false, double step = -1.0, double removedStep = 0.0);

/** How far a stereo take's sound stands over its floor, from its two sides' readings: the
    louder side's sound over the louder floor, of the sides that hold any sound (a linked
    gain carries a floor on either side as far as it takes the louder side). One side that
    holds sound gives its own figure, two alike give theirs; 0 when neither holds sound. */
float soundOverFloorOfSides (const LoudnessAndFloor& left, const LoudnessAndFloor& right);

/** The step of the integer format a channel's samples all lie on, the coarsest of 8, 16,
    24 and 32 bits that holds every one of them; 0 for samples on none (a float take). */
double formatStep (const float* x, int64_t n);

/** Where the master low-cut turns: under it, nothing of a result is heard. */
inline constexpr float kMasterLowCutHz = 50.0f;

/** The master low-cut (kMasterLowCutHz, fourth-order Butterworth) over one channel, in place. */
void masterLowCut (float* x, int numSamples, int sampleRate);

/** masterLowCut over one channel, then its loudness (as measureChannelLoudness); one pass
    over a channel long enough to be measured in blocks. With meterBeside the meter runs on
    a thread of its own right behind the low-cut (the same result, in about half the time
    where a core is free for it). Once cancel is set it stops part-way and measures
    nothing (kSilenceLineLufs). */
float lowCutAndMeasureLoudness (float* x, int numSamples, int sampleRate, CancelFlag cancel = nullptr, bool meterBeside = false);
} // namespace vantelo
