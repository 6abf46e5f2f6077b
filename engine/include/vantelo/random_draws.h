#pragma once
// Seeded random draws shared by the engine and every module. One seed must always give
// the same sound, so each rule is written out by hand on std::mt19937 instead of using
// the standard distributions, whose draws differ between library versions.

#include <cmath>
#include <cstdint>
#include <random>

namespace vantelo
{
using Rng = std::mt19937;

// The uniform draws work on any MT19937-compatible generator (Rng, or a faster engine with
// the same sequence); each rule below is the same for all of them.

/** The uniform float in [0, 1) that one raw draw stands for: the draw times 2^-32, where
    rounding to 1 gives the largest float below 1. */
inline float unitFloat (uint32_t draw) noexcept
{
    const float u = static_cast<float> (draw) * 2.3283064365386963e-10f;
    return u >= 1.0f ? 0.99999994f : u;
}

/** Uniform float in [0, 1) from one draw. */
template <typename Generator>
inline float uniformFloat (Generator& rng) noexcept
{
    return unitFloat (static_cast<uint32_t> (rng()));
}

/** Uniform float in [a, b). */
template <typename Generator>
inline float uniformFloat (Generator& rng, float a, float b) noexcept
{
    return a + (b - a) * uniformFloat (rng);
}

/** Uniform integer in [a, b] by rejection (range at most 2^32 - 1). */
template <typename Generator>
inline int64_t uniformInt (Generator& rng, int64_t a, int64_t b) noexcept
{
    // A single-value range still takes its draw: later draws of the seed depend on it.
    if (b < a)
        return a;
    const uint64_t range = static_cast<uint64_t> (b - a) + 1u;
    if (range > 0xffffffffull)
        return a + static_cast<int64_t> (rng());
    const uint32_t scale = static_cast<uint32_t> (0xffffffffull / range);
    const uint64_t limit = range * scale;
    uint32_t r;
    do
        r = rng();
    while (r >= limit);
    return a + static_cast<int64_t> (r / scale);
}

/** Standard normal by the polar method; keeps one spare value between calls. */
class NormalSource
{
public:
    float next (Rng& rng) noexcept
    {
        if (hasSpare)
        {
            hasSpare = false;
            return spare;
        }
        float x, y, s;
        do
        {
            x = static_cast<float> (2.0 * uniformFloat (rng) - 1.0);
            y = static_cast<float> (2.0 * uniformFloat (rng) - 1.0);
            s = x * x + y * y;
        } while (s > 1.0f || s == 0.0f);
        const float m = std::sqrt (-2.0f * std::log (s) / s);
        spare = x * m;
        hasSpare = true;
        return y * m;
    }

private:
    float spare = 0.0f;
    bool hasSpare = false;
};

/** Gamma(a, 1) by Marsaglia and Tsang, with its own fresh normal source. */
inline float gammaDraw (Rng& rng, float a) noexcept
{
    NormalSource normal;
    const float aPrime = a >= 1.0f ? a : a + 1.0f;
    const float d = aPrime - 1.0f / 3.0f;
    const float c = 1.0f / std::sqrt (9.0f * d);
    float n, v, u;
    for (;;)
    {
        do
        {
            n = normal.next (rng);
            v = 1.0f + c * n;
        } while (v <= 0.0f);
        v = v * v * v;
        u = uniformFloat (rng);
        // Right-hand sides in double precision, logarithms in single precision.
        if (u <= 1.0 - 0.0331 * n * n * n * n)
            break;
        if (std::log (u) <= 0.5 * n * n + d * (1.0 - v + std::log (v)))
            break;
    }
    if (a >= 1.0f)
        return d * v;
    do
        u = uniformFloat (rng);
    while (u == 0.0f);
    return std::pow (u, 1.0f / a) * d * v;
}

} // namespace vantelo
