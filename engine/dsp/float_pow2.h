#pragma once
// Slow pitch wanders raise 2 to a tiny float power once per sample, and one seed must
// keep giving the same sound: the result has to be the float the library's powf gives.
// Near zero the power is a short series in double precision whose error is far below
// the library's own working error; where no value within both errors rounds to another
// float, that float is the library's too (rounding is monotonic). Otherwise (about one
// call in a hundred), and for larger powers, the library is asked.

#include "core/wide_simd.h"

#include <immintrin.h>

#include <cmath>

namespace vantelo
{
/** Exactly std::pow (2.0f, y). */
inline float pow2AsFloat (float y) noexcept
{
    // Within 2^-7 of zero the series below is exact to a few 1e-16.
    if (! (std::fabs (y) <= 0.0078125f))
        return std::pow (2.0f, y);
    const double t = static_cast<double> (y) * 0.69314718055994530942;
    const double p = 1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6.0 + t * (1.0 / 24.0 + t * (1.0 / 120.0 + t * (1.0 / 720.0))))));
    // The library works 2^y out in double precision within about 1e-10 relative
    // (its table-driven exponential) before rounding to float; 4e-10 covers both errors
    // with a wide margin.
    constexpr double bound = 4e-10;
    const auto f = static_cast<float> (p);
    if (static_cast<float> (p - bound) == f && static_cast<float> (p + bound) == f)
        return f;
    return std::pow (2.0f, y);
}

namespace detail
{
/** pow2sAsFloat's loop eight values a step, from 0 up to where fewer than eight are left;
    returns that index. Each lane does the two-lane loop's multiplies and adds in the same
    order (never fused) and the same check, so the powers are the same bits on any
    processor. */
__attribute__ ((target ("avx2"))) inline int pow2sEightAtATime (float* y, int n) noexcept
{
    const __m256d ln2 = _mm256_set1_pd (0.69314718055994530942), one = _mm256_set1_pd (1.0), half = _mm256_set1_pd (0.5);
    const __m256d k6 = _mm256_set1_pd (1.0 / 6.0), k24 = _mm256_set1_pd (1.0 / 24.0), k120 = _mm256_set1_pd (1.0 / 120.0);
    const __m256d k720 = _mm256_set1_pd (1.0 / 720.0), margin = _mm256_set1_pd (4e-10);
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)), small = _mm256_set1_ps (0.0078125f);
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 v = _mm256_loadu_ps (y + j);
        __m128 f[2], lo[2], hi[2];
        for (int h = 0; h < 2; ++h)
        {
            const __m256d t = _mm256_mul_pd (_mm256_cvtps_pd (h == 0 ? _mm256_castps256_ps128 (v) : _mm256_extractf128_ps (v, 1)),
                                             ln2);
            __m256d p = _mm256_add_pd (k120, _mm256_mul_pd (t, k720));
            p = _mm256_add_pd (k24, _mm256_mul_pd (t, p));
            p = _mm256_add_pd (k6, _mm256_mul_pd (t, p));
            p = _mm256_add_pd (half, _mm256_mul_pd (t, p));
            p = _mm256_add_pd (one, _mm256_mul_pd (t, p));
            p = _mm256_add_pd (one, _mm256_mul_pd (t, p));
            f[h] = _mm256_cvtpd_ps (p);
            lo[h] = _mm256_cvtpd_ps (_mm256_sub_pd (p, margin));
            hi[h] = _mm256_cvtpd_ps (_mm256_add_pd (p, margin));
        }
        const __m256 f8 = _mm256_set_m128 (f[1], f[0]);
        const __m256 same = _mm256_and_ps (_mm256_cmp_ps (_mm256_set_m128 (lo[1], lo[0]), f8, _CMP_EQ_OQ),
                                           _mm256_cmp_ps (_mm256_set_m128 (hi[1], hi[0]), f8, _CMP_EQ_OQ));
        const int sure = _mm256_movemask_ps (_mm256_and_ps (same, _mm256_cmp_ps (_mm256_and_ps (v, absMask), small, _CMP_LE_OQ)));
        alignas (32) float given[8];
        _mm256_store_ps (given, v);
        _mm256_storeu_ps (y + j, f8);
        if (sure == 255)
            continue;
        for (int lane = 0; lane < 8; ++lane)
            if (! ((sure >> lane) & 1))
                y[j + lane] = std::pow (2.0f, given[lane]);
    }
    return j;
}
} // namespace detail

/** pow2AsFloat of n values in place, two at a time in double precision: the same series,
    the same operations in the same order and the same check per value. */
inline void pow2sAsFloat (float* y, int n) noexcept
{
    const __m128d ln2 = _mm_set1_pd (0.69314718055994530942), one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5);
    const __m128d k6 = _mm_set1_pd (1.0 / 6.0), k24 = _mm_set1_pd (1.0 / 24.0), k120 = _mm_set1_pd (1.0 / 120.0);
    const __m128d k720 = _mm_set1_pd (1.0 / 720.0), margin = _mm_set1_pd (4e-10);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), small = _mm_set1_ps (0.0078125f);
    int j = hasWideFloatLanes() ? detail::pow2sEightAtATime (y, n) : 0;
    for (; j + 2 <= n; j += 2)
    {
        const __m128 v = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y + j)));
        const __m128d t = _mm_mul_pd (_mm_cvtps_pd (v), ln2);
        __m128d p = _mm_add_pd (k120, _mm_mul_pd (t, k720));
        p = _mm_add_pd (k24, _mm_mul_pd (t, p));
        p = _mm_add_pd (k6, _mm_mul_pd (t, p));
        p = _mm_add_pd (half, _mm_mul_pd (t, p));
        p = _mm_add_pd (one, _mm_mul_pd (t, p));
        p = _mm_add_pd (one, _mm_mul_pd (t, p));
        const __m128 f = _mm_cvtpd_ps (p);
        const __m128 lo = _mm_cvtpd_ps (_mm_sub_pd (p, margin));
        const __m128 hi = _mm_cvtpd_ps (_mm_add_pd (p, margin));
        const int sure = _mm_movemask_ps (_mm_and_ps (_mm_and_ps (_mm_cmpeq_ps (lo, f), _mm_cmpeq_ps (hi, f)),
                                                      _mm_cmple_ps (_mm_and_ps (v, absMask), small)))
            & 3;
        const float y0 = y[j], y1 = y[j + 1];
        _mm_store_sd (reinterpret_cast<double*> (y + j), _mm_castps_pd (f));
        if (sure != 3)
        {
            if (! (sure & 1))
                y[j] = std::pow (2.0f, y0);
            if (! (sure & 2))
                y[j + 1] = std::pow (2.0f, y1);
        }
    }
    for (; j < n; ++j)
        y[j] = pow2AsFloat (y[j]);
}
} // namespace vantelo
