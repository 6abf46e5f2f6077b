#pragma once
// Small pieces the plate, reverb, shimmer, delay and stereo width modules share: how a
// float parameter becomes a switch or a shape, and the guards that keep stored values
// outside their ranges (and non-finite input samples) from turning the output into NaN.

#include "module_base.h"
#include "saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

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

/** A module's LFO switch, rate, depth and shape. */
struct LfoParams
{
    bool enabled = false;
    float rate = 0.0f;
    float depth = 0.0f;
    LFOShape shape = LFOShape::Sine;

    /** Switched on and at least 1 % deep; below that the fixed path is taken. */
    bool active() const noexcept { return enabled && ! (depth < 0.01f); }
};

/** Resolves prefix_enabled, prefix_rate, prefix_depth and prefix_shape in that order (the
    order of the generator's draws). The switch and the shape are rounded halves away from
    zero; the map keeps the floats. */
inline LfoParams resolveLfoParams (const std::string& prefix, ModuleParams& params, Rng& rng, float rateMin,
                                   float rateMax, float depthMin, float depthMax)
{
    LfoParams lfo;
    lfo.enabled = roundToInt (getParamValue (prefix + "_enabled", params, 0.0f, 1.0f, rng)) != 0;
    lfo.rate = getParamValue (prefix + "_rate", params, rateMin, rateMax, rng);
    lfo.depth = getParamValue (prefix + "_depth", params, depthMin, depthMax, rng);
    lfo.shape = lfoShapeFromParam (getParamValue (prefix + "_shape", params, 0.0f, 2.0f, rng));
    return lfo;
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
