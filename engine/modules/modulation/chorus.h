#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Thickens a channel by adding several copies of it, each read through its own slowly
    modulated delay (Catmull-Rom interpolated), and mixing them under the dry signal. */
class ChorusModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    const char* name() const override { return "chorus"; }
    const char* description() const override { return "Chorus - thickens sound with modulated copies"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
