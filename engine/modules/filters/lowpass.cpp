/*
 * Supplies the low-pass half of the shared filter: process() passes a constant design to
 * processResonantFilter and has no signal code of its own. Unlike the high-pass, this design also
 * reads "order" from the table to choose how many sections run in series.
 */
#include "modules/filters/lowpass.h"

#include "modules/filters/resonant_filter.h"

namespace vantelo
{
namespace
{
// The string keys must match those processResonantFilter asks for. The range of "order" yields one
// section, while a stored 6 would give 6 / 2 = 3. Dropping the entry would shift the draws of the
// LFO parameters after it.
constexpr ParamSpec kLowpassParams[] = {
    ParamSpec::number ("cutoff", "Cutoff", 2000, 80, 8000, "Hz", 10).drawnFrom (200, 4000).randomFrom (120, 3500),
    ParamSpec::number ("resonance", "Resonance", 1, 0.5f, 2, "", 0.1f),
    ParamSpec::number ("order", "Order", 2, 2, 2, "", 1),
    ParamSpec::number ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
    ParamSpec::number ("lfo_rate", "LFO Rate", 0.1f, 0.02f, 0.3f, "Hz", 0.01f),
    ParamSpec::number ("lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.6f, "%", 0.01f),
    ParamSpec::choice ("lfo_shape", "LFO Shape", 0, kLfoShapeNames),
};
} // namespace

std::span<const ParamSpec> LowpassModule::parameters() const
{
    return kLowpassParams;
}

// At 8 kHz the upper bound is 0.5 x 8000 x 0.95 = 3800 Hz, which caps the top of the cutoff range.
ModuleResult LowpassModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    // clang-format off
    static constexpr ResonantFilterDesign design {
        ResonantFilterDesign::Response::lowPass,
        kLowpassParams,
        true,              // cascades sections by "order"
        0.95f, 50.0f,      // cutoff bounds: 0.475 x sample rate, 50 Hz
        "Lowpass: filtering",
        "Lowpass: complete",
    };
    // clang-format on
    return processResonantFilter (design, input, numSamples, sampleRate, params, rng, progress);
}
} // namespace vantelo
