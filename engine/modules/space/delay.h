#pragma once

#include "core/module_base.h"

#include <cstdint>

namespace vantelo
{
/** Echo delay rendered echo by echo: echo k is the input smoothed by a one-pole low-pass,
    scaled by the k-th power of the feedback (or by an LFO-nudged gain) and added k delay
    times later. The output runs on until the last echo has ended. */
class DelayModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "delay"; }
    const char* description() const override { return "Delay with LFO - echo with modulated feedback"; }
    std::span<const ParamSpec> parameters() const override;

    /** Echoes rendered at most: the count until the level falls below -40 dB, 1 to 20. */
    static int echoCount (float feedback) noexcept;
};
} // namespace vantelo
