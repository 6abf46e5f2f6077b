#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Sweeps a cascade of first-order all-pass filters with a slow sine and mixes the
    phase-shifted signal with the dry one, carving moving notches into the spectrum. */
class PhaserModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "phaser"; }
    const char* description() const override { return "Phaser - balayage de phase pour textures mouvantes"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
