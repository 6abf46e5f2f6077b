#include "modules/modulation/ring_mod.h"
#include "dsp/biquad_chain.h"
#include "modules/modulation/modulation_dsp.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kRingModParams[] = {
    ParamSpec::number ("frequency", "Frequency", 200, 20, 500, "Hz", 1).randomFrom (30, 150),
    ParamSpec::number ("depth", "Depth", 0.35f, 0.2f, 0.6f, "%", 0.01f).drawnFrom (0.2f, 0.5f).randomFrom (0.2f, 0.4f),
    ParamSpec::number ("wet", "Wet", 0.35f, 0.2f, 0.5f, "%", 0.01f).randomFrom (0.2f, 0.35f),
    ParamSpec::choice ("waveform", "Waveform", 0, kLfoShapeNames).drawnFrom (0, 1),
    ParamSpec::number ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
    ParamSpec::number ("lfo_rate", "LFO Rate", 0.2f, 0.05f, 0.5f, "Hz", 0.01f),
    ParamSpec::number ("lfo_depth", "LFO Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f),
};
} // namespace

std::span<const ParamSpec> RingModModule::parameters() const
{
    return kRingModParams;
}

namespace
{
/** Runs a channel at twice its rate: zero-stuffing with a gain of 2 and one low-pass at
    0.45 of the base rate before, the same low-pass again and decimation after. */
struct Oversampler2x
{
    explicit Oversampler2x (int baseRate) : sampleRate (baseRate) {}

    void prepare()
    {
        const auto lowPass = iir::lowPass (2.0 * sampleRate, static_cast<float> (0.45 * sampleRate));
        upFilter = makeBiquadChain (lowPass);
        downFilter = makeBiquadChain (lowPass);
        prepared = true;
    }

    /** Throws std::bad_alloc when the doubled buffer cannot be made. */
    float* upsample (const float* in, int n, CancelFlag cancel)
    {
        oversampledSize = 2 * static_cast<int64_t> (n);
        buffer.assign (static_cast<size_t> (oversampledSize), 0.0f);
        for (int i = 0; i < n; ++i)
            buffer[2 * static_cast<size_t> (i)] = 2.0f * in[i];
        if (! prepared)
            prepare();
        upFilter.reset();
        upFilter.process (buffer.data(), oversampledSize, cancel);
        return buffer.data();
    }

    void downsample (float* out, int n, CancelFlag cancel)
    {
        if (! prepared)
            prepare();
        downFilter.reset();
        downFilter.process (buffer.data(), oversampledSize, cancel);
        for (int i = 0; i < n; ++i)
            out[i] = buffer[2 * static_cast<size_t> (i)];
    }

    std::vector<float> buffer;
    int64_t oversampledSize = 0;
    int sampleRate;
    bool prepared = false;
    BiquadChain upFilter, downFilter;
};

/** The carrier phase in cycles, kept in double and reduced to 0..1. A float phase past a
    few million samples has an ulp larger than the per-sample step, and the carrier would
    turn into a staircase at the wrong frequency. */
inline float unitCarrier (double cycles, bool triangle) noexcept
{
    const double u = cycles - std::floor (cycles);
    if (triangle)
        return 2.0f * std::fabs (2.0f * static_cast<float> (u) - 1.0f) - 1.0f; // +1 at each cycle start
    return std::sin (static_cast<float> (u * (2.0 * M_PI)));
}
} // namespace

ModuleResult RingModModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    if (numSamples <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kRingModParams, params, rng);
    // Resolution order is part of the sound.
    const float frequency = param ("frequency");
    const float depth = param ("depth");
    const float wet = param ("wet");
    const bool triangle = roundedParam (param ("waveform")) != 0;
    const bool lfoEnabled = roundedParam (param ("lfo_enabled")) != 0;
    const float lfoRate = param ("lfo_rate");
    const float lfoDepth = param ("lfo_depth");

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    if (! job.ready())
        return ModuleResult::empty (sampleRate);
    const float* x = job.in();
    float* out = job.out();

    try
    {
        Oversampler2x oversampler (sampleRate);
        float* up = oversampler.upsample (x, n, params.cancel);
        const int64_t count = oversampler.oversampledSize;
        const double rate2x = 2.0 * sampleRate;
        const float rateF = static_cast<float> (rate2x);
        const float restGain = 1.0f - depth;

        if (lfoEnabled && lfoRate > 0.01f && lfoDepth > 0.01f)
        {
            // The phase advances before use, so sample 0 already carries one step.
            double cycles = 0.0;
            for (int64_t k = 0; k < count; ++k)
            {
                if (cancelRequestedAt (k, params))
                    return ModuleResult::empty (sampleRate);
                const float vibrato = std::sin (static_cast<float> (k) / rateF * lfoRate * 6.2831855f);
                const float f = (vibrato * lfoDepth + 1.0f) * frequency;
                cycles += static_cast<double> (f) / rate2x;
                cycles -= std::floor (cycles);
                up[k] *= unitCarrier (cycles, triangle) * depth + restGain;
            }
        }
        else
        {
            // Computed afresh from k every sample, so no error accumulates.
            const double cyclesPerSample = static_cast<double> (frequency) / rate2x;
            for (int64_t k = 0; k < count; ++k)
            {
                if (cancelRequestedAt (k, params))
                    return ModuleResult::empty (sampleRate);
                up[k] *= unitCarrier (static_cast<double> (k) * cyclesPerSample, triangle) * depth + restGain;
            }
        }

        oversampler.downsample (out, n, params.cancel);
    }
    catch (const std::bad_alloc&)
    {
        return ModuleResult::empty (sampleRate);
    }
    catch (const std::length_error&)
    {
        return ModuleResult::empty (sampleRate);
    }

    if (cancelRequested (params)) // the filters stop part-way when cancelled
        return ModuleResult::empty (sampleRate);
    for (int i = 0; i < n; ++i)
        out[i] = wet * out[i] + (1.0f - wet) * x[i];
    peakGuard (out, n, 0.95f, 0.95f, NonFinite::silence);

    report (progress, 1.0f, "Ring Mod: complete");
    return job.finish();
}
} // namespace vantelo
