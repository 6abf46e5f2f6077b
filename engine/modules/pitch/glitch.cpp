/*
 * Scatters stutters, dropouts and reversals over a working copy of the input, then blends that
 * copy with the untouched input. process() turns rates and milliseconds into event counts and
 * sample lengths, and each event draws its start from rng and edits the copy in place. The passes
 * share that one buffer, so a silence can cut into a stutter and a reversal can flip the results
 * of both. Changing the order of the passes or the number of draws changes the output for a given
 * rng state.
 */
#include "modules/pitch/glitch.h"
#include "modules/pitch/pitch_helpers.h"

namespace vantelo
{
namespace
{
constexpr ParamSpec kGlitchParams[] = {
    ParamSpec::number ("stutter_rate", "Stutter Rate", 1.5f, 0.3f, 3, "Hz", 0.1f).drawnFrom (0.5f, 3).randomFrom (0.3f, 1.2f),
    ParamSpec::number ("stutter_length_ms", "Stutter Len", 80, 20, 150, "ms", 5),
    ParamSpec::number ("stutter_repeats", "Repeats", 3, 2, 6, "", 1).randomFrom (2, 4),
    ParamSpec::number ("micro_silence_rate", "Silence Rate", 0.5f, 0.2f, 1.5f, "Hz", 0.1f).randomFrom (0.2f, 0.6f),
    ParamSpec::number ("micro_silence_ms", "Silence Len", 20, 5, 50, "ms", 1).randomFrom (5, 20),
    ParamSpec::number ("reverse_rate", "Reverse Rate", 0.3f, 0.1f, 0.5f, "%", 0.01f).randomFrom (0.1f, 0.25f),
    ParamSpec::number ("reverse_length_ms", "Reverse Len", 150, 50, 300, "ms", 10),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.3f, 0.7f, "%", 0.01f).randomFrom (0.3f, 0.5f),
};
} // namespace

std::span<const ParamSpec> GlitchModule::parameters() const
{
    return kGlitchParams;
}

namespace
{
/** A gain ramp j / f as the quotient of two integers in single precision. */
inline float ramp (int64_t j, int64_t f) noexcept
{
    // f must not be 0; callers either test their fade length first or pass at least 1.
    return static_cast<float> (j) / static_cast<float> (f);
}

/** Start of one event of the given length: uniform over 0 .. max(1, n - span) - 1. Drawn
    for every event, also one that will not fit. */
int64_t drawStart (Rng& rng, int64_t n, int64_t span)
{
    // With n = 1000 and span = 300 the last possible start is 699, so the event ends at 999 at the
    // latest. A span of n or more always gives start 0.
    return uniformInt (rng, 0, std::max<int64_t> (1, n - span) - 1);
}

// repeats counts the original segment too, so 3 means two copies written after it. The source
// segment itself is left as it was.
void stutterEvent (float* out, int64_t n, int64_t s, int64_t len, int64_t repeats, int64_t fade, std::vector<float>& seg)
{
    if (s + len > n)
        return;
    seg.assign (out + s, out + s + len);
    // Copies that would run past the end are left out whole: n = 1000, s = 750, len = 100 and
    // repeats = 3 writes 850 to 949 and skips the next one.
    for (int64_t k = 1; k < repeats && s + (k + 1) * len <= n; ++k)
    {
        float* dst = out + s + k * len;
        for (int64_t j = 0; j < len; ++j)
        {
            float g = 1.0f;
            if (fade > 0)
            {
                // With len = 3528 and fade = 50 the gain climbs 0, 0.02 up to 0.98, holds at 1,
                // then falls from 0.98 at j = 3478 to 0 at j = 3527. Each copy thus starts and
                // ends at zero, which avoids a step at the joins.
                if (j < fade)
                    g = ramp (j, fade);
                else if (j >= len - fade)
                    g = ramp (len - 1 - j, fade);
            }
            dst[j] = g * seg[(size_t) j];
        }
    }
}

// The gains multiply what is already there, so overlapping silences deepen each other's edges and
// never bring sound back.
void silenceEvent (float* out, int64_t n, int64_t s, int64_t len, int64_t fade)
{
    if (s + len > n)
        return;
    float* span = out + s;
    if (fade == 0)
    {
        std::fill (span, span + len, 0.0f);
        return;
    }
    for (int64_t j = 0; j < len; ++j)
    {
        // For len = 882 and fade = 20 the gain goes from 1 down to 0.05, stays at 0 for 842
        // samples, then rises from 0 to 0.95.
        if (j < fade)
            span[j] *= 1.0f - ramp (j, fade);
        else if (j < len - fade)
            span[j] = 0.0f;
        else
            span[j] *= ramp (j - (len - fade), fade);
    }
}

// Needs 1 <= xfade <= len, which process() ensures, so that the saved edges lie inside the segment
// and ramp() has a divisor.
void reversalEvent (float* out, int64_t n, int64_t s, int64_t len, int64_t xfade, std::vector<float>& head, std::vector<float>& tail)
{
    const int64_t e = s + len;
    if (e > n)
        return;
    // Both edges are saved before the reversal overwrites them, because the crossfades need the
    // original samples.
    head.assign (out + s, out + s + xfade);
    tail.assign (out + e - xfade, out + e);
    std::reverse (out + s, out + e);
    for (int64_t j = 0; j < xfade; ++j)
    {
        // One ramp serves both ends: at the start it leads from the original into the reversed
        // audio, at the end from the reversed back to the original. At j = 0 the first sample is
        // therefore still the original one, joining the audio before it without a jump.
        const float g = ramp (j, xfade);
        out[s + j] = g * out[s + j] + (1.0f - g) * head[(size_t) j];
        out[e - xfade + j] = g * tail[(size_t) j] + (1.0f - g) * out[e - xfade + j];
    }
}
} // namespace

