/*
 * Fades quiet frequency bins down and lets loud ones through, or the reverse when inverted.
 * process() mirrors the input past both ends and analyses overlapping frames; targetGains then
 * turns magnitudes into gains from 0 to 1, and gateAndAdd eases a per-bin state towards them,
 * scales the bins and adds the frame to the output. That state passes from one frame to the next,
 * so gateAndAdd has to see the frames in time order.
 */
#include "modules/spectral/spectral_gate.h"
#include "dsp/dsp_guards.h"
#include "dsp/stft_frame.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr ParamSpec kSpectralGateParams[] = {
    ParamSpec::number ("threshold_db", "Threshold", -40, -60, -20, "dB", 1).randomFrom (-55, -30),
    ParamSpec::number ("attack_ms", "Attack", 10, 1, 50, "ms", 1),
    ParamSpec::number ("release_ms", "Release", 200, 50, 500, "ms", 10),
    ParamSpec::number ("frequency_smoothing", "Freq Smooth", 2, 0, 5, "", 0.1f),
    ParamSpec::number ("knee_db", "Knee", 6, 3, 12, "dB", 1).randomFrom (4, 10),
    ParamSpec::number ("inverse", "Inverse", 0, 0, 1, "%", 0.01f).randomFrom (0, 0),
    ParamSpec::number ("wet", "Wet", 0.75f, 0.5f, 1, "%", 0.01f).randomFrom (0.5f, 0.85f),
};
} // namespace

std::span<const ParamSpec> SpectralGateModule::parameters() const
{
    return kSpectralGateParams;
}

namespace
{
constexpr int kFrame = 2048;
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kPad = 2048; // mirrored samples on each side, so every output sample sees four whole frames

/** One-pole coefficient for a time constant in milliseconds, counted in hops; never
        faster than one hop. */
float hopCoefficient (float ms, int sampleRate)
{
    // At 48000 Hz a 200 ms release is 18.75 hops, so about 0.95 of the old state survives each
    // frame. A 10 ms attack is 0.94 hops and gets the floor, about 0.37.
    const float hops = ms * (float) sampleRate / 1000.0f / (float) kHop;
    return hops > 1.0f ? std::exp (-1.0f / hops) : std::exp (-1.0f);
}
} // namespace

