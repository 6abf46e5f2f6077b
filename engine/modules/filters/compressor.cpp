#include "modules/filters/compressor.h"

#include "dsp/biquad_chain.h"
#include "dsp/dsp_guards.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kCompressorParams[] = {
    ParamSpec::number ("threshold_db", "Threshold", -20, -30, -6, "dB", 1).randomFrom (-24, -12),
    ParamSpec::number ("ratio", "Ratio", 4, 2, 6, ":1", 0.5f).randomFrom (2, 4),
    ParamSpec::number ("attack_ms", "Attack", 20, 5, 100, "ms", 1).randomFrom (15, 50),
    ParamSpec::number ("release_ms", "Release", 150, 50, 500, "ms", 10).randomFrom (100, 300),
    ParamSpec::number ("makeup_gain_db", "Makeup Gain", 0, 0, 8, "dB", 0.5f).drawnFrom (0, 6),
    ParamSpec::number ("knee_db", "Knee", 3, 0, 6, "dB", 0.5f),
};
} // namespace

std::span<const ParamSpec> CompressorModule::parameters() const
{
    return kCompressorParams;
}

namespace
{
/** h[i] = the peak of |data| from i to the end of its own hold block and, except at
    block starts, of the following one: a look-ahead that lets the gain fall before a
    transient arrives. Built backwards so that each block maximum is found once. */
void peakHold (const float* data, int64_t n, int64_t hold, float* h) noexcept
{
    float held = 0.0f;
    for (int64_t i = n - 1; i >= 0; --i)
    {
        if (i % hold == 0 || i == n - 1)
        {
            held = 0.0f;
            for (int64_t j = i, end = std::min (i + hold, n); j < end; ++j)
                held = std::max (held, std::fabs (data[j]));
        }
        else
            held = std::max (held, std::fabs (data[i]));
        h[i] = held;
    }
}

/** Static gain change in dB for a level: hard or quadratic soft knee around t. */
float gainChangeDb (float level, float t, float ratio, float knee) noexcept
{
    const float lo = t - knee / 2.0f;
    const float hi = t + knee / 2.0f;
    if (knee > 0.0f)
    {
        if (level < lo)
            return 0.0f;
        if (level > hi)
            return -((level - t) - (level - t) / ratio);
        return -(level - lo) * (level - lo) * (1.0f - 1.0f / ratio) / (2.0f * knee);
    }
    return (level > hi && level >= lo) ? -((level - t) - (level - t) / ratio) : 0.0f;
}

/** Forward moving average over w values, in place, with a running sum. Near the end the
    window holds fewer values and the sum is divided by that count, so a steady gain stays
    steady up to the last sample instead of sagging towards 1/w. */
void smoothForward (float* g, int64_t n, int64_t w) noexcept
{
    float sum = 0.0f;
    for (int64_t j = 0; j < w; ++j)
        sum += g[j];
    for (int64_t i = 0; i < n; ++i)
    {
        const float leaving = g[i];
        g[i] = sum / static_cast<float> (std::min (w, n - i));
        sum -= leaving;
        if (i + w < n)
            sum += g[i + w];
    }
}
} // namespace

void compressBand (float* data, int numSamples, int sampleRate, float thresholdDb, float ratio, float attackMs, float releaseMs,
                   float kneeDb, CancelFlag cancel)
{
    if (numSamples <= 0)
        return;
    const int64_t n = numSamples;
    const float sr = static_cast<float> (sampleRate);
    const float a = std::exp (-1.0f / (attackMs * sr / 1000.0f));
    const float r = std::exp (-1.0f / (releaseMs * sr / 1000.0f));

    // One work vector: it holds the peak hold, then the gain, then the smoothed gain.
    std::vector<float> g ((size_t) n);
    const int64_t hold = std::min<int64_t> (saturateToInt (sr * 0.003f), n);
    if (hold > 1)
        peakHold (data, n, hold, g.data());
    else
        for (int64_t i = 0; i < n; ++i)
            g[(size_t) i] = std::fabs (data[i]);

    float env = 0.0f;
    for (int64_t i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, cancel))
            return;
        const float h = g[(size_t) i];
        env = h > env ? env * a + h * (1.0f - a) : env * r + h * (1.0f - r);
        const float level = env > 1e-10f ? 20.0f * std::log10 (env) : -200.0f;
        const float change = gainChangeDb (level, thresholdDb, ratio, kneeDb);
        // 10^0 is exactly 1: skip the power for the (common) uncompressed samples.
        g[(size_t) i] = change == 0.0f ? 1.0f : std::pow (10.0f, change / 20.0f);
    }

    const int64_t w = saturateToInt (sr * 0.002f);
    if (w > 1 && w < n)
        smoothForward (g.data(), n, w);

    for (int64_t i = 0; i < n; ++i)
        data[i] *= g[(size_t) i];
}

