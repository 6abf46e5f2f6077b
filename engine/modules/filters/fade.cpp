#include "modules/filters/fade.h"

#include "dsp/dsp_guards.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kFadeParams[] = {
    ParamSpec::number ("fade_in", "Fade In", 1, 0, 3, "s", 0.1f),
    ParamSpec::number ("fade_out", "Fade Out", 3, 0, 5, "s", 0.1f),
    ParamSpec::number ("curve", "Curve", 1, 0.5f, 2, "", 0.1f),
};
} // namespace

std::span<const ParamSpec> FadeModule::parameters() const
{
    return kFadeParams;
}

namespace
{
/** Fade length in samples: seconds at the rate, truncated, never longer than half the
    channel so that the two fades cannot overlap. */
int fadeLength (float seconds, int sampleRate, int half) noexcept
{
    return std::min (half, saturateToInt (static_cast<float> (sampleRate) * seconds));
}
} // namespace

ModuleResult FadeModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                  const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kFadeParams, params, rng);
    // Resolution order matters: each unset parameter takes two draws.
    const float fadeIn = param ("fade_in");
    const float fadeOut = param ("fade_out");
    // A negative exponent would turn the silent ends into infinite gains.
    const float curve = boundedParam (param ("curve"), 0.0f, 1.0e6f);

    MmapVector out = finiteCopy (input, numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    const int half = numSamples / 2;

    if (fadeIn > 0.0f)
        if (const int len = fadeLength (fadeIn, sampleRate, half); len > 0)
            for (int i = 0; i < len; ++i)
                out[(size_t) i] *= std::pow (static_cast<float> (i) / static_cast<float> (len), curve);

    if (fadeOut > 0.0f)
        if (const int len = fadeLength (fadeOut, sampleRate, half); len > 0)
            for (int k = 0; k < len; ++k)
                out[(size_t) (numSamples - len + k)] *= std::pow (static_cast<float> (len - 1 - k) / static_cast<float> (len),
                                                                  curve);

    report (progress, 1.0f, "Fade: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
