#pragma once
// The one design behind the low-pass and high-pass modules: a resonant biquad cascade,
// either fixed or swept by a slow LFO whose curve is redesigned into the cascade every
// 50 ms of audio.

#include "core/module_base.h"

namespace vantelo
{
struct ResonantFilterDesign
{
    enum class Response
    {
        lowPass,
        highPass
    };

    Response response;
    // The module's declaration: the ranges its unset parameters are drawn from.
    std::span<const ParamSpec> parameters;
    bool readsOrder; // only the low-pass cascades sections by "order"
    float nyquistShare; // upper cutoff bound as a share of half the sample rate
    float lowestCutoff; // lower cutoff bound, Hz
    const char* filteringText;
    const char* completeText;
};

ModuleResult processResonantFilter (const ResonantFilterDesign& design, const float* input, int numSamples, int sampleRate,
                                    ModuleParams& params, Rng& rng, const ModuleProgressFn& progress);
} // namespace vantelo
