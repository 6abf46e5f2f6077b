#pragma once

#include "core/module_base.h"

#include <array>

namespace vantelo
{
/** Haas-range decorrelation of one channel: four all-passes whose lengths follow a short
    base delay, blended into the dry signal, with an optional slow level movement. The two
    channels of a stereo input become wider through their different parameter values. */
class StereoWidthModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "stereo_width"; }
    const char* description() const override { return "Stereo Width - Haas effect spatial enhancement"; }
    std::span<const ParamSpec> parameters() const override;

    /** The four all-pass lengths for a base delay of d samples. */
    static std::array<int, 4> allpassLengths (int d) noexcept;
};
} // namespace vantelo
