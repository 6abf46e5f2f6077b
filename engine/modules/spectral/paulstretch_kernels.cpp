#include "modules/spectral/paulstretch_kernels.h"

#include "core/wide_simd.h"
#include "dsp/sse_math.h"

#include <algorithm>

namespace vantelo::paulstretch
{
namespace
{
/** The frame loops below, eight samples a step while eight are left (AVX2 only);
        each returns how many samples it did. Every lane does the four-lane operations in
        the same order, so the samples are the same bits. */
__attribute__ ((target ("avx2"))) int windowEight (float* dst, const float* src, const float* window, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (dst + i, _mm256_mul_ps (_mm256_loadu_ps (window + i), _mm256_loadu_ps (src + i)));
    return i;
}

/** out + window x (frame x scale) into out, or, with fresh, 0 + that (see overlapStoreScaled). */
__attribute__ ((target ("avx2"))) int overlapEight (float* out, const float* frame, const float* window, float scale, int count,
                                                    bool fresh) noexcept
{
    const __m256 s = _mm256_set1_ps (scale);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 w = _mm256_mul_ps (_mm256_loadu_ps (window + i), _mm256_mul_ps (_mm256_loadu_ps (frame + i), s));
        _mm256_storeu_ps (out + i, _mm256_add_ps (fresh ? _mm256_setzero_ps() : _mm256_loadu_ps (out + i), w));
    }
    return i;
}
} // namespace

/** Windowed copy of N input samples into the FFT buffer. */
void windowInto (float* dst, const float* src, const float* window, int N) noexcept
{
    for (int i = hasWideFloatLanes() ? windowEight (dst, src, window, N) : 0; i < N; i += 4)
        _mm_storeu_ps (dst + i, _mm_mul_ps (_mm_loadu_ps (window + i), _mm_loadu_ps (src + i)));
}

/** A frame's drawn phases, uniform floats in [0, 2 pi), from one raw draw per bin
        (count a multiple of four); raw may be the phases' own memory. */
void drawnPhases (const uint32_t* raw, float* phase, size_t count) noexcept
{
    const __m128 twoPi = _mm_set1_ps (kTwoPi);
    for (size_t b = 0; b < count; b += 4)
        _mm_storeu_ps (phase + b,
                       _mm_mul_ps (twoPi, ssemath::unitFloats (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (raw + b)))));
}

/** From the second frame on, each bin moves 70 % of the way from its previous phase
        towards the drawn one along the shorter arc; phase holds the drawn phases and
        receives the new ones (count a multiple of four). Phases are kept reduced to
        [0, 2 pi): the same angles, and a bounded argument for the sine. */
void smoothPhases (const float* previous, float* phase, size_t count) noexcept
{
    const __m128 twoPi = _mm_set1_ps (kTwoPi);
    const __m128 pi = _mm_set1_ps (3.1415927f);
    for (size_t b = 0; b < count; b += 4)
    {
        const __m128 prev = _mm_loadu_ps (previous + b);
        __m128 d = _mm_sub_ps (_mm_loadu_ps (phase + b), prev);
        d = _mm_sub_ps (d, _mm_and_ps (_mm_cmpgt_ps (d, pi), twoPi));
        d = _mm_add_ps (d, _mm_and_ps (_mm_cmplt_ps (d, _mm_sub_ps (_mm_setzero_ps(), pi)), twoPi));
        __m128 phi = _mm_add_ps (prev, _mm_mul_ps (_mm_set1_ps (0.7f), d));
        phi = _mm_add_ps (phi, _mm_and_ps (_mm_cmplt_ps (phi, _mm_setzero_ps()), twoPi));
        phi = _mm_sub_ps (phi, _mm_and_ps (_mm_cmpge_ps (phi, twoPi), twoPi));
        _mm_storeu_ps (phase + b, phi);
    }
}

/** drawnPhases and then, where previous is not null, smoothPhases over the same bins,
        eight bins a step while eight are left (AVX2 only); returns how many it did, a
        multiple of eight. Every lane does the four-lane operations in the same order, so
        the phases are the same bits. */
__attribute__ ((target ("avx2"))) size_t drawAndSmoothEight (const float* previous, float* phase, size_t count) noexcept
{
    const __m256 twoPi = _mm256_set1_ps (kTwoPi);
    const __m256 pi = _mm256_set1_ps (3.1415927f);
    const __m256 minusPi = _mm256_sub_ps (_mm256_setzero_ps(), pi);
    const __m256 pull = _mm256_set1_ps (0.7f);
    size_t b = 0;
    for (; b + 8 <= count; b += 8)
    {
        const __m256 drawn = _mm256_mul_ps (
            twoPi, ssemath::unitFloatsEight (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (phase + b))));
        if (previous == nullptr)
        {
            _mm256_storeu_ps (phase + b, drawn);
            continue;
        }
        const __m256 prev = _mm256_loadu_ps (previous + b);
        __m256 d = _mm256_sub_ps (drawn, prev);
        d = _mm256_sub_ps (d, _mm256_and_ps (_mm256_cmp_ps (d, pi, _CMP_GT_OS), twoPi));
        d = _mm256_add_ps (d, _mm256_and_ps (_mm256_cmp_ps (d, minusPi, _CMP_LT_OS), twoPi));
        __m256 phi = _mm256_add_ps (prev, _mm256_mul_ps (pull, d));
        phi = _mm256_add_ps (phi, _mm256_and_ps (_mm256_cmp_ps (phi, _mm256_setzero_ps(), _CMP_LT_OS), twoPi));
        phi = _mm256_sub_ps (phi, _mm256_and_ps (_mm256_cmp_ps (phi, twoPi, _CMP_GE_OS), twoPi));
        _mm256_storeu_ps (phase + b, phi);
    }
    return b;
}

