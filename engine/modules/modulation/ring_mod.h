#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Multiplies a channel by a sine or triangle carrier, optionally with a slow vibrato, at
    twice the sample rate so that the sum and difference tones do not fold back. */
class RingModModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "ring_mod"; }
    const char* description() const override { return "Ring modulator - inharmonic metallic textures"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
