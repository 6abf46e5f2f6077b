/*
 * Filters each overlapping 4096-sample frame of the input with an envelope blended from two
 * regions of that same input. Both regions are first measured into peak-normalised rows held in
 * memory; a second pass then walks the input, picks a slowly moving point in each set, turns the
 * two envelopes into one gain per bin and overlap-adds the filtered frames. One StftFrame serves
 * both passes, so the rows must be complete before the second pass overwrites its bins. Weight
 * division comes next, then level matching and the dry mix.
 */
#include "modules/spectral/spectral_crosssynth.h"
#include "dsp/dsp_guards.h"
#include "vantelo/saturate.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
// The first string of each entry is the key process passes to ParamReader, so rename both
// together.
constexpr ParamSpec kSpectralCrosssynthParams[] = {
    ParamSpec::number ("carrier_position", "Carrier Pos", 0.2f, 0.1f, 0.4f, "%", 0.01f),
    ParamSpec::number ("modulator_position", "Mod Pos", 0.7f, 0.5f, 0.9f, "%", 0.01f),
    ParamSpec::number ("carrier_duration", "Carrier Dur", 2, 1, 3, "s", 0.1f),
    ParamSpec::number ("modulator_duration", "Mod Dur", 1, 0.5f, 2, "s", 0.1f),
    ParamSpec::number ("blend", "Blend", 0.5f, 0.3f, 0.7f, "%", 0.01f).randomFrom (0.35f, 0.6f),
    ParamSpec::number ("spectral_smoothing", "Smoothing", 0.03f, 0, 0.1f, "%", 0.005f).drawnFrom (0.01f, 0.06f).randomFrom (0.01f, 0.06f),
    ParamSpec::number ("morph_speed", "Morph Speed", 1, 0.3f, 2, "", 0.1f).randomFrom (0.5f, 1.5f),
    ParamSpec::number ("morph_depth", "Morph Depth", 0.65f, 0.4f, 0.9f, "%", 0.01f).randomFrom (0.4f, 0.7f),
    ParamSpec::number ("wet", "Wet", 0.65f, 0.3f, 0.9f, "%", 0.01f).drawnFrom (0.5f, 0.8f).randomFrom (0.45f, 0.7f),
};
} // namespace

std::span<const ParamSpec> SpectralCrosssynthModule::parameters() const
{
    return kSpectralCrosssynthParams;
}

namespace
{
constexpr int kFrame = 4096;
// A quarter of the frame, so away from the ends each sample is covered by four frames.
constexpr int kHop = 1024;
constexpr int kBins = kFrame / 2 + 1;

/** Normalised magnitude envelopes of a region: 4 to 16 rows of kBins, peak 1 each. */
struct EnvelopeSet
{
    int count = 0;
    std::vector<float> rows;

    // k is unchecked and must lie in 0 .. count - 1.
    const float* row (int k) const { return rows.data() + (size_t) k * kBins; }
};

EnvelopeSet envelopes (StftFrame& frame, const float* input, int64_t n, int sampleRate, float position, float seconds,
                       float smoothing)
{
    const int64_t length = saturateToInt ((float) sampleRate * seconds); // int range: n - length cannot overflow
    const int64_t offset = saturateToInt ((float) n * position);
    // Pulls the region back so that it ends inside the input; a region longer than the input
    // starts at 0.
    const int64_t start = std::clamp<int64_t> (offset, 0, std::max<int64_t> (0, n - length));
    const int64_t end = start + length;
    // A frame start, not the region's end, hence the limit of n - kFrame.
    int64_t last = std::min (end, n - kFrame);
    if (last <= start)
        last = std::min (start + 8192, n - kFrame);

    EnvelopeSet set;
    // Three rows per second within the limits: 2 s gives 6, while 1 s would give 3 and is raised
    // to 4. The minimum also keeps count - 1 below from being zero.
    set.count = std::clamp (saturateToInt (std::floor (3.0f * seconds)), 4, 16);
    set.rows.resize ((size_t) set.count * kBins);
    const float g = 20.0f * smoothing;
    for (int k = 0; k < set.count; ++k)
    {
        // Rows run from start to last inclusive: 6 rows over 96000 samples lie 19200 apart.
        const int64_t at = start + ((int64_t) k * (last - start)) / (set.count - 1);
        frame.analyse (input, n, at < 0 ? 0 : std::min (at, std::max<int64_t> (n - kFrame, 0)));
        float* e = set.rows.data() + (size_t) k * kBins;
        for (int b = 0; b < kBins; ++b)
            e[b] = frame.magnitude (b);
        // Smoothing 0.03 gives g = 0.6 and a coefficient of 0.625; below about 0.005 the row is
        // left unsmoothed.
        if (smoothing > 0.0f && g >= 0.1f)
            spectral::smoothBothWays (e, kBins, 1.0f / (g + 1.0f));
        // Normalised after smoothing, since smoothing changes the peak. A practically silent row
        // stays as it is, which avoids dividing by zero.
        const float peak = *std::max_element (e, e + kBins);
        if (peak > 1e-10f)
            for (int b = 0; b < kBins; ++b)
                e[b] /= peak;
    }
    return set;
}

/** A slow wander through an envelope set: the two rows around position q and their blend. */
struct Wander
{
    // Pointers into the set's rows, so the EnvelopeSet must outlive the Wander and not be resized.
    const float *lo, *hi;
    float u;

