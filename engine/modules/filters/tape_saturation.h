#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** A tape machine: two-band soft saturation at twice the sample rate (highs driven harder
    than bass), low warmth boost, speed-dependent treble loss, wow and flutter as a varying
    read speed, pink tape hiss, and a dry/wet mix. */
class TapeSaturationModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "tape_saturation"; }
    const char* description() const override { return "Tape Saturation - analog warmth and soft harmonics"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
