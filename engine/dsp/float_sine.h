#pragma once
// The plate's modulation sines are the double-precision library sine rounded to float,
// and one seed must keep giving the same sound. The library call saves and restores the
// rounding mode each time, a large share of the plate's cost, so this evaluates a sine
// with a known error bound and keeps it only when no value inside that bound rounds to
// another float; otherwise (near zero crossings, a tiny share of calls) it asks the
// library. The result is always the float the library sine gives.

#include "core/wide_simd.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantelo
{
namespace detail
{
// Cody-Waite split of pi/2: the head has 33 significant bits, so n x head is exact for
// the quadrant counts allowed here (below 2^17).
inline constexpr double halfPiHead = 1.57079632673412561417e+00;
inline constexpr double halfPiTail = 6.07710050650619224932e-11;
inline constexpr double twoOverPi = 6.36619772367581382433e-01;

/** Minimax sine on |x| <= pi/4 (within about 1 ulp). */
inline double kernelSin (double x) noexcept
{
    const double z = x * x;
    const double v = z * x;
    const double r = 8.33333333332248946124e-03
        + z
            * (-1.98412698298579493134e-04
               + z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return x + v * (-1.66666666666666324348e-01 + z * r);
}

/** Minimax cosine on |x| <= pi/4 (within about 1 ulp). */
inline double kernelCos (double x) noexcept
{
    const double z = x * x;
    const double r = z
        * (4.16666666666666019037e-02
           + z
               * (-1.38888888888741095749e-03
                  + z
                      * (2.48015872894767294178e-05
                         + z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + z * r);
}
} // namespace detail

namespace detail
{
/** Sine and cosine of x within a few 1e-16 (|x| below 1e5, exact quadrant reduction). */
inline void sinCos (double x, double& s, double& c) noexcept
{
    const double t = x * twoOverPi;
    const int k = static_cast<int> (t >= 0.0 ? t + 0.5 : t - 0.5); // nearest quadrant
    const auto n = static_cast<double> (k);
    const double y = (x - n * halfPiHead) - n * halfPiTail;
    const double ks = kernelSin (y), kc = kernelCos (y);
    switch (k & 3)
    {
        case 0:
            s = ks;
            c = kc;
            break;
        case 1:
            s = kc;
            c = -ks;
            break;
        case 2:
            s = -ks;
            c = -kc;
            break;
        default:
            s = -kc;
            c = ks;
            break;
    }
}

/** f if no value within bound of the approximation s rounds to another float, else the library's. */
inline float checkedRound (double s, double bound, double x) noexcept
{
    const auto f = static_cast<float> (s);
    if (static_cast<float> (s - bound) == f && static_cast<float> (s + bound) == f)
        return f;
    return static_cast<float> (std::sin (x));
}

inline constexpr double largestReducedArgument = 100000.0;
} // namespace detail

/** Exactly static_cast<float> (std::sin (x)). */
inline float sinAsFloat (double x) noexcept
{
    if (! (std::fabs (x) < detail::largestReducedArgument))
        return static_cast<float> (std::sin (x));
    double s, c;
    detail::sinCos (x, s, c);
    // Reduction and polynomial stay within a few 1e-16 of the true sine, the library
    // within one ulp of it; 1e-14 covers both with a wide margin.
    return detail::checkedRound (s, 1e-14, x);
}

namespace detail
{
/** Whether a stretch of n arguments is worked around its middle one: a short run does
    not pay for its anchor, and far arguments cannot be reduced exactly. */
inline bool anchorFits (const double* x, int n) noexcept
{
    return n >= 4 && std::fabs (x[n / 2]) < largestReducedArgument;
}

/** The sines of a stretch around its middle argument, whose sine and cosine are given. */
inline void sinesAroundAnchor (const double* x, float* out, int n, double anchorSin, double anchorCos) noexcept
{
    constexpr double maxStep = 0.02;
    // The Taylor remainder at 0.02 rad is below 1e-13; the anchor, the coefficients and
    // the arithmetic add a few 1e-16.
    constexpr double bound = 1e-12;

    const double anchor = x[n / 2];
    // sin (anchor + d) as a polynomial in d, evaluated by Horner's rule.
    const __m128d a = _mm_set1_pd (anchor), c0 = _mm_set1_pd (anchorSin), c1 = _mm_set1_pd (anchorCos);
    const __m128d c2 = _mm_set1_pd (-anchorSin / 2.0), c3 = _mm_set1_pd (-anchorCos / 6.0);
    const __m128d c4 = _mm_set1_pd (anchorSin / 24.0), c5 = _mm_set1_pd (anchorCos / 120.0);
    const __m128d margin = _mm_set1_pd (bound), limit = _mm_set1_pd (maxStep);
    const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    int j = 0;
    for (; j + 2 <= n; j += 2)
    {
        const __m128d xs = _mm_loadu_pd (x + j);
        const __m128d d = _mm_sub_pd (xs, a);
        __m128d p = _mm_add_pd (_mm_mul_pd (c5, d), c4);
        p = _mm_add_pd (_mm_mul_pd (p, d), c3);
        p = _mm_add_pd (_mm_mul_pd (p, d), c2);
        p = _mm_add_pd (_mm_mul_pd (p, d), c1);
        const __m128d sines = _mm_add_pd (_mm_mul_pd (p, d), c0);

        // Rounding is monotonic: where both ends of the error interval round to one
        // float, so does the true sine, and so does the library's.
        const __m128 lo = _mm_cvtpd_ps (_mm_sub_pd (sines, margin));
        const __m128 hi = _mm_cvtpd_ps (_mm_add_pd (sines, margin));
        const int sure = _mm_movemask_ps (_mm_cmpeq_ps (lo, hi)) & 3;
        const int near = _mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (d, absMask), limit));
        if ((sure & near) == 3)
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (out + j), lo);
            continue;
        }
        alignas (16) float rounded[4];
        _mm_store_ps (rounded, lo);
        for (int lane = 0; lane < 2; ++lane)
        {
            if (((sure & near) >> lane) & 1)
                out[j + lane] = rounded[lane];
            else if ((near >> lane) & 1)
                out[j + lane] = static_cast<float> (std::sin (x[j + lane]));
            else
                out[j + lane] = sinAsFloat (x[j + lane]);
        }
    }
    for (; j < n; ++j)
        out[j] = sinAsFloat (x[j]);
}
} // namespace detail

