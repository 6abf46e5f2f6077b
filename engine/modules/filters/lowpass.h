#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** A resonant low-pass, fixed or swept by a slow LFO (see resonant_filter.h). */
class LowpassModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "lowpass"; }
    const char* description() const override { return "Lowpass filter with LFO - organic filter sweep"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
