#pragma once

#include "core/module_base.h"

#include <cstdint>

namespace vantelo
{
/** Spectral freeze: captures a handful of magnitude spectra from a region of the input
    and resynthesises from them a drone "freeze_duration" seconds long (at most 600 s),
    wandering slowly through the captured frames with per-band drift, gradient-noise
    modulation, breathing and evolving phases. A source module: its output length is its
    own, not the input's. Phases and noise come from a generator seeded by "phase_seed",
    so one seed gives one drone whatever the run's generator did before. */
class SpectralFreezeModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "spectral_freeze"; }
    const char* description() const override { return "Spectral freeze - capture et drone infini"; }
    std::span<const ParamSpec> parameters() const override;
};

/** Lifts a drone normalised to a peak of 0.85 whose RMS lies between 0.001 and 0.05
    towards an RMS of 0.05, never taking the peak above 0.92, and logs the lift. */
void applyLoudnessFloor (float* samples, int64_t n) noexcept;

/** One-dimensional gradient noise in about -0.5 .. 0.5, hashed from the lattice point and seed. */
float perlinNoise1D (float x, uint32_t seed) noexcept;
} // namespace vantelo
