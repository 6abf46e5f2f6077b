#include "modules/modulation/chorus.h"
#include "dsp/catmull_rom.h"
#include "modules/modulation/modulation_dsp.h"
#include "core/stereo_concurrency.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kChorusParams[] = {
    ParamSpec::number ("rate", "Rate", 0.15f, 0.02f, 0.3f, "Hz", 0.01f).randomFrom (0.03f, 0.18f),
    ParamSpec::number ("depth", "Depth", 0.01f, 0.001f, 0.03f, "%", 0.001f).shownAsShareOfMax(),
    ParamSpec::number ("voices", "Voices", 3, 2, 6, "", 1),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.2f, 0.85f, "%", 0.01f).randomFrom (0.3f, 0.7f),
};
} // namespace

std::span<const ParamSpec> ChorusModule::parameters() const
{
    return kChorusParams;
}

namespace
{
constexpr int kMaxVoices = 16;

/** 4-point Catmull-Rom read at a double-precision position; indices are held inside the
    channel, so positions before the start read the first samples. */
inline float flooredCatmullRomAt (const float* x, int64_t n, double p) noexcept
{
    const double fl = std::floor (p);
    return catmullRomRead (x, n - 1, saturateToInt64 (fl), static_cast<float> (p - fl));
}
} // namespace

ModuleResult ChorusModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                    const ModuleProgressFn& progress)
{
    if (numSamples <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kChorusParams, params, rng);
    // Resolution order is part of the sound.
    const float rate = param ("rate");
    const float depth = param ("depth");
    const float voices = param ("voices");
    const float wet = param ("wet");
    const int numVoices = std::min (roundedParam (voices), kMaxVoices);

    const int n = numSamples;
    ChannelJob job (input, n, sampleRate);
    MmapVector wetSum (job.ready() ? n : 0);
    if (! job.ready() || wetSum.data == nullptr)
        return ModuleResult::empty (sampleRate);
    const float* x = job.in();
    float* out = job.out();

    report (progress, 0.0f, "Chorus: processing");
    const float sr = static_cast<float> (sampleRate);
    const float omega = rate * 6.2831855f;
    const float swing = sr * depth;
    const float maxDelay = static_cast<float> (n - 1);
    // A sample's voices are added to its wet sum in turn, and no sample reads another's
    // sum: with a second thread each takes half of the samples, voice by voice.
    const bool halves = params.threads >= 2 && n >= kSplitMinSamples;
    for (int v = 0; v < numVoices; ++v)
    {
        const float voicePhase = 2.0f * static_cast<float> (v) * 3.1415927f / static_cast<float> (numVoices);
        const float share = 1.0f / static_cast<float> (numVoices);
        std::atomic<bool> cancelled { false };
        const auto voice = [&] (int from, int to) {
            for (int i = from; i < to; ++i)
            {
                if (cancelRequestedAt (i, params))
                {
                    cancelled = true;
                    return;
                }
                const float lfo = std::sin (static_cast<float> (i) / sr * omega + voicePhase);
                const float d = std::min ((lfo + 1.0f) * swing, maxDelay);
                // In double: past 2^24 samples a float position could not hold the fraction,
                // and the read would jump in whole-sample steps.
                const double p = d > 0.0f ? static_cast<double> (i) - static_cast<double> (d) : static_cast<double> (i);
                wetSum.data[i] += flooredCatmullRomAt (x, n, p) * share;
            }
        };
        bothAtOnce (
            halves, [&] { voice (0, n / 2); }, [&] { voice (n / 2, n); });
        if (cancelled)
            return ModuleResult::empty (sampleRate);
        report (progress, 0.8f * static_cast<float> (v + 1) / static_cast<float> (numVoices), "Chorus: processing");
    }

    for (int i = 0; i < n; ++i)
        out[i] = wetSum.data[i] * wet + x[i] * (1.0f - wet);
    peakGuard (out, n, 0.95f, 0.95f, NonFinite::silence);

    report (progress, 1.0f, "Chorus: complete");
    return job.finish();
}
} // namespace vantelo
