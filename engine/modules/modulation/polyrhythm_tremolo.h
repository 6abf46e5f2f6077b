#pragma once

#include "core/module_base.h"

#include <array>
#include <vector>

namespace vantelo
{
/** One ratio set of the polyrhythm tremolo: the rate multipliers of its layers. */
struct PolyPreset
{
    const char* name;
    std::vector<float> ratios;
};

/** The twelve ratio sets, indexed by the stored preset_index. */
extern const std::array<PolyPreset, 12> POLY_PRESETS;

/** Multiplies a channel by several slow sine tremolos at once whose rates stand in simple
    or irrational ratios, so that the pulsation falls in and out of step over long
    stretches; an optional 0.7 Hz drift wobbles all rates together. */
class PolyrhythmTremoloModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "polyrhythm_tremolo"; }
    const char* description() const override { return "Polyrhythm tremolo - modulation polyrythmique"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