namespace
{
/** rephaseFour on bins 0 .. whole - 1 (whole a multiple of eight), eight bins a step
        (AVX2 only): the same operations in every lane, so the same bits. */
__attribute__ ((target ("avx2"))) void rephaseEight (float* spectrum, const float* phase, int whole) noexcept
{
    for (int b = 0; b < whole; b += 8)
    {
        float* bins = spectrum + 2 * b;
        const __m256 a = _mm256_loadu_ps (bins);
        const __m256 c = _mm256_loadu_ps (bins + 8);
        // Within each 128-bit half: bins 0, 1, 4, 5 and 2, 3, 6, 7.
        const __m256 re = _mm256_shuffle_ps (a, c, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps (a, c, _MM_SHUFFLE (3, 1, 3, 1));
        const __m256 mag = _mm256_sqrt_ps (_mm256_add_ps (_mm256_mul_ps (re, re), _mm256_mul_ps (im, im)));
        const __m256 angles = _mm256_castsi256_ps (
            _mm256_permute4x64_epi64 (_mm256_castps_si256 (_mm256_loadu_ps (phase + b)), _MM_SHUFFLE (3, 1, 2, 0)));
        __m256 sn, cs;
        ssemath::sinCosEight (angles, sn, cs);
        const __m256 outRe = _mm256_mul_ps (mag, cs);
        const __m256 outIm = _mm256_mul_ps (mag, sn);
        _mm256_storeu_ps (bins, _mm256_unpacklo_ps (outRe, outIm));
        _mm256_storeu_ps (bins + 8, _mm256_unpackhi_ps (outRe, outIm));
    }
}

/** Gives four bins (interleaved re, im) their magnitude with the given phases. */
inline void rephaseFour (float* bins, const float* phase) noexcept
{
    const __m128 a = _mm_loadu_ps (bins);
    const __m128 b = _mm_loadu_ps (bins + 4);
    const __m128 re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 mag = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im)));
    __m128 s, c;
    ssemath::sinCos (_mm_loadu_ps (phase), s, c);
    const __m128 outRe = _mm_mul_ps (mag, c);
    const __m128 outIm = _mm_mul_ps (mag, s);
    _mm_storeu_ps (bins, _mm_unpacklo_ps (outRe, outIm));
    _mm_storeu_ps (bins + 4, _mm_unpackhi_ps (outRe, outIm));
}
} // namespace

/** Re-phases bins 0 .. numBins - 1 (numBins = N / 2 + 1). */
void rephaseSpectrum (float* spectrum, const float* phase, int numBins) noexcept
{
    const int whole = (numBins / 4) * 4;
    const int wide = hasWideFloatLanes() ? (numBins / 8) * 8 : 0;
    rephaseEight (spectrum, phase, wide);
    for (int b = wide; b < whole; b += 4)
        rephaseFour (spectrum + 2 * b, phase + b);
    if (whole < numBins)
    {
        // The last few bins (Nyquist) go through the same arithmetic via a padded copy.
        alignas (16) float tail[8] = {};
        std::copy (spectrum + 2 * whole, spectrum + 2 * numBins, tail);
        rephaseFour (tail, phase + whole);
        std::copy (tail, tail + 2 * (numBins - whole), spectrum + 2 * whole);
    }
}

/** out += window x (frame x scale) over count samples: the inverse FFT's 1/N folded
        into the overlap-add, with the same roundings as two passes. */
void overlapAddScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept
{
    const __m128 s = _mm_set1_ps (scale);
    int i = hasWideFloatLanes() ? overlapEight (out, frame, window, scale, count, false) : 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 w = _mm_mul_ps (_mm_loadu_ps (window + i), _mm_mul_ps (_mm_loadu_ps (frame + i), s));
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), w));
    }
    for (; i < count; ++i)
        out[i] += window[i] * (frame[i] * scale);
}

/** out = window x (frame x scale) + 0 over count samples: the overlap-add into output
        that no earlier frame has reached, which still holds its zeros. Storing without
        reading spares a wait for memory; + 0 keeps the bits of 0 + x (a -0 becomes +0). */
void overlapStoreScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept
{
    const __m128 s = _mm_set1_ps (scale);
    const __m128 zero = _mm_setzero_ps();
    int i = hasWideFloatLanes() ? overlapEight (out, frame, window, scale, count, true) : 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 w = _mm_mul_ps (_mm_loadu_ps (window + i), _mm_mul_ps (_mm_loadu_ps (frame + i), s));
        _mm_storeu_ps (out + i, _mm_add_ps (zero, w));
    }
    for (; i < count; ++i)
        out[i] = 0.0f + window[i] * (frame[i] * scale);
}
} // namespace vantelo::paulstretch
