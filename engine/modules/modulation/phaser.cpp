#include "modules/modulation/phaser.h"
#include "modules/modulation/modulation_dsp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kPhaserParams[] = {
    ParamSpec::number ("rate", "Rate", 0.15f, 0.01f, 0.3f, "Hz", 0.01f).randomFrom (0.02f, 0.15f),
    ParamSpec::number ("depth", "Depth", 0.5f, 0.2f, 0.9f, "%", 0.01f),
    ParamSpec::number ("stages", "Stages", 4, 2, 8, "", 1),
    ParamSpec::number ("feedback", "Feedback", 0.3f, 0, 0.7f, "%", 0.01f).randomFrom (0.1f, 0.5f),
    ParamSpec::number ("wet", "Wet", 0.4f, 0.15f, 0.7f, "%", 0.01f),
    ParamSpec::number ("center_freq", "Center Freq", 1000, 200, 2500, "Hz", 10),
};
} // namespace

std::span<const ParamSpec> PhaserModule::parameters() const
{
    return kPhaserParams;
}

namespace
{
constexpr int kMaxStages = 64;

// The all-pass chain has unit gain, so the feedback loop is stable only while its gain
// stays below one; a stored value beyond that would blow the output up to infinity.
constexpr float kMaxFeedback = 0.99f;
} // namespace

ModuleResult PhaserModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                    const ModuleProgressFn& progress)
{
    const ParamReader param (kPhaserParams, params, rng);
    // Resolved even for an empty input; the order is part of the sound.
    const float rate = param ("rate");
    const float depth = param ("depth");
    const float stagesValue = param ("stages");
    const float feedbackValue = param ("feedback");
    const float wet = param ("wet");
    const float centerFreq = param ("center_freq");
    // A stored stage count below zero means no stages.
    const int numStages = std::clamp (truncatedParam (stagesValue), 0, kMaxStages);
    const float feedback = std::min (feedbackValue, kMaxFeedback);

    report (progress, 0.0f, "phaser");
    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    if (! job.ready())
    {
        report (progress, 1.0f, "phaser");
        return ModuleResult::empty (sampleRate);
    }
    const float* x = job.in();
    float* out = job.out();

    const std::vector<float> lfo = generateLFO (n, sampleRate, rate, LFOShape::Sine, 0.0f, 0, params.cancel);
    const float sr = static_cast<float> (sampleRate);
    const float top = sr / 4.0f;
    float low = centerFreq / 3.0f;
    if (! (low > 100.0f))
        low = 100.0f;
    const float high = std::min (3.0f * centerFreq, top);
    const float span = high - low; // may be negative at very low rates; the clamp below holds

    std::vector<float> state (static_cast<size_t> (numStages), 0.0f);

    // A 1 ms one-pole on the coefficient keeps the fast sweeps free of zipper noise.
    const float smoothing = std::exp (-1.0f / (sr * 0.001f));
    float coefficient = 0.0f;
    float previousOut = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        float f = span * lfo[(size_t) i] * depth + low;
        f = std::min (std::max (f, 100.0f), top);
        const float t = std::tan (3.1415927f * f / sr);
        const float a = (1.0f - t) / (1.0f + t);
        coefficient = i == 0 ? a : (1.0f - smoothing) * a + smoothing * coefficient;

        float s = x[i];
        if (i > 0 && feedback > 0.0f)
            s += feedback * previousOut;
        for (auto& z : state)
        {
            const float y = z - coefficient * s;
            z = coefficient * y + s;
            s = y;
        }
        out[i] = s;
        previousOut = s;
        if (i % 10000 == 0)
            report (progress, static_cast<float> (i) / static_cast<float> (n), "phaser");
    }

    for (int i = 0; i < n; ++i)
        out[i] = (1.0f - wet) * x[i] + wet * out[i];

    // Only a peak above full scale is brought back, and then to 0.95. Samples that an
    // absurd stored value made overflow fall silent first.
    if (const float peak = zeroNonFiniteAndPeak (out, n); peak > 1.0f)
        for (int i = 0; i < n; ++i)
            out[i] = out[i] / peak * 0.95f;

    report (progress, 1.0f, "phaser");
    return job.finish();
}
} // namespace vantelo
