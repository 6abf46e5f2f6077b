#pragma once
// Small pieces the plate, reverb, shimmer, delay and stereo width modules share: how a
// float parameter becomes a switch or a shape. The input and peak guards live in
// dsp_guards.h.

#include "dsp/dsp_guards.h"
#include "core/module_base.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vantelo
{
/** An LFO shape parameter: rounded, then clamped to the four shapes. */
inline LFOShape lfoShapeFromParam (float v) noexcept
{
    return static_cast<LFOShape> (std::clamp (roundedParam (v), 0, 3));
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
inline LfoParams resolveLfoParams (const std::string& prefix, const ParamReader& param)
{
    LfoParams lfo;
    lfo.enabled = roundedParam (param (prefix + "_enabled")) != 0;
    lfo.rate = param (prefix + "_rate");
    lfo.depth = param (prefix + "_depth");
    lfo.shape = lfoShapeFromParam (param (prefix + "_shape"));
    return lfo;
}

} // namespace vantelo
