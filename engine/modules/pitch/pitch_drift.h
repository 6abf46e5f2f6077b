#pragma once

#include "core/module_base.h"

namespace vantelo
{
/**
    Slow, wandering pitch as of an analogue instrument: one to four low-frequency curves
    make a speed curve of at most drift_amount cents either way, and the input is re-read
    along the resulting time warp with linear interpolation. Both ends stay aligned, so the
    length is kept.
*/
class PitchDriftModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "pitch_drift"; }
    const char* description() const override { return "Pitch Drift - dérive lente et organique comme un synthé analogique"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
