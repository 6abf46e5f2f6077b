#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Makes a channel pulse with a slow periodic gain that swings around unity: sine,
    triangle or soft square. */
class TremoloModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "tremolo"; }
    const char* description() const override { return "Tremolo - amplitude modulation for pulsation effect"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
