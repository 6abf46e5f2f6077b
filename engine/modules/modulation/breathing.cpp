#include "modules/modulation/breathing.h"
#include "modules/modulation/modulation_dsp.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kBreathingParams[] = {
    ParamSpec::number ("breath_rate", "Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f).randomFrom (0.06f, 0.2f),
    ParamSpec::number ("depth", "Depth", 0.4f, 0.2f, 0.6f, "%", 0.01f).randomFrom (0.25f, 0.5f),
    ParamSpec::number ("asymmetry", "Asymmetry", 0.5f, 0.3f, 0.7f, "%", 0.01f),
    ParamSpec::number ("drift", "Drift", 0.1f, 0, 0.4f, "%", 0.01f),
    ParamSpec::number ("warmth", "Warmth", 0.2f, 0, 0.5f, "%", 0.01f),
    ParamSpec::number ("humanize", "Humanize", 0.2f, 0, 0.5f, "%", 0.01f),
};
} // namespace

std::span<const ParamSpec> BreathingModule::parameters() const
{
    return kBreathingParams;
}

namespace
{
inline float clampUnit (float v) noexcept
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

/** Moving average of odd width m, centred, with the outside counted as silence; the result
    replaces env. Leaves env as it is when the second mapping cannot be made. */
void smoothCentred (MmapVector& env, int n, int m)
{
    MmapVector smooth (n);
    if (smooth.data == nullptr)
        return;
    const int h = m / 2;
    // A float running sum would drift over millions of additions and subtractions.
    double sum = 0.0;
    for (int j = 0; j <= std::min (h, n - 1); ++j)
        sum += env.data[j];
    const float width = static_cast<float> (m);
    for (int k = 0; k < n; ++k)
    {
        smooth.data[k] = static_cast<float> (sum) / width;
        if (const int entering = k + h + 1; entering < n)
            sum += env.data[entering];
        if (const int leaving = k - h; leaving >= 0)
            sum -= env.data[leaving];
    }
    env = std::move (smooth);
}
} // namespace

void BreathingModule::generateBreathEnvelope (MmapVector& env, int numSamples, int sampleRate, float rate, float asymmetry,
                                              float drift, float humanize, Rng& rng, CancelFlag cancel) const
{
    env.allocate (numSamples);
    if (env.data == nullptr || numSamples <= 0)
        return;

    const int64_t n = numSamples;
    const float meanCycle = static_cast<float> (sampleRate) / rate;
    const bool humanised = humanize > 0.0f;
    NormalSource normal; // one source for the whole envelope: its spare carries across cycles
    float* e = env.data;

    // Per cycle the generator is used in this order: u1, u2, one normal per written sample
    // (humanised only), u3 (humanised only).
    int64_t pos = 0;
    while (pos < n)
    {
        if (cancelRequested (cancel)) // once a cycle: at most a few seconds of audio
            return;
        const float u1 = uniformFloat (rng);
        const int64_t cycle = std::max<int64_t> (100, saturateToInt64 (((u1 - 0.5f) * 2.0f * drift + 1.0f) * meanCycle));

        const float u2 = uniformFloat (rng);
        float share = (u2 - 0.5f) * humanize * 0.2f + asymmetry;
        share = share < 0.2f ? 0.2f : (share < 0.8f ? share : 0.8f);

        const int64_t inhale = saturateToInt64 (share * static_cast<float> (cycle));
        const int64_t exhale = cycle - inhale;

        const float inhaleLen = static_cast<float> (inhale);
        for (int64_t j = 0; j < inhale && pos < n; ++j, ++pos)
        {
            float v = 0.5f * (1.0f - std::cos (3.1415927f * static_cast<float> (j) / inhaleLen));
            if (humanised)
                v = clampUnit (v + 0.02f * humanize * normal.next (rng));
            e[pos] = v;
        }

        if (pos < n)
        {
            const float power = 1.5f - 0.3f * humanize;
            const float exhaleLen = static_cast<float> (exhale);
            for (int64_t j = 0; j < exhale && pos < n; ++j, ++pos)
            {
                float v = 1.0f - std::pow (static_cast<float> (j) / exhaleLen, power);
                if (humanised)
                    v = clampUnit (v + 0.02f * humanize * normal.next (rng));
                e[pos] = v;
            }
        }

        if (humanised && pos < n)
        {
            const float u3 = uniformFloat (rng);
            const int64_t pause = saturateToInt64 (u3 * humanize * static_cast<float> (sampleRate) * 0.5f);
            const int64_t end = pos + std::clamp<int64_t> (pause, 0, n - pos);
            const float hold = pos > 0 ? e[pos - 1] : 0.0f;
            std::fill (e + pos, e + end, hold);
            pos = end;
        }
    }

    // A 2 ms moving average takes the corners off the cycle joins; its width is odd so
    // that it stays centred.
    int m = saturateToInt (static_cast<float> (sampleRate) * 0.002f);
    if (m > 3)
    {
        if (m % 2 == 0)
            ++m;
        if (m >= numSamples)
            return;
    }
    else
    {
        m = 3;
        if (numSamples <= 3)
            return;
    }
    smoothCentred (env, numSamples, m);
}

ModuleResult BreathingModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                       const ModuleProgressFn& progress)
{
    if (numSamples <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kBreathingParams, params, rng);
    // Resolution order is part of the sound; the envelope's draws follow.
    const float breathRate = param ("breath_rate");
    const float depth = param ("depth");
    const float asymmetry = param ("asymmetry");
    const float drift = param ("drift");
    const float warmth = param ("warmth");
    const float humanize = param ("humanize");

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    if (! job.ready())
        return ModuleResult::empty (sampleRate);
    const float* x = job.in();
    float* out = job.out();

    report (progress, 0.0f, "Breathing: envelope");
    MmapVector env;
    generateBreathEnvelope (env, n, sampleRate, breathRate, asymmetry, drift, humanize, rng, params.cancel);
    report (progress, 0.4f, "Breathing: modulation");
    if (env.data == nullptr || cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    const float rest = 1.0f - depth;
    for (int i = 0; i < n; ++i)
        out[i] = (depth * env.data[i] + rest) * x[i];
    env.reset();

    report (progress, 0.7f, "Breathing: warmth");
    if (warmth > 0.0f)
    {
        // Maps +-1 onto itself and lifts quieter samples.
        const float k = 2.0f * warmth + 1.0f;
        const float norm = std::tanh (k);
        for (int i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            out[i] = std::tanh (k * out[i]) / norm;
        }
    }

    peakGuard (out, n, 0.95f, 0.95f, NonFinite::silence);
    report (progress, 1.0f, "Breathing: complete");
    return job.finish();
}
} // namespace vantelo
