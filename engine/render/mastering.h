#pragma once
// The stereo mastering sequence: resonance taming, master tone EQ, low-cut, linked
// loudness normalisation with peak limiting, correlation check, balance trim, bass mono,
// a true-peak ceiling (or a look-ahead limiter), a sigmoid master fade and the loudness
// read again after it. Every stage works in place on the two rendered channels and logs
// what it did. The meter, the limiters, the true-peak readings and the fade are units of
// their own; this one runs the sequence.

#include "core/cancel_request.h"
#include "render/dc_offset.h"
#include "render/loudness_meter.h"
#include "render/master_fade.h"
#include "render/peak_limiter.h"
#include "render/spectral_balance.h"
#include "render/stereo_signal.h"

#include <functional>
#include <optional>

namespace vantelo
{
/** Stage 1: the resonance tamer with threshold 5 over both channels (every cut 50 %);
    stops part-way once cancel is set. */
void stereoTameResonances (const StereoSignal& s, CancelFlag cancel = nullptr);

/** Stage 2: measures the output, aims at the input's balance and applies the tone EQ;
    stops part-way once cancel is set. */
void applyToneEqStage (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness, CancelFlag cancel = nullptr);

/** Stage 3: 50 Hz fourth-order high-pass (two Butterworth sections) on each channel. */
void applyMasterLowCut (const StereoSignal& s);

/** The most gain the loudness stage gives: what takes an output at the -70 LUFS gate to
    the -16 LUFS target. */
inline constexpr float kMaxLoudnessGainDb = 54.0f;

/** How much louder than its input (at the working level) the loudness stage may make a
    result whose chains lost more level than kMaxLoudnessGainDb makes up: the input's own
    sound sets the bound, so a chain that buried a take in its own attenuation reaches the
    target, while a recording of near-silence is not lifted into loud hiss. */
inline constexpr float kMaxLiftOverInputDb = 24.0f;

/** The bound protects a noise floor, not a sound: a take whose sound stands at least
    kLeastSoundOverFloorDb over its own floor (see loudness_meter.h; hiss, hum or a floor
    alone stand a few dB over theirs and keep the bound) may be raised past it as far as
    that floor stays kFloorUnderTargetDb under the target (to the target itself for a take
    that stands that far over its floor). */
inline constexpr float kFloorUnderTargetDb = 30.0f;

/** Under this loudness the -70 LUFS gate (10 LU under it) drops blocks that the relative
    gate would keep once the output is raised: the loudness stage reads the output again
    after its gain and makes up any shortfall beyond kGateBiasDb. */
inline constexpr float kGateBoundLoudness = -60.0f;
inline constexpr float kGateBiasDb = 0.5f;

/** The quietest a one-channel result may come out, in dBFS RMS. Mono results have no
    loudness stage and keep the level their chain gives them, often 20 dB and more under
    the stereo target; but a stretch of mostly pauses must not end as a practically silent
    file. */
inline constexpr double kMonoLevelFloor = -40.0;

/** Raises a one-channel result whose RMS is under kMonoLevelFloor to it (at most
    kMaxLoudnessGainDb, so that a near-silent noise floor is not made loud; every sample
    kept at or under the ceiling). Louder results and silence (under -120 dBFS) are left
    as they are. Returns the gain in dB, 0 when nothing changed. */
float raiseQuietMono (float* x, int numSamples);

/** Stage 4: stereo-linked gain to -16 LUFS (at most kMaxLoudnessGainDb, or more up to
    kMaxLiftOverInputDb over the input's loudness when the sequence knows it, or more for an
    input that stands well over its own floor), then a linked look-ahead soft peak limiter
    and a sample-peak safety net at the ceiling. Skipped for silence (kSilenceLineLufs or less).
    Returns the loudness the gain aimed at (kSilenceLineLufs when skipped). */
float stereoLufsNormalize (const StereoSignal& s);

/** Stage 5: logs the L/R correlation and adds some mid when the channels are strongly
    out of phase. */
void stereoCorrelationCheck (const StereoSignal& s);

/** Stage 6: trims a left/right level imbalance, at most 0.5 dB a side. */
void stereoBalanceTrim (const StereoSignal& s);

/** Stage 7: makes everything below 200 Hz mono and leaves the rest as it was. */
void stereoBassMono (const StereoSignal& s);

/** Stage 8: scales both channels so that the true peak stays at the ceiling; with
    VANTELO_LIMITER_MODE=brickwall it runs stereoFinalLimiter instead. */
void stereoFinalCeiling (const StereoSignal& s);

/** How far under or over the loudness aimed at a finished result may read and be left as
    it is: meters differ by as much in their blocks and gates. */
inline constexpr float kDeliveredSlackDb = 0.5f;

/** How many times the last stage raises the loudness at most. */
inline constexpr int kDeliveryRounds = 3;

/** The least part of a raise under the limiter the last stage counts on delivering: the
    next raise is at most this many times what is still missing (and never more than
    what is missing plus what the last raise lost). */
inline constexpr float kLeastDeliveredPart = 0.25f;

/** After the master fade, the last stage that moves the loudness: reads the finished
    channels (the louder one, as stage 4 reads them) and, where they lie more than
    kDeliveredSlackDb under aimed (what stage 4 set), raises both by the difference; the
    soft limiter and the ceiling hold the peaks where they leave less room than that, and
    what they take back is read and made up again, each raise grown by the part of the
    last one that was delivered, but never past what is missing plus what the last one
    lost (kDeliveryRounds raises at most); a result read more than kDeliveredSlackDb over
    aimed, after a raise or before any, is lowered to it by a plain gain.
    Returns the raise in dB (negative when lowered), 0 when not a sample was changed. Once
    cancel is set it stops part-way. With readAhead, a long result's loudness after a
    limited raise is read behind the limiter, beside the ceiling's meters; where that
    reading, with the ceiling's gain, settles the stop, no reading follows the ceiling. The result is the same either way.
    With meansIfUnchanged, channelMeans (s) is read beside the first reading and left
    there when not a sample changed (emptied otherwise). With delivers, the louder channel's
    loudness as the result is left goes there: the last reading, moved by the plain gain
    that followed it (left as it was where nothing was read). */
float stereoDeliverLoudness (const StereoSignal& s, float aimed, CancelFlag cancel = nullptr, bool readAhead = true,
                             std::optional<ChannelMeans>* meansIfUnchanged = nullptr, float* delivers = nullptr);

/** What the sequence asks of its caller between stages. */
struct MasteringHooks
{
    std::function<void (float fraction, const char* stage)> report; // may be empty
    std::function<void()> flush; // may be empty
    CancelFlag cancel = nullptr; // may be null
};

/** Runs all ten stages in their fixed order with their progress reports and flushes, and
    returns the loudness of the finished result's louder channel, as its last stage read it
    (kSilenceLineLufs for a result taken for silence); empty when cancelled, which stops it
    between stages (or within a long one) and leaves the samples part-mastered.
    inputLoudness is the input's at its working level and inputSoundOverFloor how far its
    sound stands over its floor (see readTakeLevel), when the caller knows them. underTargetDb (see underTargetBeyondReach) keeps the result at least
    that many dB under the target, whatever the chains did: a take mostly of its floor, too
    quiet for its working level, comes out no louder than its level leaves it. */
std::optional<float> masterStereo (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness,
                                   const MasteringHooks& hooks, float inputLoudness = kSilenceLineLufs,
                                   float inputSoundOverFloor = 0.0f, float underTargetDb = 0.0f);
} // namespace vantelo