/** The sines of a stretch of at most 64 arguments: out[j] = exactly
    static_cast<float> (std::sin (x[j])). Each sine is a short Taylor polynomial around the
    stretch's middle argument, whose sine and cosine are known, two arguments at a time;
    an argument farther than 0.02 rad from the middle (a wrap of the phase that made them,
    or a fast phase at a low rate) takes sinAsFloat instead. */
inline void sinesOfStretch (const double* x, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    if (! detail::anchorFits (x, n))
    {
        for (int j = 0; j < n; ++j)
            out[j] = sinAsFloat (x[j]);
        return;
    }
    double anchorSin, anchorCos;
    detail::sinCos (x[n / 2], anchorSin, anchorCos);
    detail::sinesAroundAnchor (x, out, n, anchorSin, anchorCos);
}

namespace detail
{
/** The cubic step of sinesOfNarrowStretch for the arguments of its block, eight at a
    time, from 0 up to where fewer than eight are left; returns that index. Every lane does
    the two-lane loop's multiplies and adds in the same order (never fused) and keeps its
    value on the same condition, so the sines are the same bits on any processor. */
__attribute__ ((target ("avx2"))) inline int narrowCubicsEightAtATime (const double* x, float* out, int n, double anchor,
                                                                       double anchorSin, double anchorCos, double bound,
                                                                       double maxStep) noexcept
{
    const __m256d a = _mm256_set1_pd (anchor), c0 = _mm256_set1_pd (anchorSin), c1 = _mm256_set1_pd (anchorCos);
    const __m256d c2 = _mm256_set1_pd (-anchorSin / 2.0), c3 = _mm256_set1_pd (-anchorCos / 6.0);
    const __m256d margin = _mm256_set1_pd (bound), limit = _mm256_set1_pd (maxStep);
    const __m256d absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256d d0 = _mm256_sub_pd (_mm256_loadu_pd (x + j), a);
        const __m256d d1 = _mm256_sub_pd (_mm256_loadu_pd (x + j + 4), a);
        const __m256d s0 = _mm256_add_pd (
            _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (c3, d0), c2), d0), c1), d0), c0);
        const __m256d s1 = _mm256_add_pd (
            _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (c3, d1), c2), d1), c1), d1), c0);
        const __m256 lo = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_sub_pd (s1, margin)),
                                           _mm256_cvtpd_ps (_mm256_sub_pd (s0, margin)));
        const __m256 hi = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_add_pd (s1, margin)),
                                           _mm256_cvtpd_ps (_mm256_add_pd (s0, margin)));
        const int sure = _mm256_movemask_ps (_mm256_cmp_ps (lo, hi, _CMP_EQ_OQ));
        const int near = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_and_pd (d0, absMask), limit, _CMP_LE_OQ))
            | (_mm256_movemask_pd (_mm256_cmp_pd (_mm256_and_pd (d1, absMask), limit, _CMP_LE_OQ)) << 4);
        _mm256_storeu_ps (out + j, lo);
        if ((sure & near) == 255)
            continue;
        for (int lane = 0; lane < 8; ++lane)
            if (! (((sure & near) >> lane) & 1))
                out[j + lane] = ((near >> lane) & 1) ? static_cast<float> (std::sin (x[j + lane])) : sinAsFloat (x[j + lane]);
    }
    return j;
}
} // namespace detail

/** The sines of up to 256 arguments close together, as sinesOfStretch gives them: exactly
    static_cast<float> (std::sin (x[j])). When every argument lies within 2e-3 rad of the
    middle one (a slow oscillator's block), a cubic around that middle is enough and one
    anchor serves the whole block; otherwise the block goes by stretches of 64. */
