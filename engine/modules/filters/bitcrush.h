#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Lo-fi texture: bit-depth reduction with optional triangular dither, sample-and-hold
    between band-limiting low-passes, a darkening analog-style low-pass, mixed with the dry signal. */
class BitcrushModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "bitcrush"; }
    const char* description() const override { return "Bitcrush - subtle lo-fi texture with analog filter"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
