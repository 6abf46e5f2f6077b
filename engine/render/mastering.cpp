#include "render/mastering.h"
#include "render/level_law.h"

#include "dsp/end_fade.h"
#include "dsp/iir_design.h"
#include "dsp/iir_section.h"
#include "dsp/signal_analysis.h"
#include "render/dc_offset.h"
#include "render/level_ride.h"
#include "render/true_peak.h"

#include <algorithm>
#include <future>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace vantelo
{

namespace
{
void logLowCut()
{
    std::fprintf (stderr, "[Vantelo:MasterLowCut] LR4 high-pass @ %.0f Hz (-24 dB/oct)\n", static_cast<double> (kMasterLowCutHz));
}

/** Sums of left x right, left squared and right squared over both channels, in double
    precision: over minutes of audio a float sum stops growing once its ulp exceeds the
    squares being added. */
struct ChannelSums
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
};

ChannelSums channelSums (const StereoSignal& s)
{
    ChannelSums sums;
    for (int i = 0; i < s.numSamples; ++i)
    {
        const double l = s.left[i], r = s.right[i];
        sums.lr += l * r;
        sums.ll += l * l;
        sums.rr += r * r;
    }
    return sums;
}

/** Both channels times gain (as scale), and the sums of the result, in one pass. */
void scaleAndSums (const StereoSignal& s, float gain, ChannelSums& sums)
{
    for (int i = 0; i < s.numSamples; ++i)
    {
        const float l = s.left[i] *= gain, r = s.right[i] *= gain;
        sums.lr += static_cast<double> (l) * r;
        sums.ll += static_cast<double> (l) * l;
        sums.rr += static_cast<double> (r) * r;
    }
}

/** What stage 4 did: whether the channel sums of its result were taken on the way, and
    the loudness its gains aimed at (kSilenceLineLufs when it left the signal alone). */
struct LoudnessStage
{
    bool summed = false;
    float aimed = kSilenceLineLufs;
};

/** Each present channel's loudness, both read at once (kSilenceLineLufs for a missing one). */
void readChannelLevels (const StereoSignal& s, float (&levels)[2], CancelFlag cancel = nullptr)
{
    levels[0] = levels[1] = kSilenceLineLufs;
    stereo::forEachChannelConcurrently (
        s, [&] (float* x) { levels[x == s.left ? 0 : 1] = measureChannelLoudness (x, s.numSamples, s.sampleRate, cancel); });
}

/** Stage 4 after the measurement: the linked gain to -16 LUFS from the channels' levels,
    the soft limiter and the sample-peak safety net. With sums (and both channels), the
    channel sums of the result are taken in the safety net's pass when it scales. */
LoudnessStage normalizeToLoudness (const StereoSignal& s, const float levels[2], ChannelSums* sums = nullptr,
                                   CancelFlag cancel = nullptr, float inputLoudness = kSilenceLineLufs,
                                   float inputSoundOverFloor = 0.0f, float underTargetDb = 0.0f)
{
    float loudest = std::max ({ kSilenceLineLufs, levels[0], levels[1] });
    if (loudest <= kSilenceLineLufs)
    {
        // Under the meter's line for silence. A take whose sound stands well over its own
        // floor is raised past the gain's bound, as far as its chains took it down: its
        // louder copies are, and what the chains left of it is read without the line.
        // Anything else is taken for silence, and digital silence has nothing to raise.
        if (inputSoundOverFloor < kLeastSoundOverFloorDb)
            return {};
        loudest = -200.0f;
        for (const float* x : { s.left, s.right })
            if (x != nullptr)
                loudest = std::max (loudest, measureChannelLevelUnderSilence (x, s.numSamples, s.sampleRate, cancel));
        if (loudest <= -200.0f)
            return {};
    }

    // An output under the -70 LUFS gate gets the gain of one right at the gate and no
    // more: the level a quiet render falls short by is kept, and a near-silent noise
    // floor is not lifted into loud hiss.
    // A chain that lost more than that from an input at its working level gets it back
    // as far as the input's own loudness allows.
    // The bound protects a noise floor: a take whose sound stands well over its own floor
    // is raised as far as that floor stays under the target.
    // A take mostly of its floor and too quiet for its working level aims under the target
    // by its hold, so that no chain's gains (its level checks, a normaliser, a freeze's
    // floor) carry it further.
    const float aim = kTargetLufs - std::max (0.0f, underTargetDb);
    const float floorUnderTargetDb = std::max (0.0f, kFloorUnderTargetDb - inputSoundOverFloor);
    float mostDb = std::max (kMaxLoudnessGainDb, inputLoudness + kMaxLiftOverInputDb - loudest);
    if (inputSoundOverFloor >= kLeastSoundOverFloorDb)
        mostDb = std::max (mostDb, kTargetLufs - floorUnderTargetDb - loudest);
    const float gainDb = std::min (mostDb, aim - loudest);
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Stereo-linked LUFS: measured %.1f dB, gain %.2f dB (%.4fx)\n",
                  stereo::dbl (loudest),
                  stereo::dbl (gainDb),
                  stereo::dbl (gain));
    // With every sample at or under the ceiling the limiter's gain would stay at exactly 1.
    float peak = stereo::scaleAndPeak (s, gain);
    LoudnessStage stage;
    stage.aimed = loudest + gainDb;
    if (loudest < kGateBoundLoudness)
    {
        // So quiet an output is read without its blocks under the -70 LUFS gate, which
        // the gain lifts into the average: read again at its new level and make up what
        // the first reading overstated. The gain's bound keeps near-silence from being
        // raised more than an output at the gate is: a steady floor under a short sound
        // counts as programme once raised, and the make-up past the bound is only what
        // the sound over that floor reads under the aim (the sound's own quiet blocks,
        // hidden by the gate, count in full).
        FloorReading again[2];
        stereo::forEachChannelConcurrently (s, [&] (float* x) {
            again[x == s.left ? 0 : 1] = measureChannelLoudnessOverFloor (x, s.numSamples, s.sampleRate, stage.aimed);
        });
        const float readAgain = std::max ({ kSilenceLineLufs, again[0].loudness, again[1].loudness });
        const float overFloor = std::max ({ kSilenceLineLufs, again[0].overFloor, again[1].overFloor });
        const float overstatedDb = std::max (0.0f, stage.aimed - readAgain);
        const float hiddenDb = std::max (0.0f, stage.aimed - overFloor);
        const float moreDb = std::min (std::max (hiddenDb, std::min (overstatedDb, mostDb - gainDb)), aim - readAgain);
        stage.aimed = readAgain + moreDb;
        if (moreDb > kGateBiasDb)
        {
            peak = stereo::scaleAndPeak (s, std::pow (10.0f, moreDb / 20.0f));
            std::fprintf (stderr,
                          "[Vantelo:Stereo] Stereo-linked LUFS: read again %.1f dB, gain %.2f dB more\n",
                          stereo::dbl (readAgain),
                          stereo::dbl (moreDb));
        }
    }
    if (peak > kCeiling)
        peak = softPeakLimit (s, cancel);
    if (peak > kCeiling)
    {
        const float g = stereo::gainToCeiling (peak);
        stage.summed = sums != nullptr && stereo::bothPresent (s);
        if (stage.summed)
            scaleAndSums (s, g, *sums = {});
        else
            stereo::scale (s, g);
        std::fprintf (
            stderr, "[Vantelo:Stereo] Stereo-linked peak limit: %.4f → scaled by %.4f\n", stereo::dbl (peak), stereo::dbl (g));
    }
    return stage;
}

