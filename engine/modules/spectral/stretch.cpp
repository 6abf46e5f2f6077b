#include "modules/spectral/stretch.h"
#include "dsp/dsp_guards.h"
#include "dsp/sound_presence.h"
#include "vantelo/sound_lengths.h"
#include "vantelo/saturate.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kStretchParams[] = {
    ParamSpec::unshown ("factor", 1.5f, 8),
};
} // namespace

std::span<const ParamSpec> StretchModule::parameters() const
{
    return kStretchParams;
}

namespace
{
constexpr int kFrame = 2048;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kAnalysisHop = 512;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kHopAdvance = 1.5707964f; // expected phase advance per analysis hop, per bin index
constexpr double kMaxSeconds = kLongestSoundSeconds;
} // namespace

ModuleResult StretchModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    const ParamReader param (kStretchParams, params, rng);
    float factor = param ("factor");
    report (progress, 0.0f, "stretch");
    // Too short an input, or a silent one, still finishes its progress.
    auto nothing = [&] {
        report (progress, 1.0f, "stretch");
        return ModuleResult::empty (sampleRate);
    };
    if (numSamples <= 0 || sampleRate <= 0)
        return nothing();

    // A take's leading silence is left out, as trailing silence is trimmed below:
    // stretched, a few seconds of zeros (or of a converter's last bit) before the sound
    // become the whole opening of the result, or all of it once the result is cut to its
    // target. Silence is what the chain's silence line calls it; an input that never
    // reaches the line is stretched whole. A stereo take's two channels start where the
    // pair's sound starts, so they stay one image.
    const FiniteInput whole (rawInput, numSamples);
    const float* const heard = params.heardFrom != nullptr ? params.heardFrom : whole.data();
    if (heard == nullptr)
        return ModuleResult::empty (sampleRate);
    int start = 0;
    while (start < numSamples && std::fabs (heard[start]) < kSilentPeak)
        ++start;
    // Less than a frame of it stretches to a fraction of a second, under any fade-in.
    if (start == numSamples || start < kFrame)
        start = 0;
    const float* const sound = whole.data() + start;
    numSamples -= start;

    // Keep the output within the cap, unless that would stretch by less than 1.5x.
    const double dur = (double) numSamples / sampleRate;
    if (factor * dur > kMaxSeconds && kMaxSeconds / dur >= 1.5)
        factor = std::min (factor, (float) (kMaxSeconds / dur));

    // 64-bit lengths: hop x frames overflows int for inputs above a few hundred million samples.
    const int64_t hop = saturateToInt (factor * 512.0f);
    const int64_t lastFrame = ((int64_t) numSamples - 1537) / kAnalysisHop;
    const int64_t length = std::min ((int64_t) sampleRate * kLongestSoundSeconds, hop * lastFrame + kFrame);
    if (length < kFrame || lastFrame < 0 || length > INT_MAX)
        return nothing();

    MmapVector out ((int) length);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    std::vector<float> weight ((size_t) length, 0.0f);

    StftFrame frame (kFrame, StftFrame::Synthesis::Hann);
    // Phases in double and wrapped to one turn: a float running sum loses all precision
    // after a few minutes of output and the bins drift out of coherence.
    std::vector<double> lastPhase (kBins, 0.0), synthPhase (kBins, 0.0);
    const double hopRatio = (double) hop / kAnalysisHop;

    for (int64_t i = 0; i <= lastFrame; ++i)
    {
        if (cancelRequested (params)) // once a frame
            return ModuleResult::empty (sampleRate);
        const int64_t position = i * hop;
        frame.analyse (sound, numSamples, i * kAnalysisHop);
        float* bins = frame.bins();
        for (int b = 0; b < kBins; ++b)
        {
            const float re = bins[2 * b], im = bins[2 * b + 1];
            const float m = std::sqrt (re * re + im * im);
            const double phi = std::atan2 (im, re);
            const double expected = (double) (static_cast<float> (b) * kHopAdvance);
            const double deviation = std::remainder (phi - lastPhase[(size_t) b] - expected, kTwoPi);
            lastPhase[(size_t) b] = phi;
            // The first frame is laid down as analysed: advanced from zero it would come out
            // scrambled, no longer window-shaped at its start.
            synthPhase[(size_t) b] = i == 0 ? phi
                                            : std::remainder (synthPhase[(size_t) b] + hopRatio * (expected + deviation), kTwoPi);
            double sine, cosine;
            ::sincos (synthPhase[(size_t) b], &sine, &cosine);
            bins[2 * b] = m * (float) cosine;
            bins[2 * b + 1] = m * (float) sine;
        }
        frame.overlapAdd (out.data, weight.data(), position, length);

        if (i % 100 == 0)
            report (progress, (float) ((double) i / (double) (lastFrame + 1)), "stretch");
        if (position + hop + kFrame > length)
            break;
    }

    const spectral::WeightDivisor divisor (weight.data(), length);
    for (int64_t j = 0; j < length; ++j)
        if (weight[(size_t) j] > 0.0f)
            out[(size_t) j] /= divisor (weight[(size_t) j]);

    // Trailing silence is trimmed from the count; the mapping keeps its length.
    int64_t kept = length;
    while (kept > 0 && std::fabs (out[(size_t) (kept - 1)]) < 1e-8f)
        --kept;
    if (kept == 0)
        return nothing();
    peakGuard (out.data, kept, 0.95f, 0.95f, NonFinite::keep);

    report (progress, 1.0f, "stretch");
    return out.release ((int) kept, sampleRate);
}
} // namespace vantelo
