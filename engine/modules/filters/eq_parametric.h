#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** A fixed four-band equaliser: low shelf, two peaking bands and high shelf in series. */
class EqParametricModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "eq_parametric"; }
    const char* description() const override { return "4-band parametric EQ - sculpt timbre with precision"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
