#pragma once
// Helpers for the space module tests, on top of the shared runner: a fresh module's
// output in one call, impulses and a test tone with partials and noise.

#include "engine/support/module_test_support.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace spacetest
{
using namespace moduletest;

/** The samples a fresh module of type M gives for the input with these parameters. */
template <typename M>
std::vector<float> outputOf (const std::vector<float>& input, ModuleParams params, int sampleRate, uint32_t seed = 1)
{
    M module;
    Rng rng (seed);
    return runModule (module, input, sampleRate, params, rng).samples;
}

inline std::vector<float> impulseAt (int n, int position, float amplitude = 1.0f)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[(size_t) position] = amplitude;
    return x;
}

/** A deterministic test signal: a few decaying partials plus a little seeded noise. */
inline std::vector<float> testTone (int n, int sampleRate, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) n);
    Rng noise (1234);
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (sampleRate);
        x[(size_t) i] = amplitude
            * (0.6f * std::sin (6.2831855f * 220.0f * t) + 0.3f * std::sin (6.2831855f * 1330.0f * t)
               + 0.1f * (uniformFloat (noise) * 2.0f - 1.0f));
    }
    return x;
}
} // namespace spacetest
