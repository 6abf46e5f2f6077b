#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Splits a channel with a fourth-order Linkwitz-Riley crossover and modulates the two
    bands with one slow waveform, the high band shifted in phase, so that the tremolo
    wanders between bass and treble instead of pumping the whole signal. */
class HarmonicTremoloModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "harmonic_tremolo"; }
    const char* description() const override { return "Harmonic tremolo - modulation differenciee basses/aigus"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
