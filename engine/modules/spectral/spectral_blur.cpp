#include "modules/spectral/spectral_blur.h"
#include "dsp/dsp_guards.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kSpectralBlurParams[] = {
    ParamSpec::number ("blur_amount", "Blur Amount", 2, 0.3f, 8, "", 0.1f).randomFrom (1, 6),
    ParamSpec::number ("time_blur", "Time Blur", 1.5f, 0.2f, 5, "s", 0.1f),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.2f, 0.9f, "%", 0.01f).randomFrom (0.35f, 0.85f),
};
} // namespace

std::span<const ParamSpec> SpectralBlurModule::parameters() const
{
    return kSpectralBlurParams;
}

namespace
{
constexpr int kFrame = 2048;
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;

/** Two rounds of a forward then backward one-pole smoother across frames, for every
        bin at once: row by row, so a long input is walked in memory order. */
void smoothAcrossFrames (float* rows, int64_t frames, float alpha, CancelFlag cancel)
{
    const float keep = 1.0f - alpha;
    for (int round = 0; round < 2; ++round)
    {
        if (cancelRequested (cancel)) // between passes over the whole matrix
            return;
        for (int64_t f = 1; f < frames; ++f)
        {
            const float* prev = rows + (f - 1) * kBins;
            float* row = rows + f * kBins;
            for (int k = 0; k < kBins; ++k)
                row[k] = keep * prev[k] + alpha * row[k];
        }
        if (cancelRequested (cancel))
            return;
        for (int64_t f = frames - 2; f >= 0; --f)
        {
            const float* next = rows + (f + 1) * kBins;
            float* row = rows + f * kBins;
            for (int k = 0; k < kBins; ++k)
                row[k] = keep * next[k] + alpha * row[k];
        }
    }
}
} // namespace

ModuleResult SpectralBlurModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                          const ModuleProgressFn& progress)
{
    const ParamReader param (kSpectralBlurParams, params, rng);
    // Order of draws matters.
    const float blurAmount = param ("blur_amount");
    const float timeBlur = param ("time_blur");
    const float wet = param ("wet");
    report (progress, 0.0f, "spectral_blur");

    const int64_t n = numSamples;
    if (n <= 0)
        return ModuleResult::empty (sampleRate);
    const int64_t frames = n >= kFrame ? 1 + (n - kFrame) / kHop : 1;
    if (frames * kBins > INT_MAX)
        return ModuleResult::empty (sampleRate);

    const FiniteInput cleaned (rawInput, numSamples);
    const float* input = cleaned.data();
    StftFrame frame (kFrame);

    MmapVector magnitudes ((int) (frames * kBins));
    if (magnitudes.data == nullptr)
        return ModuleResult::empty (sampleRate);
    for (int64_t f = 0; f < frames; ++f)
    {
        if (cancelRequested (params)) // once a frame
            return ModuleResult::empty (sampleRate);
        frame.analyse (input, n, f * kHop);
        float* row = magnitudes.data + f * kBins;
        for (int k = 0; k < kBins; ++k)
            row[k] = frame.magnitude (k);
    }
    report (progress, 0.3f, "spectral_blur");

    if (blurAmount >= 0.1f)
    {
        // Four frames at a time: independent recursions that overlap.
        const float alpha = 1.0f / (1.0f + blurAmount);
        for (int64_t f = 0; f < frames; f += 4)
        {
            if (cancelRequested (params))
                return ModuleResult::empty (sampleRate);
            const int count = (int) std::min<int64_t> (4, frames - f);
            float* rows[4];
            for (int r = 0; r < count; ++r)
                rows[r] = magnitudes.data + (f + r) * kBins;
            spectral::smoothBothWays (rows, count, kBins, alpha);
        }
    }
    report (progress, 0.45f, "spectral_blur");

    if (timeBlur > 0.1f && frames >= 3)
        smoothAcrossFrames (magnitudes.data, frames, 1.0f / (1.0f + timeBlur), params.cancel);
    report (progress, 0.6f, "spectral_blur");

    MmapVector out ((int) n), weight ((int) n);
    if (out.data == nullptr || weight.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // Rather than storing each bin's phase and rebuilding it with a cosine and a sine,
    // the frame is analysed again and each bin rescaled to its blurred magnitude: the
    // same spectrum, no arctangent, and half the matrix memory.
    for (int64_t f = 0; f < frames; ++f)
    {
        if (cancelRequested (params))
            return ModuleResult::empty (sampleRate);
        frame.analyse (input, n, f * kHop);
        const float* row = magnitudes.data + f * kBins;
        float* bins = frame.bins();
        for (int k = 0; k < kBins; ++k)
        {
            const float m = frame.magnitude (k);
            if (m > 0.0f)
            {
                const float g = row[k] / m;
                bins[2 * k] *= g;
                bins[2 * k + 1] *= g;
            }
            else
            {
                bins[2 * k] = row[k]; // a silent bin's phase reads as 0
                bins[2 * k + 1] = 0.0f;
            }
        }
        frame.overlapAdd (out.data, weight.data, f * kHop, n);
    }
    magnitudes.reset();

    spectral::divideOrKeepDry (out.data, weight.data, input, n);
    weight.reset();

    spectral::matchLevelMixAndCeil (out.data, input, n, wet);
    report (progress, 1.0f, "spectral_blur");
    return out.release ((int) n, sampleRate);
}
} // namespace vantelo