ModuleResult GlitchModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                    const ModuleProgressFn& progress)
{
    const ParamReader param (kGlitchParams, params, rng);
    // Resolution order is part of the sound.
    const float stutterRate = param ("stutter_rate");
    const float stutterMs = param ("stutter_length_ms");
    const float stutterRepeats = param ("stutter_repeats");
    const float silenceRate = param ("micro_silence_rate");
    const float silenceMs = param ("micro_silence_ms");
    const float reverseRate = param ("reverse_rate");
    const float reverseMs = param ("reverse_length_ms");
    const float wet = boundedGain (param ("wet"));
    report (progress, 0.0f, "glitch");

    const int64_t n = std::max (0, numSamples);
    const auto sr = static_cast<float> (sampleRate);
    const float duration = static_cast<float> (n) / sr;
    // Stored values far out of range are bounded by the signal: at most one event per
    // sample, no span longer than the signal plus one (which then never fits).
    const auto count = [n] (float rate, float seconds) { return std::clamp<int64_t> (saturateToInt64 (rate * seconds), 0, n); };
    const auto length = [n, sr] (float ms) { return std::clamp<int64_t> (saturateToInt64 (ms * sr / 1000.0f), 0, n + 1); };

    // Ten seconds at a rate of 1.5 give 15 stutters; micro_silence_rate and reverse_rate are
    // likewise taken as events per second.
    const int64_t stutterCount = count (stutterRate, duration);
    const int64_t stutterLen = length (stutterMs);
    // The bound also keeps repeats * stutterLen within int64_t: both factors are at most n + 1, so
    // at most 2^31 each.
    const int64_t repeats = std::clamp<int64_t> (saturateToInt64 (stutterRepeats), 0, n + 1);
    const int64_t silenceCount = count (silenceRate, duration);
    const int64_t silenceLen = length (silenceMs);
    const int64_t reverseCount = count (reverseRate, duration);
    const int64_t reverseLen = length (reverseMs);

    // Segments shorter than 4 samples get a fade of 0 and hard edges. A quarter of the length at
    // most leaves room for both fades.
    const int64_t stutterFade = std::min<int64_t> (stutterLen / 4, 50);
    const int64_t silenceFade = std::min<int64_t> (silenceLen / 4, 20);
    // At 44100 Hz, 3 ms is 132 samples; a quarter of a shorter reversal takes over when it is
    // smaller. The minimum of 1 keeps the ramp's divisor above zero.
    const int64_t crossfade = std::max<int64_t> (1, std::min (saturateToInt64 (sr * 0.003f), reverseLen / 4));

    const FiniteInput in (input, numSamples);
    MmapVector out;
    // For n = 0 nothing is allocated, and the counts, clamped to n, keep every event loop from
    // running.
    if (n > 0)
    {
        out.allocate (numSamples);
        if (out.data == nullptr)
            return ModuleResult::empty (sampleRate);
        std::copy (in.data(), in.data() + n, out.data);
    }

    // Starts are drawn in this order: every stutter, every silence, every reversal.
    std::vector<float> seg, head, tail;
    if (stutterCount > 0 && stutterLen > 0)
        for (int64_t i = 0; i < stutterCount && ! cancelRequested (params); ++i) // a look per event
            stutterEvent (out.data, n, drawStart (rng, n, repeats * stutterLen), stutterLen, repeats, stutterFade, seg);
    report (progress, 0.33f, "glitch");

    if (silenceCount > 0 && silenceLen > 0)
        for (int64_t i = 0; i < silenceCount && ! cancelRequested (params); ++i)
            silenceEvent (out.data, n, drawStart (rng, n, silenceLen), silenceLen, silenceFade);
    report (progress, 0.66f, "glitch");

    if (reverseCount > 0 && reverseLen > 0)
        for (int64_t i = 0; i < reverseCount && ! cancelRequested (params); ++i)
            reversalEvent (out.data, n, drawStart (rng, n, reverseLen), reverseLen, crossfade, head, tail);

    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    // out is both the wet source and the destination, while the dry share comes from in, which the
    // events never touched.
    mixWetDry (out.data, in.data(), out.data, n, wet);
    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "glitch");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
