#pragma once

#include "core/module_base.h"

namespace vantelo
{
/**
    Digital accidents at random places, in three passes: stutters (a short segment repeated
    over the audio after it), micro-silences (brief soft-edged dropouts) and reversals (a
    segment played backwards, crossfaded in and out). Event counts follow a rate per second
    of signal; the result keeps the input's length and is mixed with the dry input.
*/
class GlitchModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "glitch"; }
    const char* description() const override { return "Glitch - stutters, micro-silences, inversions aleatoires"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
