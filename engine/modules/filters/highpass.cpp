/*
 * Supplies the high-pass half of a shared filter: one parameter table and one constant design go
 * to processResonantFilter, which checks the input, resolves the parameters, filters and limits
 * the peak. The same table backs parameters() and the design, so the declared ranges are the ones
 * used for drawing.
 */
#include "modules/filters/highpass.h"

#include "modules/filters/resonant_filter.h"

namespace vantelo
{
namespace
{
// Depth is a fraction despite its "%" unit: at cutoff 200 and depth 0.3, a block mean of 0 gives
// 140 Hz and a mean of 1 gives 260 Hz.
constexpr ParamSpec kHighpassParams[] = {
    ParamSpec::number ("cutoff", "Cutoff", 200, 50, 4000, "Hz", 10).randomFrom (50, 350),
    ParamSpec::number ("resonance", "Resonance", 1, 0.3f, 2, "", 0.1f),
    ParamSpec::number ("lfo_enabled", "LFO", 0, 0, 1, "", 1),
    ParamSpec::number ("lfo_rate", "LFO Rate", 0.1f, 0.02f, 1, "Hz", 0.01f),
    ParamSpec::number ("lfo_depth", "LFO Depth", 0.3f, 0.1f, 0.8f, "%", 0.01f),
    ParamSpec::choice ("lfo_shape", "LFO Shape", 0, kLfoShapeNames),
};
} // namespace

std::span<const ParamSpec> HighpassModule::parameters() const
{
    return kHighpassParams;
}

// The upper bound follows the sample rate: 8 kHz input allows 0.5 x 8000 x 0.8 = 3200 Hz, so a
// cutoff of 4000 is held there.
ModuleResult HighpassModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                      const ModuleProgressFn& progress)
{
    // clang-format off
    static constexpr ResonantFilterDesign design {
        ResonantFilterDesign::Response::highPass,
        kHighpassParams,
        false,             // always one section
        0.8f, 20.0f,       // cutoff bounds: 0.4 x sample rate, 20 Hz
        "Highpass: filtering",
        "Highpass: complete",
    };
    // clang-format on
    return processResonantFilter (design, input, numSamples, sampleRate, params, rng, progress);
}
} // namespace vantelo
