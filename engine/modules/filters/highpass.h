#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** A resonant high-pass, fixed or swept by a slow LFO (see resonant_filter.h). */
class HighpassModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "highpass"; }
    const char* description() const override { return "Highpass filter with LFO - airy filter sweep"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