/** Stage 5 on the sums of the channels as they are; true when it added mid. */
bool correlationCheck (const StereoSignal& s, const ChannelSums& sums)
{
    const double d = sums.lr, el = sums.ll, er = sums.rr;
    if (el < 1e-10 || er < 1e-10)
        return false;
    const float corr = static_cast<float> (d / (std::sqrt (el) * std::sqrt (er)));
    std::fprintf (stderr, "[Vantelo:Stereo] L/R correlation: %.3f\n", stereo::dbl (corr));
    if (! (corr < -0.3f))
        return false;
    const float t = (-corr - 0.3f) / 0.4f;
    const float amount = t < 1.0f ? 0.15f * t : 0.15f;
    for (int i = 0; i < s.numSamples; ++i)
    {
        const float mid = (s.left[i] + s.right[i]) * 0.5f * amount;
        s.left[i] += mid;
        s.right[i] += mid;
    }
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Applied mid-boost (%.1f%%) for mono compatibility (corr=%.3f)\n",
                  stereo::dbl (amount * 100.0f),
                  stereo::dbl (corr));
    return true;
}

/** Linear trims of stage 6; needed is false when nothing is to be changed. */
struct BalanceTrim
{
    float left = 1.0f, right = 1.0f;
    bool needed = false;
};

