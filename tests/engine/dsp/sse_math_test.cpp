/*
 * Checks the vector maths against two references: the four-lane sine and cosine against the
 * double-precision library within a tolerance, and the eight-lane forms against the four-lane ones
 * bit for bit. The second check carries the accuracy of the first over to the wide sine and
 * cosine. Small wrappers hold the AVX2 instructions and trade in plain arrays, so they may be
 * called only once the processor is known to have AVX2.
 */
#include "dsp/sse_math.h"
#include "core/wide_simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vantelo;

TEST (SseMath, SinCosMatchesTheLibraryAcrossSeveralTurns)
{
    // Covers every quadrant, the turn boundaries and the angles a smoothed phase can reach.
    float maxError = 0.0f;
    // Steps by four because the lanes add 0 to 3, so each multiple of 0.00031 is tested once; the
    // last, 40003, is about 12.4 radians, just under two turns.
    for (int i = -40000; i <= 40000; i += 4)
    {
        alignas (16) float x[4], s[4], c[4];
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = static_cast<float> (i + lane) * 0.00031f;
        __m128 sv, cv;
        ssemath::sinCos (_mm_load_ps (x), sv, cv);
        _mm_store_ps (s, sv);
        _mm_store_ps (c, cv);
        for (int lane = 0; lane < 4; ++lane)
        {
            // The reference takes the float already stored in the lane, so rounding of the angle
            // itself does not count as error.
            maxError = std::max (maxError, std::abs (s[lane] - static_cast<float> (std::sin (static_cast<double> (x[lane])))));
            maxError = std::max (maxError, std::abs (c[lane] - static_cast<float> (std::cos (static_cast<double> (x[lane])))));
        }
    }
    EXPECT_LT (maxError, 3e-7f);
}

namespace
{
/** The eight-lane forms over arrays of eight, so that no 256-bit value crosses into code
    built without AVX2. */
__attribute__ ((target ("avx2"))) void sinCosEightOf (const float* x, float* s, float* c)
{
    __m256 sv, cv;
    ssemath::sinCosEight (_mm256_loadu_ps (x), sv, cv);
    _mm256_storeu_ps (s, sv);
    _mm256_storeu_ps (c, cv);
}

__attribute__ ((target ("avx2"))) void unitFloatsEightOf (const uint32_t* raw, float* u)
{
    _mm256_storeu_ps (u, ssemath::unitFloatsEight (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (raw))));
}

bool sameBits (float a, float b)
{
    // Comparing bytes tells 0.0 from -0.0, which == would call equal.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

TEST (SseMath, EightLaneFormsGiveTheFourLaneBits)
{
    // Must come before any wrapper call: an AVX2 instruction on a processor without it ends the
    // whole test program.
    if (! hasWideFloatLanes())
        GTEST_SKIP() << "no AVX2 on this processor";

    // Angles across several turns, each quadrant boundary and its neighbours, and the ends
    // of the phase range; raw draws at the ends of the range and of both 16-bit halves.
    std::vector<float> angles;
    for (int i = -20000; i <= 20000; ++i)
        angles.push_back (static_cast<float> (i) * 0.00097f);
    for (int k = -8; k <= 8; ++k)
    {
        const float boundary = static_cast<float> (k) * 1.5707964f;
        angles.insert (angles.end(), { boundary, std::nextafter (boundary, -1e9f), std::nextafter (boundary, 1e9f) });
    }
    angles.insert (angles.end(), { 0.0f, -0.0f, 6.2831855f, std::nextafter (6.2831855f, 0.0f), 1e4f, -1e4f });
    // The loop below loads eight at a time, so the count is padded: 40058 angles become 40064.
    while (angles.size() % 8 != 0)
        angles.push_back (1.0f);
    for (size_t i = 0; i < angles.size(); i += 8)
    {
        alignas (16) float s4[8], c4[8];
        float s8[8], c8[8];
        for (int half = 0; half < 8; half += 4)
        {
            __m128 sv, cv;
            ssemath::sinCos (_mm_loadu_ps (angles.data() + i + half), sv, cv);
            _mm_store_ps (s4 + half, sv);
            _mm_store_ps (c4 + half, cv);
        }
        sinCosEightOf (angles.data() + i, s8, c8);
        for (int lane = 0; lane < 8; ++lane)
        {
            ASSERT_TRUE (sameBits (s4[lane], s8[lane])) << "sine of " << angles[i + (size_t) lane];
            ASSERT_TRUE (sameBits (c4[lane], c8[lane])) << "cosine of " << angles[i + (size_t) lane];
        }
    }

    // Eight fixed values plus 80000 draws make 80008, a multiple of eight, so this list needs no
    // padding; keep it so when adding values.
    std::vector<uint32_t> raws { 0u, 1u, 0xffffu, 0x10000u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu };
    uint32_t x = 2463534242u;
    for (int i = 0; i < 80000; ++i)
    {
        // A xorshift step: it never reaches zero from a nonzero start, and the fixed start repeats
        // the same draws in each run.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        raws.push_back (x);
    }
    for (size_t i = 0; i < raws.size(); i += 8)
    {
        alignas (16) float u4[8];
        float u8[8];
        for (int half = 0; half < 8; half += 4)
            _mm_store_ps (u4 + half,
                          ssemath::unitFloats (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (raws.data() + i + half))));
        unitFloatsEightOf (raws.data() + i, u8);
        for (int lane = 0; lane < 8; ++lane)
            ASSERT_TRUE (sameBits (u4[lane], u8[lane])) << "draw " << raws[i + (size_t) lane];
    }
}
