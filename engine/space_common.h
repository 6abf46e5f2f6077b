#pragma once
// Small pieces the plate, reverb, shimmer, delay and stereo width modules share: how a
// float parameter becomes a switch or a shape, and the guards that keep stored values
// outside their ranges (and non-finite input samples) from turning the output into NaN.

#include "module_base.h"
#include "saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo
{
/** Clamps into [lo, hi]; a NaN goes to lo. */
inline float clampFinite (float v, float lo, float hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v <= hi ? v : hi;
}

/** Rounds to the nearest integer, halves away from zero; NaN gives 0. */
inline int roundToInt (float v) noexcept { return saturateToInt (std::round (static_cast<double> (v))); }

/** An LFO shape parameter: rounded, then clamped to the four shapes. */
inline LFOShape lfoShapeFromParam (float v) noexcept
{
    return static_cast<LFOShape> (std::clamp (roundToInt (v), 0, 3));
}

/** An input sample as the modules read it: a NaN or infinity would poison every
    recursive state after it, so it counts as silence. */
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

/** Replaces non-finite samples by 0 and returns the largest absolute value left. */
inline float flushNonFiniteAndPeak (float* x, int64_t n) noexcept
{
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
        peak = std::max (peak, std::fabs (x[i]));
    }
    return peak;
}

/** Peak guard: when the largest absolute sample exceeds threshold, scales everything so
    that the peak becomes target. Samples that overflowed (only possible with stored
    values far outside their ranges) are silenced first so the scale stays finite. */
inline void limitPeak (float* x, int64_t n, float threshold, float target) noexcept
{
    const float peak = flushNonFiniteAndPeak (x, n);
    if (peak > threshold)
    {
        const float gain = target / peak;
        for (int64_t i = 0; i < n; ++i)
            x[i] *= gain;
    }
}
} // namespace vantelo
