#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Time stretch by a classic phase vocoder: 2048-point frames analysed every 512
    samples, each bin's phase advanced coherently, frames laid down factor x 512 apart.
    Lengthens by "factor" (1.5 to 8) without changing the pitch; output at most 1800 s. */
class StretchModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "stretch"; }
    const char* description() const override { return "Time stretch - étire la durée sans changer le pitch"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
