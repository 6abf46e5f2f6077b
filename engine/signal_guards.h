#pragma once
// Small guards shared by the filter, dynamics and colour modules: what comes in may hold
// NaNs or infinities (a broken earlier stage) and stored parameters may hold any float
// (pasted chain codes, edited preset files); what goes out must stay finite.

#include "module_base.h"
#include "saturate.h"

#include <cmath>
#include <cstdint>

namespace vantelo
{
/** An input sample as the modules read it: a NaN or infinity would poison every
    recursive filter behind it, so it reads as silence. Finite samples pass unchanged. */
inline float finiteSample (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** A new output mapping holding the input, non-finite samples read as silence; its data
    stays null when the mapping cannot be made (the caller then returns an empty result). */
inline MmapVector finiteCopy (const float* in, int n)
{
    MmapVector out (n);
    if (out.data != nullptr)
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = finiteSample (in[i]);
    return out;
}

/** Limits a stored parameter to [lo, hi]; NaN gives lo. The bounds sit outside every
    drawn and catalog range, so in-range values pass unchanged. */
inline float boundedParam (float v, float lo, float hi) noexcept
{
    if (std::isnan (v) || v < lo)
        return lo;
    return v > hi ? hi : v;
}

/** A parameter taken as a count, shape or index: nearest integer, halves away from zero,
    saturated to the int range (NaN gives 0). */
inline int roundedParam (float v) noexcept
{
    return saturateToInt (std::round (static_cast<double> (v)));
}

/** The largest absolute sample value. */
inline float peakOf (const float* data, int64_t n) noexcept
{
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
        if (const float a = std::fabs (data[i]); a > peak)
            peak = a;
    return peak;
}

/** When the peak exceeds threshold, scales the whole buffer so that its peak becomes target. */
inline void applyPeakGuard (float* data, int64_t n, float threshold, float target) noexcept
{
    const float peak = peakOf (data, n);
    if (peak > threshold)
    {
        const float gain = target / peak;
        for (int64_t i = 0; i < n; ++i)
            data[i] *= gain;
    }
}
} // namespace vantelo
