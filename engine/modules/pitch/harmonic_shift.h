#pragma once

#include "core/module_base.h"

#include <array>
#include <vector>

namespace vantelo
{
/** One scale: its degrees in semitones above the root, ascending from 0. */
struct ScaleInfo
{
    const char* name;
    std::vector<int> intervals;
};

/** The scale table; the row index is the scale index. */
extern const std::array<ScaleInfo, 14> SCALES;

/** Whole semitones of the shift: scale degree, wrapped into further octaves, plus whole
    octaves. A negative degree index counts down from the octave below. */
int64_t harmonicShiftSemitones (int64_t scaleIndex, int64_t octaveShift, int64_t intervalIndex) noexcept;

/**
    Pitch shift quantised to a musical scale: a scale degree and an octave offset give a
    whole number of semitones, and the input goes through a two-stage cubic resampling
    round trip by that ratio, block by block, keeping its length and timing.
*/
class HarmonicShiftModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "harmonic_shift"; }
    const char* description() const override { return "Harmonic shift - pitch shift quantisé à une gamme musicale"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