/** Stage 6's decision (and its log line) from the channels' sums of squares. */
BalanceTrim balanceTrimFor (const StereoSignal& s, double sl, double sr)
{
    const double rmsL = std::sqrt (sl / s.numSamples), rmsR = std::sqrt (sr / s.numSamples);
    if (! (rmsL > 1e-6 && rmsR > 1e-6))
        return {};
    const float imbalance = 20.0f * std::log10 (static_cast<float> (rmsL / rmsR));
    float trimL = 0.0f, trimR = 0.0f;
    if (imbalance < -1.0f)
        trimL = 0.5f, trimR = -0.5f;
    else if (imbalance > 1.0f)
        trimL = -0.5f, trimR = 0.5f;
    else if (std::abs (imbalance) <= 0.1f)
        return {};
    else
        trimL = -imbalance / 2.0f, trimR = imbalance / 2.0f;

    std::fprintf (stderr,
                  "[Vantelo:StereoBalance] L/R imbalance %+.2f dB → trim L %+.2f / R %+.2f dB (bounded ±0.5)%s\n",
                  stereo::dbl (imbalance),
                  stereo::dbl (trimL),
                  stereo::dbl (trimR),
                  std::abs (imbalance) > 1.0f ? " [CLAMPED — root-cause imbalance >1 dB]" : "");
    return { std::pow (10.0f, trimL / 20.0f), std::pow (10.0f, trimR / 20.0f), true };
}

/** What stage 8 holds its result to: the ceiling less what the saved file's 24-bit dither
    and rounding can add (see finalCeiling). */
constexpr float kFileCeiling = kCeiling - 5.0f / 8388608.0f;

/** The lowest floor stage 8 reads the long-filter meter with: its gain is never above 1. */
constexpr float kLowestLongFilterFloor = kFileCeiling * 0.9999f;

/** Stage 7 on the channels as stage 6's trim leaves them (the trim is applied on the way,
    in the same pass). With readings (and more than three samples), also stage 8's meters
    of its result, read while the backward pass is still running; false when they were not
    made that way (then stage 8 measures as usual). */
bool bassMono (const StereoSignal& s, const BalanceTrim& trim, CancelFlag cancel = nullptr,
               std::unique_ptr<TruePeakBehindWriter>* readings = nullptr)
{
    if (! stereo::bothPresent (s))
        return false;
    constexpr float crossoverHz = 200.0f;
    bool measured = false;
    const int n = s.numSamples;
    if (designableBelowNyquist (crossoverHz, s.sampleRate))
    {
        // Mid and side in place; the side loses everything below the crossover through a
        // second-order Butterworth high-pass run forwards and then backwards: the
        // magnitude of a fourth-order Linkwitz-Riley high-pass with zero phase, so the
        // side above the crossover stays aligned with the untouched mid and identical
        // channels (no side) come out exactly as they went in. A trim factor of 1 leaves
        // a sample as it is.
        const auto highPass = iir::highPass<double> (s.sampleRate, crossoverHz, std::sqrt (2.0) / 2.0);
        IirSection<double> forward (highPass), backward (highPass);
        const bool forwardDone = forward.runUnlessCancelled ( // left becomes the mid, right the forward-filtered side
            n,
            [&] (int i) {
                const float l = s.left[i] * trim.left, r = s.right[i] * trim.right;
                s.left[i] = (l + r) * 0.5f;
                return static_cast<double> ((l - r) * 0.5f);
            },
            [&] (int i, double y) { s.right[i] = static_cast<float> (y); },
            cancel);
        if (! forwardDone)
            return false;
        const auto input = [&] (int j) { return static_cast<double> (s.right[n - 1 - j]); };
        const auto output = [&] (int j, double y) {
            const int i = n - 1 - j;
            const float mid = s.left[i];
            const float sideHigh = static_cast<float> (y);
            s.left[i] = mid + sideHigh;
            s.right[i] = mid - sideHigh;
        };
        if (readings == nullptr || n <= 3)
            backward.runUnlessCancelled (n, input, output, cancel); // backwards through the side, then back to left/right
        else
        {
            // The same pass in blocks, each handed to the meters' readers once written.
            TruePeakBehindWriter& reader = *(*readings = std::make_unique<TruePeakBehindWriter> (s, kLowestLongFilterFloor));
            bool complete = true;
            for (int start = 0; start < n; start += kCancelCheckInterval)
            {
                const int count = std::min (kCancelCheckInterval, n - start);
                if (! backward.runUnlessCancelled (
                        count, [&] (int j) { return input (start + j); }, [&] (int j, double y) { output (start + j, y); }, cancel))
                {
                    complete = false;
                    break;
                }
                reader.publish (n - start - count);
            }
            measured = reader.finish (complete);
        }
    }
    else if (trim.needed)
        for (int i = 0; i < n; ++i)
        {
            s.left[i] *= trim.left;
            s.right[i] *= trim.right;
        }
    std::fprintf (stderr, "[Vantelo:Stereo] Applied bass mono-ification (<%.0fHz centered)\n", stereo::dbl (crossoverHz));
    return measured;
}