    Wander (const EnvelopeSet& set, float q)
    {
        q = std::isnan (q) ? 0.0f
                           : std::clamp (q, 0.0f, (float) (set.count - 1)); // a NaN "morph_speed" must not reach the int conversion
        const int i = (int) q;
        // q = 2.25 reads rows 2 and 3 with u = 0.25. At the last row u is 0 and hi equals lo.
        u = q - (float) i;
        lo = set.row (i);
        hi = set.row (std::min (i + 1, set.count - 1));
    }
};
} // namespace

ModuleResult SpectralCrosssynthModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params,
                                                Rng& rng, const ModuleProgressFn& progress)
{
    const ParamReader param (kSpectralCrosssynthParams, params, rng);
    // Order of draws matters.
    const float carrierPosition = param ("carrier_position");
    float modulatorPosition = param ("modulator_position");
    const float carrierSeconds = param ("carrier_duration");
    const float modulatorSeconds = param ("modulator_duration");
    const float blend = param ("blend");
    // The cap is written back, so params holds the smoothing actually used.
    const float smoothing = params.values["spectral_smoothing"] = std::min (param ("spectral_smoothing"), 0.06f);
    const float morphSpeed = param ("morph_speed");
    const float morphDepth = param ("morph_depth");
    const float wet = param ("wet");
    report (progress, 0.0f, "spectral_crosssynth");

    const int64_t n = numSamples;
    // Tested after the parameters are read, so an empty input still takes the same draws from rng.
    if (n <= 0 || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    // Two regions too close together would impose nearly the same envelope on itself.
    if (std::fabs (carrierPosition - modulatorPosition) < 0.2f)
        modulatorPosition = modulatorPosition < 0.5f ? modulatorPosition + 0.3f : modulatorPosition - 0.3f;

    const FiniteInput cleaned (rawInput, numSamples);
    const float* input = cleaned.data();
    StftFrame frame (kFrame);
    const EnvelopeSet carrier = envelopes (frame, input, n, sampleRate, carrierPosition, carrierSeconds, smoothing);
    const EnvelopeSet modulator = envelopes (frame, input, n, sampleRate, modulatorPosition, modulatorSeconds, smoothing);
    report (progress, 0.25f, "spectral_crosssynth");

    // 48000 samples give 43 frames. An input shorter than one frame still counts as 1, but the
    // loop's length test then skips it.
    const int64_t frames = std::max<int64_t> (1, (n - kFrame) / kHop + 1);
    const float seconds = (float) n / (float) sampleRate;
    const float omega = 6.2831855f * morphSpeed;
    // The share of the gain that the envelope controls: 0.65 * 0.5 = 0.325 lets the gain move
    // between 0.675 and 1, so within the parameter ranges the filter only attenuates.
    const float depth = morphDepth * blend;
    MmapVector out ((int) n), weight ((int) n);
    if (out.data == nullptr || weight.data == nullptr)
        return ModuleResult::empty (sampleRate);

    for (int64_t i = 0; i < frames && i * kHop + kFrame <= n; ++i)
    {
        if (cancelRequested (params)) // once a frame
            return ModuleResult::empty (sampleRate);
        // Runs from 0 at the first frame to 1 at the last; the max avoids 0 / 0 with a single
        // frame.
        const float t = (float) i / (float) std::max<int64_t> (1, frames - 1);
        const float tau = seconds * t;
        frame.analyse (input, n, i * kHop);

        // The sine is mapped onto 0 .. count - 1, so both sets start midway: 6 rows begin at q =
        // 2.5. At unit speed one cycle takes about 21 s here and 35 s for the modulator, and their
        // irrational ratio keeps the pair from repeating together.
        const Wander c (carrier, (std::sin (0.03f * omega * 1.618034f * tau) * 0.5f + 0.5f) * (float) (carrier.count - 1));
        const Wander m (modulator, (std::sin (tau * (omega * 0.02f * 1.4142135f)) * 0.5f + 0.5f) * (float) (modulator.count - 1));
        // Above unit speed the blend swings back and forth instead of rising once.
        const float beta = morphSpeed > 1.0f ? std::sin (3.1415927f * morphSpeed * t - 1.5707964f) * 0.5f + 0.5f : t;

        float* bins = frame.bins();
        for (int b = 0; b < kBins; ++b)
        {
            const float eC = (1.0f - c.u) * c.lo[b] + c.u * c.hi[b];
            const float eM = (1.0f - m.u) * m.lo[b] + m.u * m.hi[b];
            // Geometric blend, from the carrier at beta 0 to the modulator at beta 1: 1 and 0.01
            // at beta 0.5 give 0.1, not 0.505. The offset keeps log away from zero.
            const float env = std::exp ((1.0f - beta) * std::log (eC + 1e-10f) + beta * std::log (eM + 1e-10f));
            const float gain = env * morphDepth * blend + (1.0f - depth);
            // Real and imaginary parts take the same gain, so the input's phase is kept.
            bins[2 * b] *= gain;
            bins[2 * b + 1] *= gain;
        }
        frame.overlapAdd (out.data, weight.data, i * kHop, n);

        if (i % 50 == 0)
            report (progress, 0.25f + 0.65f * (float) i / (float) frames, "spectral_crosssynth");
    }

    spectral::divideOrKeepDry (out.data, weight.data, input, n);
    // The weights are finished with once the division is done.
    weight.reset();

    spectral::matchLevelMixAndCeil (out.data, input, n, wet);
    report (progress, 1.0f, "spectral_crosssynth");
    return out.release ((int) n, sampleRate);
}
} // namespace vantelo
