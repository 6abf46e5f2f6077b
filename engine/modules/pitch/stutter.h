#pragma once

#include "core/module_base.h"

namespace vantelo
{
/**
    Micro-repetitions: the signal is cut into short slices and, at random, a slice is played
    several times in a row, each play faded at both ends and crossfaded into the one before,
    possibly reversed and quieter than the last. The output is longer than the input by
    every repeat. Mode 0 keeps the nominal slice length, mode 1 scales each slice by 0.5 to
    1.5, any other mode by 0.5, 1 or 2; mode 2 plays every stuttered slice "repeats" times,
    the others draw the count.
*/
class StutterModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "stutter"; }
    const char* description() const override { return "Stutter - micro-repetitions et begaiements texturaux"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