/** VANTELO_LIMITER_MODE=brickwall: the look-ahead limiter ends the mastering. */
bool brickwallMode()
{
    const char* mode = std::getenv ("VANTELO_LIMITER_MODE");
    return mode != nullptr && std::strcmp (mode, "brickwall") == 0;
}

/** The largest gain up to wanted that keeps the linked true peak of more than three
    samples at the ceiling, from its cubic estimate. The cubic estimate can read low, so
    what meters read from the file must end under the ceiling too: the four-times
    interpolator of loudness meters, and a long-filter reconstruction at 192 kHz, which
    near half the sample rate (a voice at 8 kHz) reads up to a dB above both. The saved
    file adds a 24-bit dither and rounds, together under two steps a sample, which the
    interpolation can double: the readings stay that far under -1 dBTP so the file itself
    reads no higher. Each reading lowers the gain only where the gain before it would leave
    it above; where the estimate's own gain already achieves this, it is the gain given.
    peak is set to the highest of the three readings. */
float ceilingGain (const StereoSignal& s, float wanted, float estimate, TruePeakBehindWriter* readings, float& peak)
{
    constexpr float fileCeiling = kFileCeiling;
    float g = estimate * wanted > kCeiling ? stereo::gainToCeiling (estimate) : wanted;
    const float fourTimes = readings != nullptr ? readings->fourTimes() : linkedOversampledTruePeak (s);
    if (fourTimes * g > fileCeiling)
        g = stereo::gainToCeiling (fourTimes, fileCeiling);
    const float floor = fileCeiling / g * 0.9999f;
    const float reconstructed = readings != nullptr ? readings->reconstructed (floor) : reconstructedTruePeak (s, floor);
    if (reconstructed * g > fileCeiling)
        g = stereo::gainToCeiling (reconstructed, fileCeiling);
    peak = std::max ({ estimate, fourTimes, reconstructed });
    return g;
}

/** Stage 8 (without the brickwall mode) once the linked true peak of more than three
    samples is known: scales both channels down to the ceiling where a reading is above.
    Returns the gain applied (1 when none was). */
float finalCeiling (const StereoSignal& s, float estimate, TruePeakBehindWriter* readings = nullptr)
{
    float peak = 0.0f;
    const float g = ceilingGain (s, 1.0f, estimate, readings, peak);
    if (g == 1.0f)
    {
        std::fprintf (stderr,
                      "[Vantelo:Stereo] Final ceiling: true peak %.4f (%.1f dBTP) — OK\n",
                      stereo::dbl (peak),
                      20.0 * std::log10 (std::max (1e-10, stereo::dbl (peak))));
        return g;
    }
    stereo::scale (s, g);
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Final ceiling: true peak %.4f (%.1f dBTP) → scaled by %.4f to -1 dBTP\n",
                  stereo::dbl (peak),
                  20.0 * std::log10 (stereo::dbl (peak)),
                  stereo::dbl (g));
    return g;
}

/** finalCeiling once every sample is final: from readings where they could read them all,
    else from a reading of its own. Returns the gain applied. */
float finalCeilingOnceRead (const StereoSignal& s, TruePeakBehindWriter& readings)
{
    if (readings.finish (true))
        return finalCeiling (s, readings.estimate(), &readings);
    return finalCeiling (s, linkedTruePeak (s));
}
} // namespace

void stereoTameResonances (const StereoSignal& s, CancelFlag cancel)
{
    if (! stereo::present (s))
        return;
    float* channels[2] = { s.left, s.right };
    tameResonances (
        channels,
        2,
        s.numSamples,
        s.sampleRate,
        5.0f,
        [] (float f, float energy, float mean, float cut) {
            std::fprintf (stderr,
                          "[Vantelo:Stereo] tameResonances: band %.0f Hz — energy %.4f vs avg %.4f, cut %.1f%%\n",
                          stereo::dbl (f),
                          stereo::dbl (energy),
                          stereo::dbl (mean),
                          stereo::dbl (cut * 100.0f));
        },
        cancel);
}

