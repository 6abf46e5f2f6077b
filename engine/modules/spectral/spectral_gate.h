#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Spectral gate: a frequency-domain noise gate. Each bin of 2048-point frames passes or
    is muted as its magnitude lies above or below a threshold with a soft knee; the gains
    are smoothed across frequency, follow attack and release times, can be inverted, and
    the result is mixed with the dry input. Keeps the input length. */
class SpectralGateModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "spectral_gate"; }
    const char* description() const override { return "Gate spectral - filtre par seuil les composantes frequentielles"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
