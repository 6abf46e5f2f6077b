#pragma once

#include "core/module_base.h"

#include <array>
#include <vector>

namespace vantelo
{
/** One resonance preset: frequency multiples of the base frequency, in partial order. */
struct ResPreset
{
    const char* name;
    std::vector<float> ratios;
};

/** The preset table; the row index is the preset index. */
extern const std::array<ResPreset, 12> RES_PRESETS;

/** Root frequencies in Hz of the notes C to B. */
extern const std::array<float, 12> ROOT_FREQS;

/**
    Sympathetic resonance: a bank of band-pass filters tuned to a root note and the ratios
    of a preset, driven by the input, normalised and mixed under the dry signal. Higher
    partials are weighted down by their position, less so at higher brightness.
*/
class ResonatorModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "resonator"; }
    const char* description() const override { return "Resonator - resonance sympathique a des frequences harmoniques"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