void applyToneEqStage (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness, CancelFlag cancel)
{
    const SpectralProfile current = measureSpectralProfile (s.left, s.right, s.numSamples, s.sampleRate);
    const SpectralProfile target = computeTargetProfile (current, inputProfile, brightness);
    const bool hfGate = inputProfile.high > -45.0f;
    std::fprintf (stderr,
                  "[Vantelo:MasterEQ] pre-EQ profile: low=%+.1f mid=%+.1f high=%+.1f bass/mid=%+.1f dB (input ratio %+.1f dB, "
                  "target %+.1f dB, HF gate=%s)\n",
                  stereo::dbl (current.low),
                  stereo::dbl (current.mid),
                  stereo::dbl (current.high),
                  stereo::dbl (current.lowMinusMid),
                  stereo::dbl (inputProfile.lowMinusMid),
                  stereo::dbl (target.lowMinusMid),
                  hfGate ? "ON" : "OFF");
    const ToneEqGains gains = designableToneEqGains (computeToneEqGains (current, target, hfGate, brightness), s.sampleRate);
    if (std::abs (gains.low) > 0.05f || std::abs (gains.mid) > 0.05f || std::abs (gains.high) > 0.05f)
    {
        float* channels[2] = {};
        int count = 0;
        stereo::forEachChannel (s, [&] (float* x) { channels[count++] = x; });
        juce::AudioBuffer<float> view (channels, count, s.numSamples); // refers to the samples, no copy
        applyMasterToneEQ (view, s.sampleRate, gains, cancel);
    }
    else
        std::fprintf (stderr, "[Vantelo:MasterEQ] no correction needed (deviation < 1 dB)\n");
}

void applyMasterLowCut (const StereoSignal& s)
{
    if (s.numSamples > 0)
        stereo::forEachChannelConcurrently (s, [&] (float* x) { masterLowCut (x, s.numSamples, s.sampleRate); });
    logLowCut();
}

float stereoLufsNormalize (const StereoSignal& s)
{
    if (! stereo::present (s))
        return kSilenceLineLufs;
    float levels[2];
    readChannelLevels (s, levels);
    return normalizeToLoudness (s, levels).aimed;
}

void stereoCorrelationCheck (const StereoSignal& s)
{
    if (stereo::bothPresent (s))
        correlationCheck (s, channelSums (s));
}

void stereoBalanceTrim (const StereoSignal& s)
{
    if (! stereo::bothPresent (s))
        return;
    const ChannelSums sums = channelSums (s);
    const BalanceTrim trim = balanceTrimFor (s, sums.ll, sums.rr);
    if (trim.needed)
        for (int i = 0; i < s.numSamples; ++i)
        {
            s.left[i] *= trim.left;
            s.right[i] *= trim.right;
        }
}

void stereoBassMono (const StereoSignal& s)
{
    bassMono (s, BalanceTrim {});
}

void stereoFinalCeiling (const StereoSignal& s)
{
    if (brickwallMode())
    {
        stereoFinalLimiter (s);
        return;
    }
    if (s.numSamples <= 3 || ! stereo::present (s))
        return;
    // All three meters in one pass over the finished channels, each tile read by all of
    // them while it is in the cache, rather than a pass of the whole signal each.
    TruePeakBehindWriter readings (s, kLowestLongFilterFloor);
    finalCeilingOnceRead (s, readings);
}