inline void sinesOfNarrowStretch (const double* x, float* out, int n) noexcept
{
    constexpr double maxStep = 2e-3;
    // The cubic's remainder is at most maxStep^4 / 24 < 6.7e-13; the anchor, the
    // coefficients and the arithmetic add a few 1e-16.
    constexpr double bound = 1e-12;
    const int mid = n / 2;
    if (! (detail::anchorFits (x, n) && std::fabs (x[0] - x[mid]) <= maxStep && std::fabs (x[n - 1] - x[mid]) <= maxStep))
    {
        for (int start = 0; start < n; start += 64)
            sinesOfStretch (x + start, out + start, std::min (64, n - start));
        return;
    }
    double anchorSin, anchorCos;
    detail::sinCos (x[mid], anchorSin, anchorCos);
    const __m128d a = _mm_set1_pd (x[mid]), c0 = _mm_set1_pd (anchorSin), c1 = _mm_set1_pd (anchorCos);
    const __m128d c2 = _mm_set1_pd (-anchorSin / 2.0), c3 = _mm_set1_pd (-anchorCos / 6.0);
    const __m128d margin = _mm_set1_pd (bound), limit = _mm_set1_pd (maxStep);
    const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    int j = hasWideFloatLanes() ? detail::narrowCubicsEightAtATime (x, out, n, x[mid], anchorSin, anchorCos, bound, maxStep) : 0;
    for (; j + 4 <= n; j += 4)
    {
        const __m128d d0 = _mm_sub_pd (_mm_loadu_pd (x + j), a);
        const __m128d d1 = _mm_sub_pd (_mm_loadu_pd (x + j + 2), a);
        const __m128d s0 = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (c3, d0), c2), d0), c1), d0), c0);
        const __m128d s1 = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (c3, d1), c2), d1), c1), d1), c0);
        // Rounding is monotonic: where both ends of the error interval round to one
        // float, so does the true sine, and so does the library's.
        const __m128 lo = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (s0, margin)), _mm_cvtpd_ps (_mm_sub_pd (s1, margin)));
        const __m128 hi = _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (s0, margin)), _mm_cvtpd_ps (_mm_add_pd (s1, margin)));
        const int sure = _mm_movemask_ps (_mm_cmpeq_ps (lo, hi));
        const int near = _mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (d0, absMask), limit))
            | (_mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (d1, absMask), limit)) << 2);
        _mm_storeu_ps (out + j, lo);
        if ((sure & near) == 15)
            continue;
        for (int lane = 0; lane < 4; ++lane)
            if (! (((sure & near) >> lane) & 1))
                out[j + lane] = ((near >> lane) & 1) ? static_cast<float> (std::sin (x[j + lane])) : sinAsFloat (x[j + lane]);
    }
    for (; j < n; ++j)
        out[j] = sinAsFloat (x[j]);
}

/** sinesOfStretch on four stretches of n arguments at once (x[k] gives out[k]). Their
    anchors are found side by side first: each is a long chain of dependent steps, and
    one after another they would leave the processor waiting. */
inline void fourSinesOfStretches (const double (&x)[4][64], float (&out)[4][64], int n) noexcept
{
    if (n <= 0)
        return;
    double anchorSin[4] = {}, anchorCos[4] = {};
    for (size_t k = 0; k < 4; ++k)
        if (detail::anchorFits (x[k], n))
            detail::sinCos (x[k][n / 2], anchorSin[k], anchorCos[k]);
    for (size_t k = 0; k < 4; ++k)
    {
        if (detail::anchorFits (x[k], n))
            detail::sinesAroundAnchor (x[k], out[k], n, anchorSin[k], anchorCos[k]);
        else
            for (int j = 0; j < n; ++j)
                out[k][j] = sinAsFloat (x[k][j]);
    }
}

/** The arguments phase + offset of count steps of a phase that advances by increment
    after each step and wraps by wrap once it exceeds wrap. */
inline void phaseWalk (double& phaseInOut, double increment, double offset, double wrap, double* x, int count) noexcept
{
    double phase = phaseInOut; // kept in a register: the phase chain is the critical path
    for (int j = 0; j < count; ++j)
    {
        x[j] = phase + offset;
        phase += increment;
        if (phase > wrap)
            phase -= wrap;
    }
    phaseInOut = phase;
}

/** A run of sines of a slowly advancing phase: out[j] = exactly
    static_cast<float> (std::sin (phase + offset)) for each of count steps (see phaseWalk),
    worked in stretches of 64 arguments. */
inline void sineRun (double& phaseInOut, double increment, double offset, double wrap, float* out, int count) noexcept
{
    constexpr int stretch = 64;
    double x[stretch];
    for (int start = 0; start < count; start += stretch)
    {
        const int n = std::min (stretch, count - start);
        phaseWalk (phaseInOut, increment, offset, wrap, x, n);
        sinesOfStretch (x, out + start, n);
    }
}
} // namespace vantelo
