#pragma once

#include "core/module_base.h"

#include <array>

namespace vantelo
{
/** One vowel: centre frequency and bandwidth in Hz of its first three formants. */
struct VowelInfo
{
    const char* name;
    float f1, bw1, f2, bw2, f3, bw3;
};

/** The vowel table; the row index is the vowel index. */
extern const std::array<VowelInfo, 8> VOWELS;

/** Weights of formants 1, 2 and 3. */
extern const std::array<float, 3> formantGains;

/**
    Vocal colour: three band-pass filters on the first three formants of one vowel,
    optionally shifted, weighted, summed and mixed under the dry signal.
*/
class FormantModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "formant"; }
    const char* description() const override { return "Formant filter - couleur vocale (voyelles A-E-I-O-U)"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
