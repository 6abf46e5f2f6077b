/*
 * Filters one channel and then modulates its level, both in place: the input is copied into the
 * output mapping, cleared of non-finite samples, run block by block through a single low-pass
 * whose cutoff follows a sine, and multiplied by a second, independent sine. Either stage is
 * skipped when its depth is 0.05 or less, and the peak guard runs last over what they leave. The
 * parameters are drawn before the length is checked, so an empty call draws them too. Cancelling
 * in either stage returns the empty result.
 */
#include "modules/modulation/temporal_evolution.h"
#include "dsp/biquad_chain.h"
#include "modules/modulation/modulation_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vantelo
{
namespace
{
constexpr ParamSpec kTemporalEvolutionParams[] = {
    ParamSpec::number ("filter_depth", "Filter Depth", 0.35f, 0.2f, 0.7f, "%", 0.01f).drawnFrom (0.2f, 0.5f),
    ParamSpec::number ("amplitude_depth", "Amp Depth", 0.2f, 0.1f, 0.3f, "%", 0.01f),
    ParamSpec::number ("filter_period_sec", "Filter Period", 120, 60, 300, "s", 10).randomFrom (80, 280),
    ParamSpec::number ("amplitude_period_sec", "Amp Period", 60, 30, 120, "s", 5).randomFrom (40, 110),
};
} // namespace

std::span<const ParamSpec> TemporalEvolutionModule::parameters() const
{
    return kTemporalEvolutionParams;
}

namespace
{
constexpr const char* kEvolutionStage = "temporal_evolution";
constexpr float kCentreCutoff = 6000.0f;
constexpr float kLowestCutoff = 50.0f;

/** Angular rate of a period in seconds; a period of 0 or less stands for 0.01 Hz. */
inline float angularRate (float periodSec) noexcept
{
    // A period of 120 s gives about 0.052 rad/s. A NaN period fails the comparison and takes the
    // 0.01 Hz fallback as well.
    return 2.0f * std::numbers::pi_v<float> * (periodSec > 0.0f ? 1.0f / periodSec : 0.01f);
}
} // namespace

ModuleResult TemporalEvolutionModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                               const ModuleProgressFn& progress)
{
    const ParamReader param (kTemporalEvolutionParams, params, rng);
    // The generator is used for these draws only; their order is part of the sound.
    const float filterDepth = param ("filter_depth");
    const float amplitudeDepth = param ("amplitude_depth");
    const float filterPeriod = param ("filter_period_sec");
    const float amplitudePeriod = param ("amplitude_period_sec");
    report (progress, 0.0f, kEvolutionStage);

    const int n = numSamples;
    MmapVector out;
    if (n > 0 && sampleRate > 0)
        out.allocate (n);
    if (out.data == nullptr)
    {
        report (progress, 1.0f, kEvolutionStage);
        return ModuleResult::empty (sampleRate);
    }
    if (input != nullptr)
        std::memcpy (out.data, input, static_cast<size_t> (n) * sizeof (float));
    // This has to come before the filter: its state is recursive, so a single NaN would spread to
    // the samples after it.
    zeroNonFinite (out.data, n);
    float* y = out.data;
    const float sr = static_cast<float> (sampleRate);

    if (filterDepth > 0.05f)
    {
        const float top = static_cast<float> (sampleRate / 2 - 100);
        const float low = (1.0f - filterDepth) * kCentreCutoff;
        const float high = std::min (top, (1.0f + filterDepth) * kCentreCutoff);
        // Depth 0.35 at 44.1 kHz sweeps from 3900 to 8100 Hz. The range turns negative at low
        // rates: at 8 kHz and depth 0.2, low is 4800 and high is 3900, and the clamp in the loop
        // then holds the cutoff at 3900.
        const float range = high - low;
        // The minimum of 1 keeps the division below from dividing by zero at very low rates. The
        // block count rounds up: 10000 samples in blocks of 4410 make 3 blocks, the last one 1180
        // long.
        const int64_t block = std::max<int64_t> (1, saturateToInt64 (0.1f * sr));
        const int64_t blocks = (n + block - 1) / block;
        const float omega = angularRate (filterPeriod);

        // One filter for the whole signal: its state carries across blocks while the
        // coefficients follow the sweep once per block, which is slow enough to be inaudible.
        auto filter = makeBiquadChain (Biquad<float> {}); // redesigned per block
        for (int64_t b = 0; b < blocks; ++b)
        {
            if (cancelRequested (params)) // a block is 100 ms of audio
                return ModuleResult::empty (sampleRate);
            const int64_t start = b * block;
            const int64_t end = std::min<int64_t> (start + block, n);
            const float phase = (static_cast<float> (start) / sr) * omega;
            const float lfo = std::sin (phase) * 0.5f + 0.5f;
            float cutoff = low + lfo * range;
            // The lower limit is tested first and so wins when top lies below it. A NaN cutoff
            // fails both comparisons and becomes top.
            cutoff = cutoff < kLowestCutoff ? kLowestCutoff : (cutoff < top ? cutoff : top);
            filter.setCoefficients (iir::lowPass (static_cast<double> (sampleRate), cutoff));
            filter.process (y + start, end - start);
            // The filter stage fills only the first half of the progress scale.
            if (b % 50 == 0)
                report (progress, static_cast<float> (b) * 0.5f / static_cast<float> (blocks), kEvolutionStage);
        }
    }

    if (amplitudeDepth > 0.05f)
    {
        const float omega = angularRate (amplitudePeriod);
        const float rest = 1.0f - amplitudeDepth;
        for (int i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            // The gain stays between 1 - depth and 1: depth 0.2 starts at 0.9 and moves between
            // 0.8 and 1.
            y[i] *= (std::sin ((static_cast<float> (i) / sr) * omega) * 0.5f + 0.5f) * amplitudeDepth + rest;
        }
    }

    peakGuard (y, n, 0.95f, 0.95f, NonFinite::silence);
    report (progress, 1.0f, kEvolutionStage);
    return out.release (n, sampleRate);
}
} // namespace vantelo
