/*
 * Colours a signal with the resonances of one vowel: process() reads its settings, lets three
 * band-passes add into one shared wet buffer, then blends that buffer with the dry input and
 * limits the peak. The settings are read before the return for empty input, so rng advances the
 * same way whatever the length. A cancel or a failed allocation gives an empty result at the given
 * sample rate.
 */
#include "modules/pitch/formant.h"
#include "modules/pitch/pitch_helpers.h"

namespace vantelo
{
namespace
{
// The choice index selects a row of VOWELS, so these labels must keep that table's order and
// count.
constexpr std::string_view kFormantVowelNames[] = { "A", "E", "I", "O", "U", "AE", "OE", "OU" };

constexpr ParamSpec kFormantParams[] = {
    ParamSpec::choice ("vowel_index", "Vowel", 0, kFormantVowelNames),
    ParamSpec::number ("intensity", "Intensity", 0.5f, 0.3f, 0.8f, "%", 0.01f).randomFrom (0.3f, 0.5f),
    ParamSpec::number ("formant_shift", "Formant Shift", 0, -200, 200, "Hz", 5),
    ParamSpec::number ("wet", "Wet", 0.6f, 0.4f, 0.9f, "%", 0.01f).randomFrom (0.3f, 0.5f),
    ParamSpec::unshown ("max_formant_freq", 3000, 3000),
};
} // namespace

std::span<const ParamSpec> FormantModule::parameters() const
{
    return kFormantParams;
}

const std::array<VowelInfo, 8> VOWELS { {
    { "A", 800.0f, 100.0f, 1200.0f, 120.0f, 2500.0f, 150.0f },
    { "E", 400.0f, 80.0f, 2000.0f, 100.0f, 2550.0f, 120.0f },
    { "I", 280.0f, 60.0f, 2250.0f, 90.0f, 2900.0f, 100.0f },
    { "O", 450.0f, 80.0f, 800.0f, 100.0f, 2500.0f, 120.0f },
    { "U", 325.0f, 60.0f, 700.0f, 80.0f, 2530.0f, 100.0f },
    { "AE", 660.0f, 90.0f, 1700.0f, 110.0f, 2400.0f, 130.0f },
    { "OE", 500.0f, 85.0f, 1500.0f, 100.0f, 2450.0f, 120.0f },
    { "OU", 400.0f, 70.0f, 1000.0f, 90.0f, 2200.0f, 110.0f },
} };

// The weights sum to 1.0, with the first formant weighted most.
const std::array<float, 3> formantGains { 0.5f, 0.33f, 0.17f };

ModuleResult FormantModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                     const ModuleProgressFn& progress)
{
    const ParamReader param (kFormantParams, params, rng);
    // Resolution order is part of the sound; the fixed upper limit still takes its draws.
    const float vowelIndex = param ("vowel_index");
    const float intensity = boundedGain (param ("intensity"));
    const float formantShift = param ("formant_shift");
    const float wetShare = boundedGain (param ("wet"));
    const float maxFormantFreq = param ("max_formant_freq");
    report (progress, 0.0f, "formant");

    const int64_t n = std::max (0, numSamples);
    if (n == 0)
    {
        report (progress, 1.0f, "formant");
        return ModuleResult::empty (sampleRate);
    }

    const VowelInfo& vowel = VOWELS[(size_t) tableRow (vowelIndex, 8)];
    const float nyquist = static_cast<float> (sampleRate) * 0.5f;
    // Keeps 100 Hz clear of Nyquist. At 44100 Hz that bound is 21950, so a limit of 3000 decides:
    // the third formant of I, shifted by +200, drops from 3100 to 3000.
    const float fmax = std::min (nyquist - 100.0f, maxFormantFreq);
    const std::array<std::array<float, 2>, 3> formants {
        { { vowel.f1, vowel.bw1 }, { vowel.f2, vowel.bw2 }, { vowel.f3, vowel.bw3 } }
    };

    const FiniteInput in (input, numSamples);
    std::vector<float> wet ((size_t) n, 0.0f);
    for (size_t i = 0; i < 3; ++i)
    {
        float f = formants[i][0] + formantShift;
        // The 100 Hz floor is applied without looking at fmax, so at a very low sample rate f can
        // still reach Nyquist; the test below catches that case too.
        f = f < 100.0f ? 100.0f : std::min (fmax, f);
        // A limit at or below 0 Hz (a very low sample rate or stored limit) leaves no
        // frequency a band-pass can be designed for; that formant stays silent.
        if (! (f > 0.0f && f < nyquist))
            continue;
        // The bandwidth does not follow the shift: A's first formant gives 800 / 100 = 8, but 600
        // / 100 = 6 when shifted by -200. E's second, 2000 / 100 = 20, is held at 10.
        const float q = std::clamp (f / formants[i][1], 1.0f, 10.0f);
        addBandPass (in.data(), wet.data(), n, sampleRate, f, q, formantGains[i], intensity, params.cancel);
    }
    // A cancel can leave wet with only part of the formants, so it is dropped before the mix.
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    mixWetDry (wet.data(), in.data(), out.data, n, wetShare);

    peakGuard (out.data, n, 1.0f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "formant");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
