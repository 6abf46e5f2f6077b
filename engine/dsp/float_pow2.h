#pragma once
// Slow pitch wanders raise 2 to a tiny float power once per sample, and one seed must
// keep giving the same sound: the result has to be the float the library's powf gives.
// Near zero the power is a short series in double precision whose error is far below
// the library's own working error; where no value within both errors rounds to another
// float, that float is the library's too (rounding is monotonic). Otherwise (about one
// call in a hundred), and for larger powers, the library is asked.

#include <emmintrin.h>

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

/** pow2AsFloat of n values in place, two at a time in double precision: the same series,
    the same operations in the same order and the same check per value. */
inline void pow2sAsFloat (float* y, int n) noexcept
{
    const __m128d ln2 = _mm_set1_pd (0.69314718055994530942), one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5);
    const __m128d k6 = _mm_set1_pd (1.0 / 6.0), k24 = _mm_set1_pd (1.0 / 24.0), k120 = _mm_set1_pd (1.0 / 120.0);
    const __m128d k720 = _mm_set1_pd (1.0 / 720.0), margin = _mm_set1_pd (4e-10);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), small = _mm_set1_ps (0.0078125f);
    int j = 0;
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
