#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Spectral cross-synthesis: imposes on the running input the spectral envelopes of two
    other regions of the same input. Envelopes taken from a carrier and a modulator region
    are blended over the input's length, wandering slowly through each set, and every
    4096-point frame is filtered by the blend. The result is brought to the input's peak
    and mixed with the dry input. Keeps the input length. */
class SpectralCrosssynthModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "spectral_crosssynth"; }
    const char* description() const override { return "Cross-synthese spectrale - impose un spectre sur un autre"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
