#include "modules/filters/reverse.h"

#include "dsp/dsp_guards.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kReverseParams[] = {
    ParamSpec::number ("partial", "Partial", 0, 0, 1, "%", 0.01f),
};
} // namespace

std::span<const ParamSpec> ReverseModule::parameters() const
{
    return kReverseParams;
}

namespace
{
/** Reverses out[start .. start + len) and joins it to the audio on either side with an
        equal-power crossfade of xf samples: reversed and untouched audio are unrelated at
        the joins, and a plain cut between them steps from one to the other in a sample. */
void reverseWithJoins (float* out, int start, int len, int xf)
{
    const int end = start + len;
    const std::vector<float> head (out + start, out + start + xf), tail (out + end - xf, out + end);
    std::reverse (out + start, out + end);
    constexpr float kQuarterTurn = 1.5707964f;
    for (int j = 0; j < xf; ++j)
    {
        const float t = static_cast<float> (j) / static_cast<float> (xf);
        const float in = std::sin (kQuarterTurn * t), away = std::cos (kQuarterTurn * t);
        out[start + j] = in * out[start + j] + away * head[static_cast<size_t> (j)];
        out[end - xf + j] = in * tail[static_cast<size_t> (j)] + away * out[end - xf + j];
    }
}
} // namespace

ModuleResult ReverseModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kReverseParams, params, rng);
    const float partial = param ("partial");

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
            // 10 ms, at most a quarter of the stretch: long enough that even a low hum
            // moves on smoothly, short against any stretch worth hearing.
            const int xf = std::max (1, std::min (saturateToInt (0.01f * static_cast<float> (std::max (sampleRate, 0))), len / 4));
            reverseWithJoins (out.data, start, len, xf);
        }
    }

    report (progress, 1.0f, "Reverse: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
