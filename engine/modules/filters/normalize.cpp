/*
 * Applies one constant gain to the whole channel, so relative dynamics stay as they were. The gain
 * depends on the overall peak, which is why the copy is scanned completely before any sample is
 * scaled.
 */
#include "modules/filters/normalize.h"

#include "dsp/dsp_guards.h"

#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kNormalizeParams[] = {
    ParamSpec::number ("target_db", "Target Level", -3, -6, -1, "dB", 0.5f),
};
} // namespace

std::span<const ParamSpec> NormalizeModule::parameters() const
{
    return kNormalizeParams;
}

ModuleResult NormalizeModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                       const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kNormalizeParams, params, rng);
    const float targetDb = param ("target_db");
    // Decibels to linear amplitude: -3 dB becomes about 0.708.
    const float target = std::pow (10.0f, targetDb / 20.0f);

    MmapVector out = finiteCopy (input, numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    const float peak = peakOf (out.data, numSamples);
    // Silence skips the division by zero and is returned unscaled. With a target of 0.708, a peak
    // of 0.5 gets a gain of 1.416, while a peak of 0.1 would need 7.08, is held to 3 and ends at
    // 0.3.
    if (peak > 0.0f)
    {
        // Never more than +9.5 dB: a near-silent channel must not be pulled up to the target.
        const float gain = std::min (target / peak, 3.0f);
        // std::min hands back a NaN first argument, so the cap alone does not stop one; the copy
        // then stays unscaled.
        if (! std::isnan (gain))
            for (int i = 0; i < numSamples; ++i)
                out[(size_t) i] *= gain;
    }

    report (progress, 1.0f, "Normalize: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
