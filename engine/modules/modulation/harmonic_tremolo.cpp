/*
 * Splits a channel into a low and a high band, swings the gain of each with one LFO shape at a
 * shared rate, the high band running at a phase offset, and sums the two. The parameters are
 * resolved first, then one pass fills both band buffers through the crossover filters, and a
 * second pass computes the gains and writes the mix. Every sample must be filtered before the
 * second pass starts, since that pass reads only the buffers. A cancel in either loop drops the
 * work and returns an empty result.
 */
#include "modules/modulation/harmonic_tremolo.h"
#include "dsp/biquad_chain.h"
#include "modules/modulation/modulation_dsp.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
// The id strings are the keys process looks up, so the two must change together.
constexpr ParamSpec kHarmonicTremoloParams[] = {
    ParamSpec::number ("rate", "Rate", 0.2f, 0.05f, 0.4f, "Hz", 0.01f).randomFrom (0.05f, 0.15f),
    ParamSpec::number ("depth", "Depth", 0.5f, 0.3f, 0.8f, "%", 0.01f).randomFrom (0.2f, 0.4f),
    ParamSpec::number ("crossover_freq", "Crossover", 1000, 500, 2000, "Hz", 10),
    ParamSpec::number ("phase_offset", "Phase Offset", 120, 90, 180, "°", 1),
    ParamSpec::choice ("waveform", "Waveform", 0, kLfoShapeNames),
    ParamSpec::number ("low_depth", "Low Depth", 1, 0.8f, 1.2f, "", 0.01f),
    ParamSpec::number ("high_depth", "High Depth", 1, 0.8f, 1.2f, "", 0.01f),
};
} // namespace

std::span<const ParamSpec> HarmonicTremoloModule::parameters() const
{
    return kHarmonicTremoloParams;
}

namespace
{
// A stored crossover at or below zero has no valid filter design (the low-pass
// coefficients turn into NaN at 0 Hz); the split is held at the bottom of hearing instead.
constexpr float kLowestCrossover = 20.0f;

// process picks the shape by comparing the stored index, not by a cast, so the order here carries
// no meaning.
enum class Waveform
{
    Sine,
    Triangle,
    SoftSquare
};
} // namespace

ModuleResult HarmonicTremoloModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                             const ModuleProgressFn& progress)
{
    const ParamReader param (kHarmonicTremoloParams, params, rng);
    // Resolved even for an empty input; the order is part of the sound.
    const float rate = param ("rate");
    const float depth = param ("depth");
    const float crossoverFreq = param ("crossover_freq");
    const float phaseOffset = param ("phase_offset");
    const int waveformIndex = truncatedParam (param ("waveform"));
    const float lowDepth = param ("low_depth");
    const float highDepth = param ("high_depth");
    report (progress, 0.0f, "harmonic_tremolo");

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    MmapVector lowBand (job.ready() ? n : 0), highBand (job.ready() ? n : 0);
    if (! job.ready() || lowBand.data == nullptr || highBand.data == nullptr)
    {
        // A run that cannot start still reports the 0.3 and 1.0 steps, so progress ends as it does
        // after a full run.
        report (progress, 0.3f, "harmonic_tremolo");
        report (progress, 1.0f, "harmonic_tremolo");
        return ModuleResult::empty (sampleRate);
    }

    const float* x = job.in();
    float* out = job.out();
    const float sr = static_cast<float> (sampleRate);
    // Any index other than 0 or 1, negative ones included, selects the soft square.
    const Waveform waveform = waveformIndex == 0 ? Waveform::Sine
                                                 : (waveformIndex == 1 ? Waveform::Triangle : Waveform::SoftSquare);

    // Crossover capped at 95 % of Nyquist.
    const float nyquist = 0.5f * sr;
    // At 8000 Hz, Nyquist is 4000 and the cap 3800, so a 1000 Hz crossover passes unchanged.
    float fc = nyquist * std::min (crossoverFreq / nyquist, 0.95f);
    // Written as a negated test so that a NaN crossover, which fails every comparison, is replaced
    // too.
    if (! (fc >= kLowestCrossover))
        fc = std::min (kLowestCrossover, 0.95f * nyquist);

    // Fourth-order Linkwitz-Riley split: two Butterworth sections in series per band.
    {
        auto lowPass = makeBiquadChain (iir::lowPass (static_cast<double> (sampleRate), fc), 2);
        auto highPass = makeBiquadChain (iir::highPass (static_cast<double> (sampleRate), fc), 2);
        for (int i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            lowBand.data[i] = lowPass.processSample (x[i]);
            highBand.data[i] = highPass.processSample (x[i]);
        }
    }
    report (progress, 0.3f, "harmonic_tremolo");

    const float phi = phaseOffset * 3.1415927f / 180.0f;
    // With depth 0.5 and a band depth of 1, that band's gain moves between 0.5 and 1. At the top
    // of the ranges, 0.8 times 1.2 gives 0.96, which keeps the gain above zero.
    const float lowD = depth * lowDepth;
    const float highD = depth * highDepth;
    const float omega = rate * 6.2831855f;
    // The same offset as phi, counted in cycles because the triangle wraps at 1: 120 degrees is
    // 0.333 here and 2.094 radians there.
    const float phaseCycles = phaseOffset / 360.0f;
    for (int i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        const float t = static_cast<float> (i) / sr;
        float uLow, uHigh;
        switch (waveform)
        {
            case Waveform::Sine:
            {
                const float a = omega * t;
                uLow = 0.5f * std::sin (a) + 0.5f;
                uHigh = 0.5f * std::sin (a + phi) + 0.5f;
                break;
            }
            case Waveform::Triangle:
                // Starts at 1, reaches 0 half a cycle later and climbs back, whereas the sine
                // starts at 0.5.
                uLow = std::fabs (2.0f * std::fmod (rate * t, 1.0f) - 1.0f);
                uHigh = std::fabs (2.0f * std::fmod (phaseCycles + rate * t, 1.0f) - 1.0f);
                break;
            case Waveform::SoftSquare:
            default:
            {
                const float a = omega * t;
                // tanh (3) is about 0.995, so the curve flattens near 0.0025 and 0.9975 while its
                // edges stay smooth.
                uLow = 0.5f * std::tanh (3.0f * std::sin (a)) + 0.5f;
                uHigh = 0.5f * std::tanh (3.0f * std::sin (a + phi)) + 0.5f;
                break;
            }
        }
        // Each band's gain swings between 1 - d and 1.
        out[i] = (1.0f - (1.0f - uHigh) * highD) * highBand.data[i] + (1.0f - (1.0f - uLow) * lowD) * lowBand.data[i];
    }

    peakGuard (out, n, 0.95f, 0.95f, NonFinite::silence);
    report (progress, 1.0f, "harmonic_tremolo");
    return job.finish();
}
} // namespace vantelo
