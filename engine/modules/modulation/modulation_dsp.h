#pragma once
// The two ends of a modulation module's call: a clean view of the input channel and the
// result mapping it fills.

#include "dsp/dsp_guards.h"
#include "core/module_base.h"

namespace vantelo
{
/** The two ends of one module call: a clean view of the input channel and the result
    mapping of the same length. Not ready when the call has nothing to produce (no samples,
    no sample rate, no input) or the mapping failed; the call then returns the empty result. */
class ChannelJob
{
public:
    ChannelJob (const float* input, int samples, int rate) : numSamples (samples), sampleRate (rate)
    {
        if (input != nullptr && numSamples > 0 && sampleRate > 0)
            output.allocate (numSamples);
        if (output.data != nullptr)
            clean = FiniteInput (input, numSamples);
    }

    bool ready() const noexcept { return output.data != nullptr; }
    const float* in() const noexcept { return clean.data(); }
    float* out() noexcept { return output.data; }

    /** Hands the output over as the call's result. */
    ModuleResult finish() noexcept { return output.release (numSamples, sampleRate); }

private:
    int numSamples, sampleRate;
    MmapVector output;
    FiniteInput clean { nullptr, 0 };
};

} // namespace vantelo
