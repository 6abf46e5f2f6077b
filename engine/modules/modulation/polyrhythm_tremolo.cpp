#include "modules/modulation/polyrhythm_tremolo.h"
#include "modules/modulation/modulation_dsp.h"

#include <cmath>

namespace vantelo
{
namespace
{
constexpr std::string_view kPolyrhythmTremoloPresetNames[] = { "Simple", "Waltz",   "African",  "Fibonacci",
                                                               "Prime",  "Complex", "Reich",    "Gamelan",
                                                               "Odd",    "Golden",  "Binaural", "Slow Drift" };

constexpr ParamSpec kPolyrhythmTremoloParams[] = {
    ParamSpec::choice ("preset_index", "Preset", 0, kPolyrhythmTremoloPresetNames).randomFrom (0, 11),
    ParamSpec::number ("base_rate", "Rate", 0.1f, 0.03f, 0.3f, "Hz", 0.01f).drawnFrom (0.03f, 0.2f).randomFrom (0.03f, 0.12f),
    ParamSpec::number ("depth", "Depth", 0.4f, 0.2f, 0.7f, "%", 0.01f).randomFrom (0.2f, 0.4f),
    ParamSpec::number ("drift", "Drift", 0.03f, 0, 0.1f, "%", 0.01f),
};
} // namespace

std::span<const ParamSpec> PolyrhythmTremoloModule::parameters() const
{
    return kPolyrhythmTremoloParams;
}

const std::array<PolyPreset, 12> POLY_PRESETS { {
    { "simple", { 1.0f, 2.0f } },
    { "waltz", { 3.0f, 4.0f } },
    { "african", { 3.0f, 4.0f, 5.0f } },
    { "fibonacci", { 3.0f, 5.0f, 8.0f } },
    { "prime", { 3.0f, 5.0f, 7.0f } },
    { "complex", { 3.0f, 4.0f, 5.0f, 7.0f } },
    { "reich", { 4.0f, 5.0f, 6.0f } },
    { "gamelan", { 2.0f, 3.0f, 7.0f } },
    { "odd", { 5.0f, 7.0f, 9.0f } },
    { "golden", { 1.0f, 1.618f, 2.618f } },
    { "binaural", { 1.0f, 1.02f, 1.04f } },
    { "slow_drift", { 1.0f, 1.1f, 1.23f } },
} };

ModuleResult PolyrhythmTremoloModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                               const ModuleProgressFn& progress)
{
    const ParamReader param (kPolyrhythmTremoloParams, params, rng);
    // Resolved even for an empty input; the order is part of the sound.
    const float presetIndex = param ("preset_index");
    const float baseRate = param ("base_rate");
    const float depth = param ("depth");
    const float drift = param ("drift");
    report (progress, 0.0f, "polyrhythm_tremolo");

    // A Euclidean remainder, so that a negative stored index still names a row.
    const auto& ratios = POLY_PRESETS[static_cast<size_t> (wrapIndex (truncatedParam (presetIndex), 12))].ratios;

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    if (! job.ready())
    {
        report (progress, 1.0f, "polyrhythm_tremolo");
        return ModuleResult::empty (sampleRate);
    }
    const float* x = job.in();
    float* out = job.out();

    const float sr = static_cast<float> (sampleRate);
    const float rest = 1.0f - depth;
    for (int i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        const float t = static_cast<float> (i) / sr;
        // The wobble scales the rates and the phase is rate times elapsed time, so its
        // effect on the phase grows with t.
        const float wobble = drift > 0.0f ? std::sin (4.3982296f * t) * drift + 1.0f : 1.0f;
        float gain = 1.0f;
        for (size_t j = 0; j < ratios.size(); ++j)
        {
            const float phase = baseRate * ratios[j] * wobble * 6.2831855f * t + static_cast<float> (j) * 2.3f;
            gain *= (0.5f * std::sin (phase) + 0.5f) * depth + rest;
        }
        out[i] = gain * x[i];
    }

    // Only an absurd stored depth or rate can overflow the gain; such samples fall silent.
    zeroNonFinite (out, n);
    report (progress, 1.0f, "polyrhythm_tremolo");
    return job.finish();
}
} // namespace vantelo
