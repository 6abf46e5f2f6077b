#pragma once

#include "core/module_base.h"

namespace vantelo
{
class StftFrame;

/** Frequency shifter: moves every partial by the same number of hertz (not by a ratio) by
    moving whole bins of 4096-point frames at half overlap, optionally runs a second,
    further-shifted layer on its own output as feedback, and blends with the dry signal.
    Keeps the input length. */
class FrequencyShifterModule final : public ModuleBase
{
public:
    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;
    const char* name() const override { return "frequency_shifter"; }
    const char* description() const override { return "Frequency shifter - decalage fixe des frequences"; }
    std::span<const ParamSpec> parameters() const override;

    /** Writes into output the n samples of input shifted by shiftHz; samples the frames
        do not weigh (the ends, and everything when n < 4096) come out as 0. Stops part-way
        once cancel is set. */
    static void frequencyShift (const float* input, float* output, int n, int sampleRate, float shiftHz, StftFrame& frame,
                                CancelFlag cancel = nullptr);
};
} // namespace vantelo
