#include "modules/filters/reverse.h"

#include "dsp/dsp_guards.h"

#include <algorithm>

namespace vantelo
{
ModuleResult ReverseModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params,
                                     Rng& rng, const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr)
        return ModuleResult::empty (sampleRate);

    const float partial = getParamValue ("partial", params, 0.0f, 1.0f, rng);

    MmapVector out = finiteCopy (input, numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    if (partial >= 0.95f)
    {
        std::reverse (out.data, out.data + numSamples);
    }
    else
    {
        const int len = saturateToInt (static_cast<float> (numSamples) * partial);
        if (len > 1)
        {
            // The only draw besides the parameter: where the reversed stretch starts.
            const auto start = static_cast<int> (uniformInt (rng, 0, numSamples - len));
            std::reverse (out.data + start, out.data + start + len);
        }
    }

    report (progress, 1.0f, "Reverse: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
