#pragma once

#include "core/module_base.h"

namespace vantelo
{
/**
    Pitch shift by whole semitones as a resampling round trip: the input is resampled to
    n / ratio samples with a cubic interpolator, low-passed forward and backward (zero
    phase), and resampled back to its own length, so it keeps its timing.
*/
class PitchModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "pitch"; }
    const char* description() const override { return "Pitch shift - change la hauteur sans modifier la durée"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
