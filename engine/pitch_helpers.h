#pragma once
// Small pieces shared by the pitch, harmony and cut-up modules: table row selection,
// integer parameters, bounded gains, the exact uniform integer rule, a sanitised view of
// the input, the peak guard, the wet/dry mix and band-pass accumulation.

#include "module_base.h"
#include "saturate.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantelo
{
/** Table row for a stored float: truncated toward zero, then wrapped Euclidean-style, so
    that a negative value counts back from the last row instead of reading before the table. */
inline int tableRow (float value, int rows) noexcept
{
    return static_cast<int> (wrapIndex (saturateToInt64 (value), rows));
}

/** Nearest integer, halves away from zero, saturated (NaN gives 0). */
inline int64_t roundHalfAway (float value) noexcept
{
    return saturateToInt64 (std::round (static_cast<double> (value)));
}

/** A stored gain or mix share as the sample loops use it. Stored values travel as raw
    float bits, so NaN, infinities and FLT_MAX can arrive; NaN acts as 0 and magnitudes
    stop at 1e6, which keeps every product finite and leaves the peak guard room to scale
    the result back. In-range values pass unchanged. */
inline float boundedGain (float v) noexcept
{
    if (std::isnan (v))
        return 0.0f;
    return std::clamp (v, -1.0e6f, 1.0e6f);
}

/** The input as the modules read it. A NaN or infinite sample would spread through every
    filter and interpolation after it and silence the rest of the channel, so such samples
    read as 0; a clean input (the usual case) is used in place without a copy. A null input
    reads as silence. */
class FiniteInput
{
public:
    FiniteInput (const float* in, int numSamples)
    {
        const auto n = static_cast<size_t> (std::max (0, numSamples));
        if (in == nullptr)
        {
            copy.assign (n, 0.0f);
            samples = copy.data();
            return;
        }
        samples = in;
        for (size_t i = 0; i < n; ++i)
        {
            if (! std::isfinite (in[i]))
            {
                copy.assign (in, in + n);
                for (auto& v : copy)
                    if (! std::isfinite (v))
                        v = 0.0f;
                samples = copy.data();
                return;
            }
        }
    }

    const float* data() const noexcept { return samples; }

private:
    const float* samples = nullptr;
    std::vector<float> copy;
};

/** Largest absolute sample; NaN samples do not raise it. */
inline float peakOf (const float* data, int64_t n) noexcept
{
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        const float a = std::fabs (data[i]);
        if (a > peak)
            peak = a;
    }
    return peak;
}

/** Scales the whole buffer so that its peak becomes target when it exceeds threshold. */
inline void peakGuard (float* data, int64_t n, float threshold, float target) noexcept
{
    const float peak = peakOf (data, n);
    if (peak > threshold)
    {
        const float scale = target / peak;
        for (int64_t i = 0; i < n; ++i)
            data[i] *= scale;
    }
}

/** out[i] = wet[i] * share + dry[i] * (1 - share); out may be wet itself. */
inline void mixWetDry (const float* wet, const float* dry, float* out, int64_t n, float share) noexcept
{
    const float dryShare = 1.0f - share;
    for (int64_t i = 0; i < n; ++i)
        out[i] = wet[i] * share + dry[i] * dryShare;
}

/** A fresh result mapping holding a copy of the input; empty when the mapping fails. */
inline ModuleResult copyToResult (const float* in, int numSamples, int sampleRate)
{
    if (numSamples <= 0)
        return ModuleResult::empty (sampleRate);
    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    std::memcpy (out.data, in, static_cast<size_t> (numSamples) * sizeof (float));
    return out.release (numSamples, sampleRate);
}

/** Runs one fresh band-pass biquad over the input and adds its output, times gain and
    then gain2 (in that order, for the rounding), into wet. */
inline void addBandPass (const float* in, float* wet, int64_t n, int sampleRate, float freq, float q,
                         float gain, float gain2 = 1.0f)
{
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, freq, q));
    for (int64_t i = 0; i < n; ++i)
        wet[i] += filter.processSample (in[i]) * gain * gain2;
}
} // namespace vantelo
