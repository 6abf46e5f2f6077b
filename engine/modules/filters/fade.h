#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Shapes the start and the end of the channel with power-law fades that never overlap. */
class FadeModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "fade"; }
    const char* description() const override { return "Fade - smooth fade in/out transitions"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
