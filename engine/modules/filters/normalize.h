#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Scales the channel so that its peak sits at a target level, amplifying by at most 3. */
class NormalizeModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "normalize"; }
    const char* description() const override { return "Normalize - adjusts audio to target level"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
