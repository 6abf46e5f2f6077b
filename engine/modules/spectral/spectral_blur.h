#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Spectral blur: smears the magnitude spectrum of 2048-point frames across frequency
    and across time while keeping the analysed phases, then brings the resynthesis to
    the input's peak and mixes it with the dry input. Keeps the input length. */
class SpectralBlurModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "spectral_blur"; }
    const char* description() const override { return "Spectral blur - flou spectral pour textures etherees"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
