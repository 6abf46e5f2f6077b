#include "dsp/float_pow2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace vantelo;

namespace
{
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}
} // namespace

TEST (FloatPow2, MatchesTheLibraryPowerBitForBit)
{
    // Every 997th float of both signs up to 2^-7 (the series' whole range, where the
    // pitch wanders live), then powers beyond it that the library answers alone.
    for (uint32_t sign : { 0u, 0x80000000u })
        for (uint32_t bits = 0; bits <= 0x3C000000u; bits += 997)
        {
            const float y = fromBits (bits | sign);
            ASSERT_EQ (bitsOf (vantelo::pow2AsFloat (y)), bitsOf (std::pow (2.0f, y))) << y;
        }
    for (float y : { 0.0078125f, 0.00781251f, -0.00781251f, 0.01f, -0.5f, 1.0f, 3.3f, 127.9f, 128.0f, -149.5f, -200.0f })
        EXPECT_EQ (bitsOf (vantelo::pow2AsFloat (y)), bitsOf (std::pow (2.0f, y))) << y;
    EXPECT_EQ (vantelo::pow2AsFloat (std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_EQ (vantelo::pow2AsFloat (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_TRUE (std::isnan (vantelo::pow2AsFloat (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FloatPow2, BatchesMatchOneAtATime)
{
    // The two-lane batch against the scalar form, over the series' range and beyond it,
    // with non-finite values among them and an odd count that leaves a last value alone.
    std::vector<float> y;
    for (uint32_t bits = 0; bits <= 0x3C200000u; bits += 7919)
        y.push_back (fromBits (bits | ((bits / 7919) % 2 == 0 ? 0u : 0x80000000u)));
    for (float v : { 0.0078125f,
                     -0.00781251f,
                     1.0f,
                     -200.0f,
                     std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN() })
        y.push_back (v);
    if (y.size() % 2 == 0)
        y.push_back (0.001f);
    std::vector<float> batch = y;
    vantelo::pow2sAsFloat (batch.data(), static_cast<int> (batch.size()));
    for (size_t j = 0; j < y.size(); ++j)
        ASSERT_EQ (bitsOf (batch[j]), bitsOf (vantelo::pow2AsFloat (y[j]))) << y[j];
}
