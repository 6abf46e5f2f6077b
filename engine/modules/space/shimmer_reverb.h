#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Shimmer reverb: the pre-delayed input through one plate plus two band-limited copies
    through two more, slightly different plates; the extra layers are delayed (one with a
    slow swell) and the three are summed and mixed with the dry input. Nothing is fed back. */
class ShimmerReverbModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "shimmer_reverb"; }
    const char* description() const override { return "Shimmer reverb - textures celestes avec octave dans le feedback"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
