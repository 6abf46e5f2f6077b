#pragma once
// Helpers for the spectral module tests, on top of the shared runner and signals: a
// textured test signal and runs from a list of stored values.

#include "engine/support/module_test_support.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace spectraltest
{
using namespace moduletest;

/** A few partials and seeded noise: something with a spectrum worth processing. */
inline std::vector<float> texture (int n, int sampleRate, float amplitude = 0.5f, uint32_t seed = 7)
{
    Rng rng (seed);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        x[(size_t) i] = amplitude * (float) (0.5 * std::sin (2.0 * M_PI * 220.0 * t) + 0.25 * std::sin (2.0 * M_PI * 660.0 * t)
                                             + 0.15 * std::sin (2.0 * M_PI * 1375.0 * t))
                        + uniformFloat (rng, -0.1f, 0.1f) * amplitude;
    }
    return x;
}

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, const Values& values, uint32_t seed = 1)
{
    ModuleParams params = paramsWith (values);
    return moduletest::runModule (module, input, sampleRate, params, seed);
}
} // namespace spectraltest