namespace
{
/** The loudness of a result's channels read as the soft limiter finished them, before the
    ceiling that followed; ceiling is the gain that the ceiling then applied (1: none, and
    the levels are the result's own). */
struct ReadAhead
{
    bool read = false;
    float levels[2] = { kSilenceLineLufs, kSilenceLineLufs };
    float ceiling = 1.0f;
};

// A stop is decided on a reading ahead of the ceiling's gain when, with that gain added,
// it lies this far inside the slack: the two differ by float rounding, a millionth of a dB.
constexpr float kDecidedMarginDb = 0.01f;
// From about 100 s on (a thousand 400-ms blocks), one block gated in or out by that
// rounding moves a reading by less than half that margin.
constexpr int kReadAheadLeastSeconds = 100;

/** softPeakLimit, then stereoFinalCeiling (unless cancelled), with the ceiling's meters
    reading each span behind the limiter as it is finished, and, when the loudness is read
    again next (readAgain) on a long result, each channel's loudness read behind it too. */
ReadAhead stereoLimitThenCeiling (const StereoSignal& s, bool readAgain, CancelFlag cancel)
{
    ReadAhead ahead;
    const int n = s.numSamples;
    if (brickwallMode() || n <= 3 || ! stereo::present (s))
    {
        softPeakLimit (s, cancel);
        if (! cancelRequested (cancel))
            stereoFinalCeiling (s);
        return ahead;
    }
    TruePeakBehindWriter readings (s, kLowestLongFilterFloor, TruePeakBehindWriter::Order::fromTheStart);
    std::atomic<int> limitedTo { 0 };
    std::future<float> meters[2];
    if (readAgain && s.sampleRate > 0 && n / s.sampleRate >= kReadAheadLeastSeconds)
        stereo::forEachChannel (s, [&] (float* x) {
            meters[x == s.left ? 0 : 1] = startHelper (
                [&, x] { return measureChannelLoudnessBehind (x, n, s.sampleRate, limitedTo, cancel); });
        });
    {
        const LetReadersGo letGo (limitedTo, n); // however the limiter ends
        softPeakLimit (s, cancel, [&] (int end) {
            readings.publishUpTo (end);
            limitedTo.store (end, std::memory_order_release);
            limitedTo.notify_all();
        });
    }
    // Both meters are read before the ceiling writes; a present channel without one leaves
    // nothing read ahead.
    ahead.read = true;
    for (int c = 0; c < 2; ++c)
        if (meters[c].valid())
            ahead.levels[c] = meters[c].get();
        else if ((c == 0 ? s.left : s.right) != nullptr)
            ahead.read = false;
    if (cancelRequested (cancel))
        return {}; // the readers stop as the writer did
    ahead.ceiling = finalCeilingOnceRead (s, readings);
    return ahead;
}
} // namespace

