#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Organic movement below conscious hearing: a pitch wander of a few cents, a tremolo of
    one or two percent and a delay that wanders by a fraction of a millisecond, each driven
    by two slow sines in irrational ratio so that the pattern never repeats audibly.

    Besides being an ordinary chain module it finishes every channel at the chain end,
    where it works in the channel's own buffer through processInPlace. */
class MicroDriftModule : public ModuleBase, public InPlaceProcessor
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    /** Applies the drift to samples in place; a null buffer only resolves the parameters,
        draws the start phases and reports. */
    void processInPlace (float* samples, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                         const ModuleProgressFn& progress) override;

    const char* name() const override { return "micro_drift"; }
    const char* description() const override { return "Micro drift - micro-modulation organique sub-audible"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
