#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Turns the whole channel, or one randomly placed stretch of it, backwards, so that
    decays become swells. */
class ReverseModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "reverse"; }
    const char* description() const override { return "Reverse - inverts audio for natural swells"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
