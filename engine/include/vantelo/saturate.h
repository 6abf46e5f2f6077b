#pragma once
// Float-to-integer conversions of values that can arrive unclamped (user values from
// pasted chain codes and edited preset files). A plain cast of a huge or NaN value is
// undefined behaviour; these saturate instead.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantelo
{
/** Truncates toward zero and clamps to the int range; NaN gives 0. */
inline int saturateToInt (double v) noexcept
{
    if (std::isnan (v))
        return 0;
    if (v >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double> (std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int> (v);
}

/** Truncates toward zero and clamps to the int64 range; NaN gives 0. */
inline int64_t saturateToInt64 (double v) noexcept
{
    if (std::isnan (v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t> (v);
}

/** A value times 1000 in single precision, truncated toward zero and saturated: NaN and
    values below the range give the lowest int, values above it the highest. The chain
    hashes use it for parameter values. */
inline int32_t saturatedThousandths (float value) noexcept
{
    const float product = 1000.0f * value;
    return std::isnan (product) ? std::numeric_limits<int32_t>::min() : saturateToInt (product);
}

/** A seed value taken as an integer and then as an unsigned 32-bit number. */
inline uint32_t seedFromFloat (double v) noexcept
{
    return static_cast<uint32_t> (static_cast<uint64_t> (saturateToInt64 (v)));
}

/** Euclidean remainder: always in [0, m) for m > 0, also for negative i. */
inline int64_t wrapIndex (int64_t i, int64_t m) noexcept
{
    if (m <= 0)
        return 0;
    const int64_t r = i % m;
    return r < 0 ? r + m : r;
}

/** Clamps a 64-bit count into the int range. */
inline int clampToInt (int64_t v) noexcept
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int> (v);
}
} // namespace vantelo
