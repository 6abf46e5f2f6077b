#include "modules/space/stereo_width.h"

#include "dsp/delay_lines.h"
#include "dsp/dsp_guards.h"

#include <algorithm>

namespace vantelo
{
namespace
{
constexpr ParamSpec kStereoWidthParams[] = {
    ParamSpec::number ("haas_delay_ms", "Haas Delay", 15, 3, 40, "ms", 1).randomFrom (8, 30),
    ParamSpec::number ("haas_amount", "Amount", 0.3f, 0, 0.6f, "%", 0.01f).randomFrom (0.15f, 0.5f),
    ParamSpec::number ("movement", "Movement", 0.2f, 0, 0.5f, "%", 0.01f),
    ParamSpec::number ("movement_rate", "Move Rate", 0.1f, 0.02f, 0.4f, "Hz", 0.01f),
};
} // namespace

std::span<const ParamSpec> StereoWidthModule::parameters() const
{
    return kStereoWidthParams;
}

std::array<int, 4> StereoWidthModule::allpassLengths (int d) noexcept
{
    // Products in 64 bits: d can be as long as the input.
    const auto dd = static_cast<int64_t> (d);
    const auto part = [] (int64_t product, int64_t minimum, int64_t divisor) {
        return product >= minimum ? clampToInt (product / divisor) : 1;
    };
    return { part (3 * dd, 14, 7), part (5 * dd, 14, 7), part (11 * dd, 26, 13), d >= 1 ? d : 1 };
}

ModuleResult StereoWidthModule::process (const float* in, int n, int sampleRate, ModuleParams& params, Rng& rng,
                                         const ModuleProgressFn& progress)
{
    if (n <= 0 || in == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kStereoWidthParams, params, rng);
    // The order of these lookups is the order of the generator's draws.
    const float haasDelayMs = param ("haas_delay_ms");
    const float haasAmount = param ("haas_amount");
    const float movement = param ("movement");
    const float movementRate = param ("movement_rate");

    if (sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    const int d = clampToInt (std::min<int64_t> (saturateToInt64 (static_cast<float> (sampleRate) * haasDelayMs / 1000.0f), n - 1));

    report (progress, 0.1f, "Stereo Width: M/S processing");

    MmapVector out (n);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // The decorrelated copy is built in the output mapping, then blended there in place.
    const auto lengths = allpassLengths (d);
    static constexpr float coefficients[4] = { 0.6f, 0.6f, 0.55f, 0.55f };
    std::array<Allpass, 4> stages;
    for (size_t s = 0; s < stages.size(); ++s)
        stages[s].reset (lengths[s], coefficients[s]);
    // Stage by stage over short chunks: the same steps per sample as sample by sample
    // through all four, since no stage feeds back into an earlier one.
    constexpr int chunk = 256;
    for (int start = 0; start < n; start += chunk)
    {
        if (cancelRequestedAt (start, params)) // chunk divides the interval
            return ModuleResult::empty (sampleRate);
        const int count = std::min (chunk, n - start);
        float* x = out.data + start;
        for (int j = 0; j < count; ++j)
            x[j] = finiteSample (in[start + j]);
        for (auto& stage : stages)
            stage.process (x, count);
    }

    report (progress, 0.5f, "Stereo Width: mixing");

    const float a = haasAmount * 0.5f;
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = out[(size_t) i] * a + finiteSample (in[i]) * (1.0f - a);

    if (movement > 0.05f)
    {
        const std::vector<float> lfo = generateLFO (n, sampleRate, movementRate, LFOShape::Sine, 0.0f, 0, params.cancel);
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = ((lfo[(size_t) i] - 0.5f) * movement * 0.3f + 1.0f) * out[(size_t) i];
    }

    peakGuard (out.data, n, 0.98f, 0.95f, NonFinite::silence);
    report (progress, 1.0f, "Stereo Width: complete");
    return out.release (n, sampleRate);
}
} // namespace vantelo
