#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Spectral morph: captures six short-time spectra near the start and six near the end of
    the input, and resynthesises the input's length from those twelve alone, morphing
    magnitudes geometrically and phases as unit vectors from the first capture to the
    second along a curved time line while each capture wanders slowly through its frames.
    The resynthesis is brought to the input's peak and mixed with the dry input. */
class SpectralMorphModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "spectral_morph"; }
    const char* description() const override { return "Spectral morph - morphing entre deux captures spectrales"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
