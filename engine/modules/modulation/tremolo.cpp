/*
 * Multiplies a channel by a periodic gain worked out from each sample's own time, so no phase is
 * carried from one sample to the next. An empty call returns before the parameters are resolved;
 * otherwise they come first, and then a job supplies the cleaned input and the output buffer.
 * Every early exit, cancelling included, returns the empty result.
 */
#include "modules/modulation/tremolo.h"
#include "modules/modulation/modulation_dsp.h"

#include <cmath>

namespace vantelo
{
namespace
{
constexpr std::string_view kTremoloShapeNames[] = { "Sine", "Triangle", "Soft Sq." };

constexpr ParamSpec kTremoloParams[] = {
    ParamSpec::number ("rate", "Rate", 0.2f, 0.02f, 0.5f, "Hz", 0.01f).randomFrom (0.03f, 0.15f),
    ParamSpec::number ("depth", "Depth", 0.5f, 0.1f, 0.95f, "%", 0.01f).randomFrom (0.15f, 0.35f),
    ParamSpec::choice ("shape", "Shape", 0, kTremoloShapeNames),
};
} // namespace

std::span<const ParamSpec> TremoloModule::parameters() const
{
    return kTremoloParams;
}

ModuleResult TremoloModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    if (numSamples <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kTremoloParams, params, rng);
    // Resolution order is part of the sound.
    const float rate = param ("rate");
    const float depth = param ("depth");
    const int shape = roundedParam (param ("shape"));

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    if (! job.ready())
        return ModuleResult::empty (sampleRate);
    const float* x = job.in();
    float* out = job.out();

    // The gain swings around unity, from 1 - depth/2 to 1 + depth/2.
    const float sr = static_cast<float> (sampleRate);
    // Depth 0.5 gives a gain from 0.75 to 1.25, so the output can peak above the input.
    const float floorGain = 1.0f - 0.5f * depth;
    for (int i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        const float t = static_cast<float> (i) / sr;
        float u;
        // Each shape maps to 0..1, but they start at different points: sine and soft square at
        // 0.5, the triangle at 1, falling to 0 half a cycle later (2.5 s at 0.2 Hz). Any shape
        // value other than 0 or 1 selects the soft square.
        if (shape == 0)
            u = 0.5f * std::sin (t * rate * 6.2831855f) + 0.5f;
        else if (shape == 1)
            u = std::fabs (2.0f * std::fmod (t * rate, 1.0f) - 1.0f);
        else
            u = 0.5f * std::tanh (4.0f * std::sin (t * rate * 6.2831855f)) + 0.5f;
        out[i] = x[i] * (u * depth + floorGain);
    }

    // Only an absurd stored depth or rate can overflow the gain; such samples fall silent.
    zeroNonFinite (out, n);
    report (progress, 1.0f, "Tremolo: complete");
    return job.finish();
}
} // namespace vantelo
