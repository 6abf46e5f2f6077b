#pragma once
// Small pieces shared by the modulation modules: input hygiene, the output peak guard and
// the conversion of stored parameter values into counts.

#include "module_base.h"
#include "saturate.h"

#include <cmath>

namespace vantelo
{
/** A view of an input channel in which every non-finite sample reads as silence.

    A single NaN would otherwise spread through interpolation and, in the recursive
    filters, poison every later sample. When the channel is clean (the usual case) the
    view points at the caller's samples and costs one scan; otherwise it holds a cleaned
    copy in a mapping of its own. Finite samples are never changed. */
class FiniteInput
{
public:
    FiniteInput (const float* in, int numSamples)
        : samples (in)
    {
        if (in == nullptr || numSamples <= 0)
            return;

        int firstBad = 0;
        while (firstBad < numSamples && std::isfinite (in[firstBad]))
            ++firstBad;
        if (firstBad == numSamples)
            return;

        copy.allocate (numSamples);
        if (copy.data == nullptr)
            return; // no memory for the copy: read the channel as it is
        for (int i = 0; i < numSamples; ++i)
            copy.data[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
        samples = copy.data;
    }

    const float* data() const noexcept { return samples; }

private:
    const float* samples = nullptr;
    MmapVector copy;
};

/** The two ends of one module call: a clean view of the input channel and the result
    mapping of the same length. Not ready when the call has nothing to produce (no samples,
    no sample rate, no input) or the mapping failed; the call then returns the empty result. */
class ChannelJob
{
public:
    ChannelJob (const float* input, int numSamples, int sampleRate)
        : numSamples (numSamples), sampleRate (sampleRate)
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

/** Replaces every non-finite sample by silence, in place. */
inline void zeroNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

/** The largest absolute sample; a NaN never raises it. */
inline float peakAbs (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        if (const float a = std::fabs (samples[i]); a > peak)
            peak = a;
    return peak;
}

/** When the peak exceeds threshold, scales the whole signal so that the peak becomes target. */
inline void limitPeak (float* samples, int numSamples, float threshold, float target) noexcept
{
    const float peak = peakAbs (samples, numSamples);
    if (! (peak > threshold))
        return;
    const float gain = target / peak;
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= gain;
}

/** A stored count, shape or row value rounded to the nearest integer, halves away from zero. */
inline int roundedCount (float value) noexcept
{
    return saturateToInt (std::round (static_cast<double> (value)));
}

/** A stored count, shape or row value with its fraction cut off. */
inline int truncatedCount (float value) noexcept
{
    return saturateToInt (static_cast<double> (value));
}

} // namespace vantelo