ModuleResult CompressorModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                        const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kCompressorParams, params, rng);
    // Resolution order is part of the sound: each unset parameter takes two draws.
    const float thresholdDb = param ("threshold_db");
    const float ratio = param ("ratio");
    const float attackMs = param ("attack_ms");
    const float releaseMs = param ("release_ms");
    const float makeupDb = param ("makeup_gain_db");
    const float kneeDb = param ("knee_db");

    // Stored values only: bounds that keep every gain finite. A ratio below 1 would turn
    // the compressor into an unbounded expander, a negative time constant makes the
    // envelope grow without limit, and a threshold or knee beyond +-200 dB lies outside
    // any level the envelope can reach (its floor is -200 dB).
    constexpr float kHuge = std::numeric_limits<float>::max();
    const float t = boundedParam (thresholdDb, -200.0f, 200.0f);
    const float ratioBounded = boundedParam (ratio, 1.0f, kHuge);
    const float attack = boundedParam (attackMs, 0.0f, kHuge);
    const float release = boundedParam (releaseMs, 0.0f, kHuge);
    const float knee = boundedParam (kneeDb, -400.0f, 400.0f);
    const float makeup = std::pow (10.0f, boundedParam (makeupDb, -200.0f, 200.0f) / 20.0f);

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.05f, "Compressor: splitting bands");

    // Fourth-order Linkwitz-Riley split: pairs of identical Butterworth sections.
    const double rate = sampleRate;
    const auto lp200 = iir::lowPass (rate, 200.0f);
    const auto hp200 = iir::highPass (rate, 200.0f);
    const auto lp3000 = iir::lowPass (rate, 3000.0f);
    const auto hp3000 = iir::highPass (rate, 3000.0f);
    auto lowChain = makeBiquadChain (lp200, 2);
    auto highChain = makeBiquadChain (hp3000, 2);
    auto midChain = makeBiquadChain (hp200, 2);
    midChain.addStages (lp3000, 2);

    std::vector<float> low ((size_t) numSamples), mid ((size_t) numSamples), high ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        const float x = finiteSample (input[i]);
        low[(size_t) i] = lowChain.processSample (x);
        high[(size_t) i] = highChain.processSample (x);
        mid[(size_t) i] = midChain.processSample (x);
    }

    // Each band gets its own variant of the one set of settings: the bass compresses
    // gentler and slower, the highs later and faster.
    report (progress, 0.2f, "Compressor: low band");
    compressBand (
        low.data(), numSamples, sampleRate, t - 3.0f, 0.8f * ratioBounded, 1.5f * attack, 1.2f * release, knee, params.cancel);
    report (progress, 0.45f, "Compressor: mid band");
    compressBand (mid.data(), numSamples, sampleRate, t, ratioBounded, attack, release, knee, params.cancel);
    report (progress, 0.7f, "Compressor: high band");
    compressBand (
        high.data(), numSamples, sampleRate, t + 2.0f, 0.7f * ratioBounded, 0.7f * attack, 0.8f * release, knee, params.cancel);
    if (cancelRequested (params)) // the bands stop part-way when cancelled
        return ModuleResult::empty (sampleRate);

    report (progress, 0.85f, "Compressor: recombining");
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (mid[(size_t) i] + low[(size_t) i] + high[(size_t) i]) * 0.707f * makeup;

    peakGuard (out.data, numSamples, 0.95f, 0.92f, NonFinite::keep);
    report (progress, 1.0f, "Compressor: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