ModuleResult SpectralGateModule::process (const float* rawInput, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                          const ModuleProgressFn& progress)
{
    const ParamReader param (kSpectralGateParams, params, rng);
    // Order of draws matters.
    const float thresholdDb = param ("threshold_db");
    const float attackMs = param ("attack_ms");
    const float releaseMs = param ("release_ms");
    const float smoothing = param ("frequency_smoothing");
    const float wet = param ("wet");
    const float kneeDb = param ("knee_db");
    const float inverse = param ("inverse");
    report (progress, 0.0f, "spectral_gate");

    // The mirrored extension reads the first and last samples: nothing to gate without them.
    const int64_t n = numSamples;
    if (n <= 0 || n + 2 * kPad > INT_MAX)
        return ModuleResult::empty (sampleRate);

    const float threshold = std::pow (10.0f, thresholdDb / 20.0f);
    const float knee = std::pow (10.0f, kneeDb / 20.0f);
    // The knee reaches equally far in dB on both sides: a threshold of -40 dB is 0.01 and a 6 dB
    // knee a factor of about 2, so bins are shut up to 0.005 and fully open from 0.02.
    const float lo = threshold / knee, hi = threshold * knee;

    const FiniteInput cleaned (rawInput, numSamples);
    const float* input = cleaned.data();
    MmapVector extended ((int) (n + 2 * kPad)), out ((int) n), weight ((int) n);
    if (extended.data == nullptr || out.data == nullptr || weight.data == nullptr)
        return ModuleResult::empty (sampleRate);
    for (int64_t a = 0; a < kPad; ++a)
    {
        // The edge sample itself is repeated: a = 0 puts input[0] right before the start. An input
        // shorter than the pad has too little to mirror, so the clamped index holds its far end
        // for the rest.
        extended[(size_t) (kPad - 1 - a)] = input[std::min (a, n - 1)];
        extended[(size_t) (n + kPad + a)] = input[std::max<int64_t> (n - 1 - a, 0)];
    }
    std::copy (input, input + n, extended.data + kPad);

    const float attack = hopCoefficient (attackMs, sampleRate);
    const float release = hopCoefficient (releaseMs, sampleRate);
    std::array<float, kBins> state {}; // every bin starts closed

    // Frames go in groups of four: their target gains do not depend on each other, and
    // smoothing them together overlaps four latency-bound recursions. The gain state
    // then follows the frames one after the other.
    constexpr int kGroup = 4;
    // Each frame holds its spectrum from analyse() until gateAndAdd(), so a group needs one object
    // per frame.
    StftFrame frames[kGroup] { StftFrame (kFrame), StftFrame (kFrame), StftFrame (kFrame), StftFrame (kFrame) };
    std::array<std::array<float, kBins>, kGroup> targets {};
    float* targetRows[kGroup] { targets[0].data(), targets[1].data(), targets[2].data(), targets[3].data() };

    auto targetGains = [&] (StftFrame& frame, std::array<float, kBins>& target) {
        for (int b = 0; b < kBins; ++b)
        {
            const float m = frame.magnitude (b);
            if (m <= lo)
                target[(size_t) b] = 0.0f;
            else if (m >= hi)
                target[(size_t) b] = 1.0f;
            else
            {
                // The position in the knee is linear in magnitude, not in dB: with edges at 0.005
                // and 0.02, a bin right at the 0.01 threshold has u = 0.33 and a target of 0.26,
                // not one half.
                const float u = (m - lo) / (hi - lo);
                target[(size_t) b] = u * u * (3.0f - 2.0f * u);
            }
        }
    };

    // The last frame starts no later than n + kPad, so it still ends inside the padded input: for
    // n = 1000 it is frame 5, covering 2560 to 4607 of 5096 samples.
    const int64_t lastFrame = (n + kPad) / kHop;
    auto gateAndAdd = [&] (StftFrame& frame, const std::array<float, kBins>& target, int64_t k) {
        float* bins = frame.bins();
        for (int b = 0; b < kBins; ++b)
        {
            float& s = state[(size_t) b];
            const float goal = target[(size_t) b];
            // Attack applies while the gain rises, release while it falls. With an attack of 0.37,
            // a closed bin with a goal of 1 reaches 0.63 after one frame and 0.86 after two.
            s = goal > s ? s * attack + (1.0f - attack) * goal : s * release + (1.0f - release) * goal;
            const float gain = s * (1.0f - inverse) + (1.0f - s) * inverse;
            bins[2 * b] *= gain;
            bins[2 * b + 1] *= gain;
        }
        // Frame k starts kPad samples before the input in extended coordinates.
        frame.overlapAdd (out.data, weight.data, k * kHop - kPad, n);
        if (k % 100 == 0)
            report (progress, (float) k / (float) (lastFrame + 1), "spectral_gate");
    };

    for (int64_t k = 0; k <= lastFrame; k += kGroup)
    {
        if (cancelRequested (params)) // once a group of frames
            return ModuleResult::empty (sampleRate);
        const int count = (int) std::min<int64_t> (kGroup, lastFrame + 1 - k);
        for (int f = 0; f < count; ++f)
        {
            frames[f].analyse (extended.data, n + 2 * kPad, (k + f) * kHop);
            targetGains (frames[f], targets[(size_t) f]);
        }
        if (smoothing > 0.1f)
        {
            spectral::smoothBothWays (targetRows, count, kBins, 1.0f / (1.0f + smoothing));
            // The inverted gain 1 - s needs a state between 0 and 1, hence targets in that range.
            for (int f = 0; f < count; ++f)
                for (auto& g : targets[(size_t) f])
                    g = std::clamp (g, 0.0f, 1.0f);
        }
        for (int f = 0; f < count; ++f)
            gateAndAdd (frames[f], targets[(size_t) f], k + f);
    }
    extended.reset();

    const float dry = 1.0f - wet;
    for (int64_t i = 0; i < n; ++i)
    {
        const float w = weight[(size_t) i];
        // Dividing by the summed weight evens out the window overlap; where almost no weight fell,
        // only the dry share is written.
        out[(size_t) i] = w > 1e-8f ? out[(size_t) i] / w * wet + input[i] * dry : input[i] * dry;
    }
    weight.reset();
    peakGuard (out.data, n, 1.0f, 0.95f, NonFinite::silence); // a wild stored threshold or wet must not leave NaNs

    report (progress, 1.0f, "spectral_gate");
    return out.release ((int) n, sampleRate);
}
} // namespace vantelo
