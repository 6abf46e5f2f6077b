#include "modules/space/delay.h"

#include "modules/space/space_common.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo
{
namespace
{
constexpr ParamSpec kDelayParams[] = {
    ParamSpec::number ("delay_time", "Delay Time", 0.5f, 0.05f, 3, "s", 0.01f).randomFrom (0.3f, 2),
    ParamSpec::number ("feedback", "Feedback", 0.5f, 0.1f, 0.85f, "%", 0.01f).randomFrom (0.25f, 0.6f),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f).randomFrom (0.3f, 0.6f),
    ParamSpec::number ("feedback_lfo_enabled", "FB LFO", 0, 0, 1, "", 1),
    ParamSpec::number ("feedback_lfo_rate", "FB LFO Rate", 0.1f, 0.02f, 0.5f, "Hz", 0.01f),
    ParamSpec::number ("feedback_lfo_depth", "FB LFO Depth", 0.2f, 0.1f, 0.5f, "%", 0.01f),
    ParamSpec::choice ("feedback_lfo_shape", "FB LFO Shape", 0, kLfoShapeNames),
};
} // namespace

std::span<const ParamSpec> DelayModule::parameters() const
{
    return kDelayParams;
}

namespace
{
constexpr int maxEchoes = 20;
// The echo tail at most, in seconds at the given rate: ten times the longest tail that
// in-range values give (20 echoes of 3 s), so only absurd stored values are refused.
constexpr int64_t maxTailSeconds = 600;
} // namespace

int DelayModule::echoCount (float feedback) noexcept
{
    if (! (feedback > 0.01f))
        return 1;
    const float lnLevel = std::log (0.001f + feedback);
    const float quotient = -4.6051702f / lnLevel;
    // A feedback of 0.999 or more does not decay: the quotient is infinite or negative.
    if (lnLevel >= 0.0f || ! std::isfinite (quotient))
        return maxEchoes;
    return static_cast<int> (std::clamp<int64_t> (saturateToInt64 (quotient) + 1, 1, maxEchoes));
}

ModuleResult DelayModule::process (const float* in, int n, int sampleRate, ModuleParams& params, Rng& rng,
                                   const ModuleProgressFn& progress)
{
    if (n <= 0 || in == nullptr)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kDelayParams, params, rng);
    // The order of these lookups is the order of the generator's draws.
    const float delayTime = param ("delay_time");
    const float feedback = param ("feedback");
    const float wet = param ("wet");
    const LfoParams lfo = resolveLfoParams ("feedback_lfo", param);

    if (sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    const int64_t d = std::max<int64_t> (1, saturateToInt64 (static_cast<float> (sampleRate) * delayTime));
    const int echoes = echoCount (feedback);
    // Sizes in 64 bits: an absurd stored delay time must give no output, not a wrapped length.
    const int64_t tail = std::min<int64_t> (d, std::numeric_limits<int>::max()) * echoes;
    if (tail > maxTailSeconds * sampleRate || tail > std::numeric_limits<int>::max() - static_cast<int64_t> (n))
        return ModuleResult::empty (sampleRate);
    const int length = n + static_cast<int> (tail);

    // The accumulator is built in the output mapping and mixed there in place.
    MmapVector acc (length);
    if (acc.data == nullptr)
        return ModuleResult::empty (sampleRate);
    for (int i = 0; i < n; ++i)
        acc[(size_t) i] = finiteSample (in[i]);

    report (progress, 0.1f, "Delay: processing");

    const float smoothing = feedback * 0.35f + 0.3f;
    // The smoothing state runs on from one echo into the next.
    float y = 0.0f;
    float g = feedback;

    std::vector<float> curve;
    if (lfo.active())
        curve = generateLFO (length, sampleRate, lfo.rate, lfo.shape, 0.0f, 0, params.cancel);

    for (int k = 1; k <= echoes; ++k)
    {
        if (cancelRequested (params)) // an echo is a pass over the input
            return ModuleResult::empty (sampleRate);
        float* echo = acc.data + k * d;
        float next = feedback; // the factor from this echo's gain to the next one's
        if (curve.empty())
        {
            for (int i = 0; i < n; ++i)
            {
                if (cancelRequestedAt (i, params))
                    return ModuleResult::empty (sampleRate);
                y = y * smoothing + g * finiteSample (in[i]) * (1.0f - smoothing);
                echo[i] += y;
            }
        }
        else
        {
            const float* swing = curve.data() + k * d;
            double spanSum = 0.0;
            for (int i = 0; i < n; ++i)
                spanSum += swing[i];
            const auto mean = static_cast<float> (spanSum / static_cast<double> (n));
            // The echo-to-echo factor swings with the full depth, the gain within an echo with half.
            next = boundedParam (((mean - 0.5f) * 2.0f * lfo.depth + 1.0f) * feedback, 0.0f, 0.88f);
            for (int i = 0; i < n; ++i)
            {
                if (cancelRequestedAt (i, params))
                    return ModuleResult::empty (sampleRate);
                const float w = boundedParam (((swing[i] - 0.5f) * 2.0f * lfo.depth * 0.5f + 1.0f) * g, 0.0f, 1.0f);
                y = y * smoothing + w * finiteSample (in[i]) * (1.0f - smoothing);
                echo[i] += y;
            }
        }
        g = next * g;
        if (g < 0.01f)
            break;
        report (progress, 0.1f + 0.6f * static_cast<float> (k) / static_cast<float> (echoes), "Delay: processing");
    }

    for (int i = 0; i < n; ++i)
        acc[(size_t) i] = wet * acc[(size_t) i] + (1.0f - wet) * finiteSample (in[i]);
    for (int i = n; i < length; ++i)
        acc[(size_t) i] = wet * acc[(size_t) i];

    peakGuard (acc.data, length, 1.0f, 0.95f, NonFinite::silence);
    report (progress, 1.0f, "Delay: complete");
    return acc.release (length, sampleRate);
}
} // namespace vantelo