float stereoDeliverLoudness (const StereoSignal& s, float aimed, CancelFlag cancel, bool readAhead,
                             std::optional<ChannelMeans>* meansIfUnchanged, float* delivers)
{
    if (aimed <= kSilenceLineLufs || s.numSamples <= 3 || ! stereo::present (s))
        return 0.0f;
    float raised = 0.0f;
    // The result as it is left: its last reading, moved by the plain gain that followed it
    // (a gated loudness moves by a plain gain's dBs).
    const auto leaves = [delivers] (float loudness) {
        if (delivers != nullptr)
            *delivers = loudness;
    };
    // A plain gain lands where it aims. Under the limiter a raise delivers only part of
    // itself (its release holds the level down after every peak it catches): what is still
    // missing is read again and the next raise grown by the part the last one delivered.
    // That part is the last raise's, and the next can lose less: where the ceiling's scale
    // takes about the same dBs from any raise, a small part grows the next raise far past
    // the aim. So it never grows past what closes the gap if it loses what the last one
    // lost, and a result read over the aim by more than the slack is brought down to it.
    float lastShortDb = 0.0f, lastRaiseDb = 0.0f;
    ReadAhead ahead;
    for (int round = 0; ! cancelRequested (cancel); ++round)
    {
        float levels[2] = { kSilenceLineLufs, kSilenceLineLufs };
        if (ahead.read && ahead.ceiling == 1.0f) // read as the result now stands
            std::copy (ahead.levels, ahead.levels + 2, levels);
        else
        {
            // Read ahead of the ceiling's gain, a result clearly inside the slack on either
            // side needs no reading after it: no other answer could follow from that one.
            // (Far above the -70 LUFS gate, where rounding gates no block in or out.)
            if (ahead.read)
            {
                const float early = std::max (ahead.levels[0], ahead.levels[1]) + 20.0f * std::log10 (ahead.ceiling);
                if (early > kGateBoundLoudness && std::abs (aimed - early) < kDeliveredSlackDb - kDecidedMarginDb)
                {
                    leaves (early);
                    break;
                }
            }
            const auto measure = [&] { readChannelLevels (s, levels, cancel); };
            // The channels' means for the DC guard on other cores while the meters run: the
            // guard reads them as they stand when no raise follows.
            if (round == 0 && meansIfUnchanged != nullptr)
                bothAtOnce (
                    s.numSamples >= kSplitMinSamples, [&] { *meansIfUnchanged = channelMeans (s); }, measure);
            else
                measure();
        }
        ahead = {};
        const float delivered = std::max ({ kSilenceLineLufs, levels[0], levels[1] });
        const float shortDb = aimed - delivered;
        leaves (delivered);
        if (delivered <= kSilenceLineLufs)
            break;
        if (shortDb < -kDeliveredSlackDb)
        {
            // A plain gain down lands where it aims and only lowers the peaks.
            stereo::scale (s, std::pow (10.0f, shortDb / 20.0f));
            std::fprintf (stderr,
                          "[Vantelo:Stereo] Loudness after the fade: %.1f LUFS against %.1f aimed at, lowered %.2f dB\n",
                          stereo::dbl (delivered),
                          stereo::dbl (aimed),
                          stereo::dbl (-shortDb));
            raised += shortDb;
            leaves (aimed);
            if (meansIfUnchanged != nullptr)
                meansIfUnchanged->reset();
            break;
        }
        if (! (shortDb > kDeliveredSlackDb) || round == kDeliveryRounds)
            break;
        float raiseDb = shortDb;
        if (round > 0)
        {
            const float deliveredDb = lastShortDb - shortDb;
            const float part = std::clamp (deliveredDb / lastRaiseDb, kLeastDeliveredPart, 1.0f);
            raiseDb = std::min (shortDb / part, shortDb + (lastRaiseDb - deliveredDb));
        }
        const float wanted = std::pow (10.0f, raiseDb / 20.0f);
        // A sample peak over the ceiling after the raise settles it without the true-peak
        // readings.
        float peak = 0.0f;
        const bool roomEnough = stereo::samplePeak (s) * wanted <= kCeiling
            && ceilingGain (s, wanted, linkedTruePeak (s), nullptr, peak) >= wanted;
        std::fprintf (stderr,
                      "[Vantelo:Stereo] Loudness after the fade: %.1f LUFS against %.1f aimed at, raised %.2f dB%s\n",
                      stereo::dbl (delivered),
                      stereo::dbl (aimed),
                      stereo::dbl (raiseDb),
                      roomEnough ? "" : " (peaks limited)");
        raised += raiseDb;
        if (meansIfUnchanged != nullptr)
            meansIfUnchanged->reset();
        lastShortDb = shortDb;
        lastRaiseDb = raiseDb;
        if (roomEnough)
        {
            stereo::scale (s, wanted);
            leaves (delivered + raiseDb);
            break;
        }
        // The peaks leave less room than that: the soft limiter and the ceiling hold them,
        // as they hold the loudness stage's own gain.
        if (stereo::scaleAndPeak (s, wanted) > kCeiling)
            ahead = stereoLimitThenCeiling (s, readAhead, cancel);
        else if (! cancelRequested (cancel))
            stereoFinalCeiling (s);
    }
    return raised;
}

