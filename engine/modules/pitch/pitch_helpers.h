#pragma once
// Small pieces shared by the pitch, harmony and cut-up modules: table row selection,
// bounded gains, the wet/dry mix, a plain copy of the input as the result and band-pass
// accumulation. The input guards and the peak guard live in dsp_guards.h.

#include "dsp/dsp_guards.h"
#include "core/module_base.h"
#include "vantelo/saturate.h"

#include "dsp/iir_section.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantelo
{
/** Table row for a stored float: truncated toward zero, then wrapped Euclidean-style, so
    that a negative value counts back from the last row instead of reading before the table. */
inline int tableRow (float value, int rows) noexcept
{
    return static_cast<int> (wrapIndex (saturateToInt64 (value), rows));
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
    then gain2 (in that order, for the rounding), into wet; stops part-way once cancel is set. */
inline void addBandPass (const float* in, float* wet, int64_t n, int sampleRate, float freq, float q, float gain, float gain2,
                         CancelFlag cancel)
{
    IirSection<float> filter (iir::bandPass (static_cast<double> (sampleRate), freq, q));
    for (int64_t i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, cancel))
            return;
        wet[i] += filter.process (in[i]) * gain * gain2;
    }
}
} // namespace vantelo
