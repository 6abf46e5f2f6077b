/*
 * Holds the fast generator and its four-lane float conversion to exact equality with the scalar
 * Rng and uniformFloat, so that swapping one for the other cannot change a drawn value.
 */
#include "core/fast_mt19937.h"
#include "vantelo/random_draws.h"
#include "dsp/sse_math.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantelo;

TEST (FastMt19937, FollowsTheStandardSequenceInSingleAndBlockDraws)
{
    // Block lengths chosen to start blocks at every alignment and to straddle refreshes.
    for (uint32_t seed : { 0u, 1u, 5489u, 123456789u, 0xffffffffu })
    {
        Rng reference (seed);
        FastMt19937 fast (seed);
        std::vector<uint32_t> block (2000);
        for (int round = 0; round < 40; ++round)
        {
            // Round 0 asks for an empty block, round 14 for 1358 values and round 15 wraps to 55,
            // so the length stays below 1400 and fits the buffer.
            const int count = (round * 97) % 1400;
            fast.fill (block.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (block[(size_t) i], static_cast<uint32_t> (reference())) << "seed " << seed << " round " << round;
            // Zero, one or two single draws move the place where the next block starts.
            for (int i = 0; i < round % 3; ++i)
                ASSERT_EQ (fast(), static_cast<uint32_t> (reference()));
        }
    }
}

TEST (FastMt19937, FourLaneUnitFloatsFollowTheUniformRule)
{
    // Values around the rounding boundaries of the conversion and the top of the range.
    const uint32_t raw[] = { 0u,          1u,          0x00ffffffu, 0x01000001u, 0x01000003u, 0x7fffffc0u,
                             0x80000080u, 0xffffff7fu, 0xffffff80u, 0xffffffffu, 0x12345678u, 0xdeadbeefu };
    for (size_t i = 0; i < std::size (raw); i += 4)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, ssemath::unitFloats (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (raw + i))));
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const uint32_t value = raw[i + lane];
            // A generator that returns the same raw value each time lets uniformFloat act as the
            // reference for one lane.
            auto constant = [value] { return value; };
            EXPECT_EQ (lanes[lane], uniformFloat (constant)) << std::hex << value;
        }
    }
}
