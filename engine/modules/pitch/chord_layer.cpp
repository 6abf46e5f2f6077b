/*
 * Adds pitch-shifted copies of a channel to the dry signal, one for each interval of the chosen
 * chord. The output mapping starts as a copy of the dry input, and each voice is detuned,
 * resampled into a shared scratch buffer, scaled by the voice gain and summed in. The generator
 * serves the parameters first and then one draw per voice in table order, so reordering either
 * changes the sound. The peak guard runs once, over the finished sum.
 */
#include "modules/pitch/chord_layer.h"
#include "modules/pitch/pitch_helpers.h"
#include "modules/pitch/pitch_shift_core.h"

namespace vantelo
{
namespace
{
constexpr std::string_view kChordLayerChordNames[] = { "Fifth", "Octave",  "Oct. Down", "Fifths",   "Major", "Minor",
                                                       "Sus2",  "Sus4",    "Add9",      "Min Add9", "7th",   "Maj7",
                                                       "Min7",  "Ambient", "Drone",     "Shimmer" };

constexpr ParamSpec kChordLayerParams[] = {
    ParamSpec::choice ("chord_index", "Chord", 0, kChordLayerChordNames),
    ParamSpec::number ("voice_gain", "Voice Gain", 0.5f, 0.15f, 0.85f, "%", 0.01f).randomFrom (0.25f, 0.5f),
    ParamSpec::number ("detune_cents", "Detune", 10, 0, 30, "ct", 1).randomFrom (5, 15),
};
} // namespace

std::span<const ParamSpec> ChordLayerModule::parameters() const
{
    return kChordLayerParams;
}

// Intervals are semitones relative to the input; the root is not listed because the dry signal
// supplies it. Rows must keep the order of kChordLayerChordNames, since the same index picks both
// the label and the row.
const std::array<ChordType, 16> CHORD_TYPES { {
    { "fifth", { 7 } },
    { "octave", { 12 } },
    { "octave_down", { -12 } },
    { "fifths", { 7, -5 } },
    { "major", { 4, 7 } },
    { "minor", { 3, 7 } },
    { "sus2", { 2, 7 } },
    { "sus4", { 5, 7 } },
    { "add9", { 4, 7, 14 } },
    { "minor_add9", { 3, 7, 14 } },
    { "seventh", { 4, 7, 10 } },
    { "major_seventh", { 4, 7, 11 } },
    { "minor_seventh", { 3, 7, 10 } },
    { "ambient_stack", { 7, 12, 19 } },
    { "drone_low", { -12, -5 } },
    { "shimmer", { 12, 19, 24 } },
} };

namespace
{
// A downward shift needs an intermediate buffer of n / ratio samples; four octaves down
// (16 times the input) is far past any chord and detune, and keeps a stored absurd
// detune from asking for unbounded memory.
constexpr float kLowestShift = -48.0f;
} // namespace

ModuleResult ChordLayerModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                        const ModuleProgressFn& progress)
{
    const ParamReader param (kChordLayerParams, params, rng);
    // Resolution order is part of the sound.
    const float chordIndex = param ("chord_index");
    const float voiceGain = boundedGain (param ("voice_gain"));
    const float detuneCents = param ("detune_cents");

    const auto& intervals = CHORD_TYPES[(size_t) tableRow (chordIndex, 16)].intervals;
    const auto numVoices = static_cast<int> (intervals.size());
    report (progress, 0.0f, "chord_layer");

    const int64_t n = std::max (0, numSamples);
    const FiniteInput dry (input, numSamples);
    MmapVector out;
    if (n > 0)
    {
        out.allocate (numSamples);
        if (out.data == nullptr)
            return ModuleResult::empty (sampleRate);
        std::copy (dry.data(), dry.data() + n, out.data);
    }

    std::vector<float> voice;
    for (int v = 0; v < numVoices; ++v)
    {
        // One detune draw per voice, also for a silent or empty voice.
        const float u = 2.0f * uniformFloat (rng) - 1.0f;
        // Detune is in cents, hence the division by 100: interval 7 with u = 0.5 and a detune of
        // 10 gives 7.05 semitones.
        const float s = static_cast<float> (intervals[(size_t) v]) + u * detuneCents / 100.0f;

        if (n > 0)
        {
            // Less than one cent from unison, the dry signal is added directly without resampling.
            // No table interval is 0, so only a stored detune far beyond its range leads here. A
            // NaN shift fails this test and the next, and its voice is left out.
            if (std::fabs (s) < 0.01f)
            {
                for (int64_t i = 0; i < n; ++i)
                    out[(size_t) i] += dry.data()[i] * voiceGain;
            }
            else if (! std::isnan (s))
            {
                const float ratio = std::pow (2.0f, std::max (s, kLowestShift) / 12.0f);
                // Length of the resampled signal: for 44100 samples, 12 semitones up (ratio 2)
                // gives 22050 and 12 down (ratio 0.5) gives 88200. A very short input shifted up
                // can come out at 0, and the voice is then skipped.
                const int64_t m = saturateToInt64 (static_cast<float> (n) / ratio);
                if (m >= 1)
                {
                    // The size is the same for every voice, so the buffer is allocated at most
                    // once per call.
                    voice.resize ((size_t) n);
                    shiftByResampling (dry.data(), n, ratio, m, sampleRate, voice.data(), params.cancel);
                    // Tested before mixing, so a voice whose shift was cancelled is not added to
                    // the output.
                    if (cancelRequested (params))
                        return ModuleResult::empty (sampleRate);
                    for (int64_t i = 0; i < n; ++i)
                        out[(size_t) i] += voice[(size_t) i] * voiceGain;
                }
            }
        }
        report (progress, static_cast<float> (v + 1) / static_cast<float> (numVoices), "chord_layer");
    }

    // The guard waits for the last voice because the level depends on the whole sum: three
    // full-scale voices in phase at gain 0.5 would bring a full-scale input to 2.5.
    if (n > 0)
        peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "chord_layer");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
