#include "modules/filters/highpass.h"

#include "modules/filters/resonant_filter.h"

namespace vantelo
{
ModuleResult HighpassModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params,
                                      Rng& rng, const ModuleProgressFn& progress)
{
    static constexpr ResonantFilterDesign design {
        ResonantFilterDesign::Response::highPass,
        50.0f, 4000.0f,    // cutoff
        0.3f,              // resonance from
        false,             // always one section
        1.0f, 0.8f,        // lfo rate, depth up to
        0.8f, 20.0f,       // cutoff bounds: 0.4 x sample rate, 20 Hz
        "Highpass: filtering",
        "Highpass: complete",
    };
    return processResonantFilter (design, input, numSamples, sampleRate, params, rng, progress);
}
} // namespace vantelo
