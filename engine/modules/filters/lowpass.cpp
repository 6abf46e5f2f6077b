#include "modules/filters/lowpass.h"

#include "modules/filters/resonant_filter.h"

namespace vantelo
{
ModuleResult LowpassModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params,
                                     Rng& rng, const ModuleProgressFn& progress)
{
    static constexpr ResonantFilterDesign design {
        ResonantFilterDesign::Response::lowPass,
        200.0f, 4000.0f,   // cutoff
        0.5f,              // resonance from
        true,              // cascades sections by "order"
        0.30f, 0.6f,       // lfo rate, depth up to
        0.95f, 50.0f,      // cutoff bounds: 0.475 x sample rate, 50 Hz
        "Lowpass: filtering",
        "Lowpass: complete",
    };
    return processResonantFilter (design, input, numSamples, sampleRate, params, rng, progress);
}
} // namespace vantelo
