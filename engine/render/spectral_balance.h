#pragma once
// The master tone EQ: measures the tonal balance of audio, labels it, and nudges a
// finished stereo generation back towards the balance of its input with a low shelf,
// a mid peak and a high shelf. Stateless free functions.

#include "core/cancel_request.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantelo
{
/** Long-term spectrum of up to 30 s of audio, in dB of mean power per FFT bin. */
struct SpectralProfile
{
    /** 20-80, 80-160, 160-320, 320-640, 640-1280, 1280-2560, 2560-5120, 5120-22050 Hz. */
    float bands[8] = { -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f, -100.0f };
    float low = -100.0f; // bands 0-2
    float mid = -100.0f; // bands 3-5
    float high = -100.0f; // bands 6-7
    float lowMinusMid = 0.0f; // the bass-to-mid ratio
    float centroidHz = 1000.0f;
    float hfEdgeHz = 0.0f; // highest frequency within 50 dB of the spectrum's peak
};

/** Corrections in dB: low shelf at 150 Hz, peak at 800 Hz, high shelf at 5 kHz. */
struct ToneEqGains
{
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
};

enum class TonalClass : int
{
    dark = 0,
    neutral = 1,
    bright = 2
};

/** "DARK", "NEUTRAL" or "BRIGHT". */
const char* tonalClassName (TonalClass tone) noexcept;

/** Measures up to 30 s after a short lead-in, in 32768-point frames with half overlap.
    right may be null (left alone is measured); fewer than 32768 samples or a rate of 0
    give the default profile. */
SpectralProfile measureSpectralProfile (const float* left, const float* right, int numSamples, int sampleRate);

TonalClass classifyTone (const SpectralProfile& profile) noexcept;

/** The balance to aim for: the bass-to-mid ratio is pulled back into a window around the
    input's (narrower on the side brightness favours), the highs towards the input's. */
SpectralProfile computeTargetProfile (const SpectralProfile& current, const SpectralProfile& input, int brightness) noexcept;

/** Bounded corrections; differences under 1 dB give 0, and without hfGate the high gain is 0. */
ToneEqGains computeToneEqGains (const SpectralProfile& current, const SpectralProfile& target, bool hfGate, int brightness) noexcept;

/** The gains with 0 for each band whose corner lies at or near Nyquist: its filter would
    not be stable there, so at such a rate the band is not part of the EQ at all. */
ToneEqGains designableToneEqGains (const ToneEqGains& gains, int sampleRate) noexcept;

/** Filters channels 0 and 1 in place (a null channel is skipped) and logs the gains, when
    a gain exceeds 0.05 dB and there are more than 3 samples. Gains are taken as
    designableToneEqGains gives them. Once cancel is set it stops part-way, unlogged. */
void applyMasterToneEQ (juce::AudioBuffer<float>& buffer, int sampleRate, const ToneEqGains& gains, CancelFlag cancel = nullptr);

} // namespace vantelo
