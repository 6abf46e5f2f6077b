#include "modules/pitch/stutter.h"
#include "modules/pitch/pitch_helpers.h"

#include <limits>
#include <numbers>

namespace vantelo
{
namespace
{
constexpr std::string_view kStutterModeNames[] = { "Normal", "Reverse", "Alternate" };

constexpr ParamSpec kStutterParams[] = {
    ParamSpec::number ("slice_ms", "Slice", 80, 20, 200, "ms", 5),
    ParamSpec::number ("probability", "Probability", 0.3f, 0.1f, 0.5f, "%", 0.01f).randomFrom (0.1f, 0.25f),
    ParamSpec::number ("repeats", "Repeats", 4, 2, 8, "", 1).randomFrom (2, 4),
    ParamSpec::number ("reverse_prob", "Reverse Prob", 0.1f, 0, 0.5f, "%", 0.01f).randomFrom (0, 0.15f),
    ParamSpec::number ("decay", "Decay", 0.2f, 0, 0.5f, "%", 0.01f).randomFrom (0.1f, 0.35f),
    ParamSpec::choice ("mode", "Mode", 0, kStutterModeNames),
};
} // namespace

std::span<const ParamSpec> StutterModule::parameters() const
{
    return kStutterParams;
}

namespace
{
// A stored repeat count far past the range would multiply the output's length; 32 plays
// is four times the largest in-range count.
constexpr int64_t kMaxRepeats = 32;

/** Raised-cosine fade over the first and last f samples of a play. */
void fadeEnds (float* play, int64_t len, int64_t f)
{
    for (int64_t j = 0; j < f; ++j)
    {
        const float w = (1.0f - std::cos (static_cast<float> (j) * std::numbers::pi_v<float> / static_cast<float> (f))) * 0.5f;
        play[j] *= w;
        play[len - 1 - j] *= w;
    }
}

/** Slice length for this slice; modes 1 and 2 take one draw each. */
int64_t sliceLength (int mode, int64_t slice, Rng& rng)
{
    static constexpr float kFactors[] = { 0.5f, 1.0f, 1.0f, 2.0f };
    if (mode == 0)
        return slice;
    if (mode == 1)
        return saturateToInt64 (static_cast<float> (slice) * (uniformFloat (rng) + 0.5f));
    return saturateToInt64 (static_cast<float> (slice) * kFactors[uniformInt (rng, 0, 3)]);
}
} // namespace

ModuleResult StutterModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    const ParamReader param (kStutterParams, params, rng);
    // Resolution order is part of the sound.
    const float sliceMs = param ("slice_ms");
    const float probability = param ("probability");
    const int64_t repeats = std::min (saturateToInt64 (param ("repeats")), kMaxRepeats);
    const float reverseProb = param ("reverse_prob");
    // Past full decay a repeat would grow again ((1 - decay)^r with decay > 2 overflows).
    const float decay = std::min (param ("decay"), 1.0f);
    const int mode = saturateToInt (param ("mode"));
    report (progress, 0.0f, "stutter");

    const int64_t n = std::max (0, numSamples);
    if (n == 0)
    {
        report (progress, 1.0f, "stutter");
        return ModuleResult::empty (sampleRate);
    }

    const auto sr = static_cast<float> (sampleRate);
    const int64_t slice = std::max<int64_t> (10, saturateToInt64 (sliceMs * sr / 1000.0f));
    const int64_t fade = std::max<int64_t> (4, saturateToInt64 (sr * 0.002f));
    const FiniteInput in (input, numSamples);

    std::vector<float> output;
    output.reserve ((size_t) (n + n / 2));
    std::vector<float> play;
    const auto appendSlice = [&output] (const float* from, int64_t count) { output.insert (output.end(), from, from + count); };

    for (int64_t p = 0; p < n;)
    {
        if (cancelRequested (params)) // a look per slice
            return ModuleResult::empty (sampleRate);
        // Per slice, in this order: length draw (modes 1 and 2), stutter decision, repeat
        // count (modes 0 and 1), one reverse decision per play.
        const int64_t e = p + std::clamp<int64_t> (sliceLength (mode, slice, rng), 1, n - p);
        const int64_t len = e - p;
        const float* slicePtr = in.data() + p;
        const float u = uniformFloat (rng); // drawn for every slice, short ones included
        const bool stutters = len > 10 && probability > u;

        // Below two plays there is nothing to repeat: the slice goes through unchanged.
        if (! stutters || repeats < 2)
        {
            appendSlice (slicePtr, len);
            p = e;
            continue;
        }

        const int64_t count = mode == 2 ? repeats : uniformInt (rng, 2, repeats);
        const int64_t f = std::min (len / 4, fade);
        const auto grown = static_cast<int64_t> (output.size()) + len + (count - 1) * (len - f);
        if (grown > std::numeric_limits<int>::max())
        {
            appendSlice (slicePtr, len); // the result could not say its own length
            p = e;
            continue;
        }

        play.resize ((size_t) len);
        for (int64_t r = 0; r < count; ++r)
        {
            std::copy (slicePtr, slicePtr + len, play.begin());
            if (reverseProb > uniformFloat (rng))
                std::reverse (play.begin(), play.end());
            if (decay > 0.01f && r > 0)
            {
                const float gain = std::pow (1.0f - decay, static_cast<float> (r));
                for (auto& v : play)
                    v *= gain;
            }
            fadeEnds (play.data(), len, f);

            if (r > 0 && static_cast<int64_t> (output.size()) >= f)
            {
                float* tail = output.data() + output.size() - (size_t) f;
                for (int64_t j = 0; j < f; ++j)
                    tail[j] += play[(size_t) j];
                appendSlice (play.data() + f, len - f);
            }
            else
                appendSlice (play.data(), len);
        }
        p = e;
    }

    const auto outLen = static_cast<int64_t> (output.size());
    peakGuard (output.data(), outLen, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "stutter");

    MmapVector out (static_cast<int> (outLen));
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    std::copy (output.begin(), output.end(), out.data);
    return out.release (static_cast<int> (outLen), sampleRate);
}
} // namespace vantelo
