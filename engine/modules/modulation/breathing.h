#pragma once

#include "core/module_base.h"

namespace vantelo
{
/** Gives a channel a slow, irregular swell and ebb, like breathing: a seeded chain of
    breath cycles (raised-cosine inhale, power-curve exhale, optional pauses), smoothed over
    2 ms, dips the signal by up to the depth; an optional tanh adds warmth. */
class BreathingModule : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    /** Fills env with numSamples envelope values in 0..1, drawing the cycles from rng.
        env stays empty when a mapping cannot be made. */
    void generateBreathEnvelope (MmapVector& env, int numSamples, int sampleRate, float rate, float asymmetry, float drift,
                                 float humanize, Rng& rng, CancelFlag cancel = nullptr) const;

    const char* name() const override { return "breathing"; }
    const char* description() const override { return "Breathing - organic living amplitude modulation"; }
    std::span<const ParamSpec> parameters() const override;
};
} // namespace vantelo
