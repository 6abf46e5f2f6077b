#pragma once
// Four-lane single-precision maths on SSE2 (part of every x86-64 processor, so no
// host-specific flags are needed). Every lane goes through the same IEEE operations in
// the same order, so results do not depend on how many lanes run at once.

#include <emmintrin.h>
#include <immintrin.h>

namespace vantelo::ssemath
{
/** uniformFloat's rule on four raw 32-bit draws: r x 2^-32, kept below 1. The two 16-bit
    halves convert exactly and their sum rounds once, as the scalar conversion does. */
inline __m128 unitFloats (__m128i raw) noexcept
{
    const __m128 high = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (raw, 16)), _mm_set1_ps (65536.0f));
    const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (raw, _mm_set1_epi32 (0xffff)));
    const __m128 u = _mm_mul_ps (_mm_add_ps (high, low), _mm_set1_ps (2.3283064365386963e-10f));
    return _mm_min_ps (u, _mm_set1_ps (0.99999994f));
}

/** The largest of four lanes. */
inline float largestLane (__m128 v) noexcept
{
    const __m128 pairs = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
}

/** Sine and cosine of four angles, accurate to a few float ulps for |x| up to about
    1e4. Reduction by the nearest multiple of pi/2 in three parts (the first two exact
    for small multiples), then minimax polynomials on [-pi/4, pi/4]. */
inline void sinCos (__m128 x, __m128& sinOut, __m128& cosOut) noexcept
{
    const __m128i quadrant = _mm_cvtps_epi32 (_mm_mul_ps (x, _mm_set1_ps (0.63661977236758134f)));
    const __m128 q = _mm_cvtepi32_ps (quadrant);
    __m128 r = _mm_sub_ps (x, _mm_mul_ps (q, _mm_set1_ps (1.5703125f)));
    r = _mm_sub_ps (r, _mm_mul_ps (q, _mm_set1_ps (4.837512969970703125e-4f)));
    r = _mm_sub_ps (r, _mm_mul_ps (q, _mm_set1_ps (7.54978995489188216e-8f)));
    const __m128 z = _mm_mul_ps (r, r);

    __m128 s = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (-1.9515295891e-4f), z), _mm_set1_ps (8.3321608736e-3f));
    s = _mm_add_ps (_mm_mul_ps (s, z), _mm_set1_ps (-1.6666654611e-1f));
    s = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (s, z), r), r);

    __m128 c = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.443315711809948e-5f), z), _mm_set1_ps (-1.388731625493765e-3f));
    c = _mm_add_ps (_mm_mul_ps (c, z), _mm_set1_ps (4.166664568298827e-2f));
    c = _mm_mul_ps (_mm_mul_ps (c, z), z);
    c = _mm_add_ps (_mm_sub_ps (c, _mm_mul_ps (_mm_set1_ps (0.5f), z)), _mm_set1_ps (1.0f));

    // Odd quadrants swap sine and cosine; quadrants 2 and 3 negate the sine, 1 and 2 the cosine.
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 swap = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (quadrant, one), one));
    const __m128i sinSign = _mm_slli_epi32 (_mm_and_si128 (quadrant, _mm_set1_epi32 (2)), 30);
    const __m128i cosSign = _mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (quadrant, one), _mm_set1_epi32 (2)), 30);
    const __m128 sinPart = _mm_or_ps (_mm_and_ps (swap, c), _mm_andnot_ps (swap, s));
    const __m128 cosPart = _mm_or_ps (_mm_and_ps (swap, s), _mm_andnot_ps (swap, c));
    sinOut = _mm_xor_ps (sinPart, _mm_castsi128_ps (sinSign));
    cosOut = _mm_xor_ps (cosPart, _mm_castsi128_ps (cosSign));
}
/** unitFloats on eight raw draws (AVX2 only: call it from a function built for that
    target): each lane does the four-lane operations in the same order. */
__attribute__ ((target ("avx2"))) inline __m256 unitFloatsEight (__m256i raw) noexcept
{
    const __m256 high = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_srli_epi32 (raw, 16)), _mm256_set1_ps (65536.0f));
    const __m256 low = _mm256_cvtepi32_ps (_mm256_and_si256 (raw, _mm256_set1_epi32 (0xffff)));
    const __m256 u = _mm256_mul_ps (_mm256_add_ps (high, low), _mm256_set1_ps (2.3283064365386963e-10f));
    return _mm256_min_ps (u, _mm256_set1_ps (0.99999994f));
}

/** sinCos on eight angles (AVX2 only, as unitFloatsEight): the same operations in the
    same order in every lane, multiplies and adds never fused, so the same bits. */
__attribute__ ((target ("avx2"))) inline void sinCosEight (__m256 x, __m256& sinOut, __m256& cosOut) noexcept
{
    const __m256i quadrant = _mm256_cvtps_epi32 (_mm256_mul_ps (x, _mm256_set1_ps (0.63661977236758134f)));
    const __m256 q = _mm256_cvtepi32_ps (quadrant);
    __m256 r = _mm256_sub_ps (x, _mm256_mul_ps (q, _mm256_set1_ps (1.5703125f)));
    r = _mm256_sub_ps (r, _mm256_mul_ps (q, _mm256_set1_ps (4.837512969970703125e-4f)));
    r = _mm256_sub_ps (r, _mm256_mul_ps (q, _mm256_set1_ps (7.54978995489188216e-8f)));
    const __m256 z = _mm256_mul_ps (r, r);

    __m256 s = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (-1.9515295891e-4f), z), _mm256_set1_ps (8.3321608736e-3f));
    s = _mm256_add_ps (_mm256_mul_ps (s, z), _mm256_set1_ps (-1.6666654611e-1f));
    s = _mm256_add_ps (_mm256_mul_ps (_mm256_mul_ps (s, z), r), r);

    __m256 c = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (2.443315711809948e-5f), z), _mm256_set1_ps (-1.388731625493765e-3f));
    c = _mm256_add_ps (_mm256_mul_ps (c, z), _mm256_set1_ps (4.166664568298827e-2f));
    c = _mm256_mul_ps (_mm256_mul_ps (c, z), z);
    c = _mm256_add_ps (_mm256_sub_ps (c, _mm256_mul_ps (_mm256_set1_ps (0.5f), z)), _mm256_set1_ps (1.0f));

    const __m256i one = _mm256_set1_epi32 (1);
    const __m256 swap = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_and_si256 (quadrant, one), one));
    const __m256i sinSign = _mm256_slli_epi32 (_mm256_and_si256 (quadrant, _mm256_set1_epi32 (2)), 30);
    const __m256i cosSign = _mm256_slli_epi32 (_mm256_and_si256 (_mm256_add_epi32 (quadrant, one), _mm256_set1_epi32 (2)), 30);
    const __m256 sinPart = _mm256_or_ps (_mm256_and_ps (swap, c), _mm256_andnot_ps (swap, s));
    const __m256 cosPart = _mm256_or_ps (_mm256_and_ps (swap, s), _mm256_andnot_ps (swap, c));
    sinOut = _mm256_xor_ps (sinPart, _mm256_castsi256_ps (sinSign));
    cosOut = _mm256_xor_ps (cosPart, _mm256_castsi256_ps (cosSign));
}
} // namespace vantelo::ssemath
