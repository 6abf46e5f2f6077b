#pragma once
// Measurements and level stages that work on one channel of samples: the chain end's
// soft limit, the resonance tamer and true-peak estimate it shares with the mastering,
// and the diagnostics of the chain log and the module self-test.

#include "core/cancel_request.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <xmmintrin.h>

namespace vantelo
{
/** The shared level ceiling: -1 dBFS / -1 dBTP. */
inline constexpr float kCeiling = 0.8912509f;

/** True when a band-pass, shelf or peak at freqHz can be designed at this rate: the
    makers' formulas put poles outside the unit circle at and just below Nyquist, which
    low-rate inputs reach. */
inline bool designableBelowNyquist (float freqHz, int sampleRate) noexcept
{
    return freqHz < 0.49f * static_cast<float> (sampleRate);
}

/** Peak, RMS (double-precision sum) and count of samples above 1e-4; all 0 for no samples. */
void analyzeAudio (const float* samples, int count, float& peak, float& rms, int& nonZero);

/** Low (< 500 Hz), mid (< 2 kHz) and high energy fractions of a centred 4096-sample window. */
void computeBandEnergies (const float* samples, int count, int sampleRate, float& low, float& mid, float& high);

/** Squared coefficient of variation of the block RMS levels; 0 for fewer than two blocks. */
float computeBlockRmsVariance (const float* samples, int count, int blockSize);

/** Called for every band the tamer cuts: probe frequency, band energy, mean energy, cut. */
using ResonanceCutFn = std::function<void (float freqHz, float energy, float meanEnergy, float cut)>;

/** Cuts bands whose energy exceeds k times the mean of ten probe bands, measured once over
    the centred 30 s of all channels. Null channels are skipped but still counted; a probe
    too close to Nyquist to design counts as energy 0 and is never cut. Once cancel is set
    the cuts stop between blocks, leaving the channels part-cut. */
void tameResonances (float* const* channels, int numChannels, int numSamples, int sampleRate, float k,
                     const ResonanceCutFn& onCut = {}, CancelFlag cancel = nullptr);

/** Largest magnitude of the cubic Hermite curve at 1/4, 1/2 and 3/4 of the interval from
    x[k] to x[k + 1] (tangents from the neighbours); needs 1 <= k <= count - 3. */
inline float hermiteIntervalPeak (const float* x, int k) noexcept
{
    const float m0 = (x[k + 1] - x[k - 1]) * 0.5f;
    const float m1 = (x[k + 2] - x[k]) * 0.5f;
    const float p1 = 0.84375f * x[k] + 0.140625f * m0 + 0.15625f * x[k + 1] - 0.046875f * m1;
    const float p2 = 0.5f * x[k] + 0.125f * m0 + 0.5f * x[k + 1] - 0.125f * m1;
    const float p3 = 0.15625f * x[k] + 0.046875f * m0 + 0.84375f * x[k + 1] - 0.140625f * m1;
    return std::max (std::max (std::abs (p1), std::abs (p2)), std::abs (p3));
}

/** hermiteIntervalPeak of the four intervals k .. k + 3 at once (needs 1 <= k and
    k + 3 <= count - 3): every lane does the scalar arithmetic in the same order and takes
    the maxima in the same order (_mm_max_ps (b, a) returns what std::max (a, b) does). */
inline __m128 hermiteIntervalPeak4 (const float* x, int k) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f), half = _mm_set1_ps (0.5f);
    const __m128 xm = _mm_loadu_ps (x + k - 1), x0 = _mm_loadu_ps (x + k);
    const __m128 x1 = _mm_loadu_ps (x + k + 1), x2 = _mm_loadu_ps (x + k + 2);
    const __m128 m0 = _mm_mul_ps (_mm_sub_ps (x1, xm), half);
    const __m128 m1 = _mm_mul_ps (_mm_sub_ps (x2, x0), half);
    const auto at = [&] (float h00, float h10, float h01, float h11) {
        const __m128 a = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (h00), x0), _mm_mul_ps (_mm_set1_ps (h10), m0));
        return _mm_andnot_ps (sign,
                              _mm_sub_ps (_mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (h01), x1)), _mm_mul_ps (_mm_set1_ps (h11), m1)));
    };
    const __m128 p1 = at (0.84375f, 0.140625f, 0.15625f, 0.046875f);
    const __m128 p2 = at (0.5f, 0.125f, 0.5f, 0.125f);
    const __m128 p3 = at (0.15625f, 0.046875f, 0.84375f, 0.140625f);
    return _mm_max_ps (p3, _mm_max_ps (p2, p1));
}

/** Largest of the sample peak and cubic-Hermite inter-sample values at 1/4, 1/2 and 3/4. */
float estimateTruePeak (const float* samples, int count);

/** True peak as a loudness meter reads it from the file (ITU-R BS.1770-4, Annex 2): the
    largest magnitude among the samples and the signal interpolated four times by the
    Annex's 48-tap polyphase filter, with silence before and after the samples. The cubic
    estimate above reads up to a few tenths of a dB low on content near Nyquist. */
float oversampledTruePeak (const float* samples, int count);

/** The part of oversampledTruePeak read from samples first .. last - 1: those samples and
    the outputs whose newest sample is one of them (with last == count also the eleven
    outputs after the end). A maximum does not depend on how it is split, so the largest
    of the parts of any split of 0 .. count is oversampledTruePeak itself. */
float oversampledTruePeak (const float* samples, int count, int first, int last);

/** The chain end's finish: 25 Hz high-pass, resonance taming, soft clip above 0.9 and a
    true-peak ceiling at kCeiling, in place. With beside, what follows the high-pass runs
    on a thread of its own right behind it (the same samples, sooner where a core is free
    for it). Once cancel is set it stops between blocks or passes, leaving the samples
    part-done. */
void softLimit (float* samples, int count, int sampleRate, CancelFlag cancel = nullptr, bool beside = false);
} // namespace vantelo