std::optional<float> masterStereo (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness,
                                   const MasteringHooks& hooks, float inputLoudness, float inputSoundOverFloor, float underTargetDb)
{
    // Every unit reads and writes numSamples of each present channel, at a real rate.
    assert (s.numSamples >= 0 && (s.numSamples == 0 || s.sampleRate > 0));
    const auto report = [&hooks] (float fraction, const char* stage) {
        if (hooks.report)
            hooks.report (fraction, stage);
    };
    const auto flush = [&hooks] {
        if (hooks.flush)
            hooks.flush();
    };
    const auto cancelled = [&hooks] { return cancelRequested (hooks.cancel); };

    report (0.93f, "Taming resonances...");
    stereoTameResonances (s, hooks.cancel);
    if (cancelled())
        return std::nullopt;
    flush();
    report (0.94f, "Master tone EQ...");
    applyToneEqStage (s, inputProfile, brightness, hooks.cancel);
    if (cancelled())
        return std::nullopt;
    // Before the loudness is measured: a ride changes it. The master fade's quiet tail
    // is not a buried stretch.
    rideBuriedStretches (s, { .tailIsFaded = true });
    flush();
    // From here on stages that stream over the same samples share passes: the low-cut
    // with the loudness measurement, the correlation and balance sums with the loudness
    // stage's last pass (where it has one after the limiter), the balance trim with bass
    // mono's forward pass; the correlation sums serve the balance trim when the
    // correlation check left the samples alone. Every sample
    // and log line comes out as the stages one by one make them.
    report (0.945f, "Master low-cut...");
    float levels[2] = { kSilenceLineLufs, kSilenceLineLufs };
    // Each channel's meter follows its low-cut on a core of its own where there are enough.
    const bool meterBeside = s.numSamples >= kSplitMinSamples && availableCores() >= (stereo::bothPresent (s) ? 4 : 2);
    if (s.numSamples > 0)
        stereo::forEachChannelConcurrently (s, [&] (float* x) {
            levels[x == s.left ? 0 : 1] = lowCutAndMeasureLoudness (x, s.numSamples, s.sampleRate, hooks.cancel, meterBeside);
        });
    logLowCut();
    if (cancelled())
        return std::nullopt;
    report (0.95f, "Normalizing stereo...");
    ChannelSums sums;
    const LoudnessStage loudness = stereo::present (s)
        ? normalizeToLoudness (s, levels, &sums, hooks.cancel, inputLoudness, inputSoundOverFloor, underTargetDb)
        : LoudnessStage {};
    const bool summed = loudness.summed;
    if (cancelled())
        return std::nullopt;
    flush();
    report (0.96f, "Finalizing stereo...");
    BalanceTrim trim;
    if (stereo::bothPresent (s))
    {
        if (! summed)
            sums = channelSums (s);
        if (correlationCheck (s, sums))
            sums = channelSums (s);
        trim = balanceTrimFor (s, sums.ll, sums.rr);
    }
    if (cancelled())
        return std::nullopt;
    flush();
    // The ceiling's meters read behind bass mono's last pass, on other threads.
    std::unique_ptr<TruePeakBehindWriter> readings;
    const bool peakKnown = bassMono (s, trim, hooks.cancel, brickwallMode() ? nullptr : &readings);
    if (cancelled())
        return std::nullopt;
    flush();
    if (peakKnown)
        finalCeiling (s, readings->estimate(), readings.get());
    else
        stereoFinalCeiling (s);
    readings.reset();
    if (cancelled())
        return std::nullopt;
    // The low-cut, the loudness stage, the balance trim, bass mono and the ceiling all move
    // the ends the ride read before them: read again where only the fade is left to come.
    if (lowerEndsFarApart (s) > 0.0f)
        stereoFinalCeiling (s);
    flush();
    report (0.97f, "Applying fade...");
    applyMasterFade (s, kEndFadeSeconds, kEndFadeSeconds);
    if (cancelled())
        return std::nullopt;
    // The limiters, the ceiling and the fade over the onset the gain was read from all take
    // level after the loudness stage: what it aimed at is read again where nothing else
    // moves it.
    // What the finished result reads at: the loudness stage's line for silence where it
    // left the result as silence (nothing reads it again), else the delivery's last reading.
    // The DC guard that follows takes off an offset, which the meter's weighting does not hear.
    std::optional<ChannelMeans> means;
    float delivered = loudness.aimed;
    stereoDeliverLoudness (s, loudness.aimed, hooks.cancel, true, &means, &delivered);
    if (cancelled())
        return std::nullopt;
    // What the limiters and fades left off centre; the ceiling measured again.
    if (removeMasterDc (s, means.has_value() ? &*means : nullptr))
        stereoFinalCeiling (s);
    flush();
    report (0.98f, "Finalizing...");
    return delivered;
}
} // namespace vantelo

namespace vantelo
{
float raiseQuietMono (float* x, int numSamples)
{
    if (x == nullptr || numSamples <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    const double meanSquare = sum / numSamples;
    constexpr double silence = 1.0e-12; // -120 dBFS: nothing to raise
    if (meanSquare < silence)
        return 0.0f;
    const double level = 10.0 * std::log10 (meanSquare);
    if (level >= kMonoLevelFloor)
        return 0.0f;
    const float gainDb = std::min (kMaxLoudnessGainDb, static_cast<float> (kMonoLevelFloor - level));
    float gain = std::pow (10.0f, gainDb / 20.0f);
    const float peak = peakOf (x, numSamples, 0.0f);
    if (peak * gain > kCeiling)
        gain = stereo::gainToCeiling (peak);
    if (! (gain > 1.0f))
        return 0.0f;
    for (int i = 0; i < numSamples; ++i)
        x[i] *= gain;
    const float applied = 20.0f * std::log10 (gain);
    std::fprintf (stderr, "[Vantelo:Chain] Quiet mono result: RMS %.1f dBFS, raised %.2f dB\n", level, stereo::dbl (applied));
    return applied;
}
} // namespace vantelo
