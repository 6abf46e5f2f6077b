/*
 * Rings a chord of band-pass filters from the input and mixes it with the dry signal. Stored
 * indices pick a row of ratios and a root frequency, and each usable product of the two tunes one
 * filter. The filters run in parallel on the same input and add into one wet buffer, which is
 * normalised only after the last of them, then mixed and peak-guarded. Names, ratios and roots are
 * matched by table position alone, so their orders must stay in step.
 */
#include "modules/pitch/resonator.h"
#include "modules/pitch/pitch_helpers.h"

namespace vantelo
{
namespace
{
// Same order as RES_PRESETS: the one index selects both the label and the ratios.
constexpr std::string_view kResonatorPresetNames[] = { "Fifth",     "Octaves",  "Major",   "Minor", "Sus4",  "Power",
                                                       "Harmonics", "Subharm.", "Gamelan", "Bells", "Drone", "Ethereal" };
constexpr std::string_view kResonatorRootNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

constexpr ParamSpec kResonatorParams[] = {
    ParamSpec::choice ("preset_index", "Preset", 0, kResonatorPresetNames),
    ParamSpec::choice ("root_index", "Root Note", 0, kResonatorRootNames),
    ParamSpec::number ("octave", "Octave", 3, 1, 5, "", 1),
    ParamSpec::number ("resonance", "Resonance", 0.85f, 0.7f, 0.95f, "%", 0.01f).randomFrom (0.75f, 0.88f),
    ParamSpec::number ("brightness", "Brightness", 1, 0.3f, 2, "", 0.01f),
    ParamSpec::number ("mix", "Mix", 0.4f, 0.1f, 0.8f, "%", 0.01f).randomFrom (0.2f, 0.5f),
};
} // namespace

std::span<const ParamSpec> ResonatorModule::parameters() const
{
    return kResonatorParams;
}

// The order inside a row matters too, since a ratio's position sets its weight in process().
const std::array<ResPreset, 12> RES_PRESETS { {
    { "fifth", { 1.0f, 1.5f } },
    { "octaves", { 0.5f, 1.0f, 2.0f } },
    { "major_chord", { 1.0f, 1.26f, 1.5f } },
    { "minor_chord", { 1.0f, 1.2f, 1.5f } },
    { "sus4", { 1.0f, 1.33f, 1.5f } },
    { "power", { 1.0f, 1.5f, 2.0f } },
    { "harmonics", { 1.0f, 2.0f, 3.0f, 4.0f } },
    { "subharmonics", { 0.5f, 0.67f, 1.0f } },
    { "gamelan", { 1.0f, 1.12f, 1.34f, 1.5f } },
    { "bells", { 1.0f, 2.0f, 2.4f, 3.0f, 4.2f } },
    { "drone", { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f } },
    { "ethereal", { 1.0f, 1.5f, 2.0f, 2.67f, 4.0f } },
} };

// These are the values for octave 1; each higher octave doubles them.
const std::array<float, 12> ROOT_FREQS { 65.41f, 69.30f, 73.42f,  77.78f, 82.41f,  87.31f,
                                         92.5f,  98.0f,  103.83f, 110.0f, 116.54f, 123.47f };

ModuleResult ResonatorModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                       const ModuleProgressFn& progress)
{
    const ParamReader param (kResonatorParams, params, rng);
    // Resolution order is part of the sound.
    const float presetIndex = param ("preset_index");
    const float rootIndex = param ("root_index");
    const float octave = param ("octave");
    const float resonance = param ("resonance");
    const float mix = boundedGain (param ("mix"));
    const float brightness = param ("brightness");
    report (progress, 0.0f, "resonator");

    const int64_t n = std::max (0, numSamples);
    if (n == 0)
    {
        report (progress, 1.0f, "resonator");
        return ModuleResult::empty (sampleRate);
    }

    // Row 12 wraps to 0 and -1 to 11. The root index wraps the same way without changing the
    // octave.
    const auto& preset = RES_PRESETS[(size_t) tableRow (presetIndex, 12)];
    // Octave 3 gives 2^2 = 4, so root C lands at 65.41 * 4 = 261.64 Hz.
    const float octaveGain = std::pow (2.0f, static_cast<float> (saturateToInt (octave)) - 1.0f);
    const float base = ROOT_FREQS[(size_t) tableRow (rootIndex, 12)] * octaveGain;
    const float nyquist = static_cast<float> (sampleRate) * 0.5f;

    // Resonance 0.85 gives 1 / 0.151, about 6.6. The cap of 12 is reached near 0.918, so settings
    // from there up to 0.95 sound alike.
    float q = 1.0f / (1.0f - resonance + 0.001f);
    // A resonance above 1.001 would give a negative Q, which has no band-pass design;
    // it rings as hard as the cap allows instead. A hugely negative stored resonance
    // gives a Q so close to 0 that the design overflows; 0.1 is already a flat band.
    if (q > 12.0f || ! (q > 0.0f))
        q = 12.0f;
    else if (q < 0.1f)
        q = 0.1f;

    const FiniteInput in (input, numSamples);
    std::vector<float> wet ((size_t) n, 0.0f);
    for (size_t k = 1; k <= preset.ratios.size(); ++k)
    {
        const float f = base * preset.ratios[k - 1];
        // Partials at or past Nyquist are skipped but keep their position's weight; a
        // zero frequency (from an absurd stored octave) has no design either.
        if (! (f < nyquist) || ! (f > 0.0f))
            continue;
        // The second partial weighs 0.5 at brightness 1 and about 0.71 at brightness 2. The first
        // stays at 1 before the Q term, whatever the brightness.
        const float gain = std::pow (1.0f / static_cast<float> (k), 1.0f / brightness) / std::sqrt (q * 0.25f);
        // A tiny negative brightness can overflow the power for k > 1; adding such a partial would
        // spoil the whole wet buffer.
        if (! std::isfinite (gain))
            continue;
        addBandPass (in.data(), wet.data(), n, sampleRate, f, q, gain, 1.0f, params.cancel);
    }
    // A cancelled filter run leaves wet incomplete, so it is dropped before it can be normalised.
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    // Brings the wet peak to 1, so the mix share does not depend on how many partials rang; the Q
    // term common to them cancels out as well. At a peak of 0.01 or less the signal is left alone,
    // which keeps near-silence from being blown up to full level.
    const float wetPeak = peakOf (wet.data(), n);
    if (wetPeak > 0.01f)
        for (auto& v : wet)
            v /= wetPeak;

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    // A mix of 0.4 adds 0.4 of the wet signal to 0.6 of the dry.
    mixWetDry (wet.data(), in.data(), out.data, n, mix);

    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "resonator");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
