#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Makes a long sound change character over its duration: a low-pass whose cutoff sweeps
    around 6 kHz with a period of minutes, and a slow swell of the level. */
class TemporalEvolutionModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "temporal_evolution"; }
    const char* description() const override { return "Temporal evolution - fait evoluer le caractere du son sur sa duree"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
