#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Plate reverb: two differently tuned plates folded into one mono wet signal, mixed
    with the dry input at a fixed or LFO-driven ratio. The tail is cut at the input's end. */
class ReverbModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "reverb"; }
    const char* description() const override { return "Plate reverb - lush Dattorro spatial space"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
