#pragma once
// Helpers for the spectral module tests, on top of the shared runner and signals: a
// textured test signal and runs from a list of stored values.

#include "engine/support/module_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace spectraltest
{
using namespace moduletest;

/** The rate of most spectral tests: low, so that a few seconds stay quick. */
constexpr int kRate = 8000;

/** A few partials and seeded noise: something with a spectrum worth processing. */
inline std::vector<float> texture (int n, int sampleRate, float amplitude = 0.5f, uint32_t seed = 7)
{
    Rng rng (seed);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        x[(size_t) i] = amplitude
                * (float) (0.5 * std::sin (2.0 * M_PI * 220.0 * t) + 0.25 * std::sin (2.0 * M_PI * 660.0 * t)
                           + 0.15 * std::sin (2.0 * M_PI * 1375.0 * t))
            + uniformFloat (rng, -0.1f, 0.1f) * amplitude;
    }
    return x;
}

/** Seconds of the longest run of consecutive 100-ms windows in [from, to) whose RMS lies
    more than belowDb under the loudest such window: how long a listener hears next to
    nothing inside a result. */
inline double longestQuietSeconds (const std::vector<float>& x, int sampleRate, size_t from, size_t to, double belowDb = 40.0)
{
    const size_t window = static_cast<size_t> (std::max (1, sampleRate / 10));
    std::vector<double> levels;
    for (size_t s = from; s + window <= std::min (to, x.size()); s += window)
    {
        double sum = 0.0;
        for (size_t i = s; i < s + window; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        levels.push_back (sum / static_cast<double> (window));
    }
    const double loudest = levels.empty() ? 0.0 : *std::max_element (levels.begin(), levels.end());
    const double bar = loudest * std::pow (10.0, -belowDb / 10.0);
    size_t run = 0, longest = 0;
    for (double level : levels)
    {
        run = level < bar ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return static_cast<double> (longest * window) / sampleRate;
}

/** Two spoken-like words around a long pause, as a slow speaker leaves one between two
    sentences: 0.9-s tones that swell in over 0.15 s and die away over 0.4 s (each edge
    60 dB deep, as a voice's are), the first at 0.2 s, the second after `pauseSeconds` of
    a floor 90 dB down. */
inline std::vector<float> pausedWords (int sampleRate, double pauseSeconds)
{
    const double word = 0.9, attack = 0.15, decay = 0.4, total = 0.2 + word + pauseSeconds + word + 0.2;
    std::vector<float> x = moduletest::noise (static_cast<int> (total * sampleRate), 3e-5f);
    for (const double start : { 0.2, 0.2 + word + pauseSeconds })
        for (int i = static_cast<int> (start * sampleRate); i < static_cast<int> ((start + word) * sampleRate); ++i)
        {
            const double t = static_cast<double> (i) / sampleRate - start;
            const double db = t < attack ? -60.0 * (1.0 - t / attack)
                                         : (t > word - decay ? -60.0 * (t - (word - decay)) / decay : 0.0);
            x[static_cast<size_t> (i)] += static_cast<float> (
                0.5 * std::pow (10.0, db / 20.0) * (std::sin (2.0 * M_PI * 220.0 * t) + 0.4 * std::sin (2.0 * M_PI * 660.0 * t)));
        }
    return x;
}

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, const Values& values,
                            uint32_t seed = 1)
{
    ModuleParams params = paramsWith (values);
    return moduletest::runModule (module, input, sampleRate, params, seed);
}
} // namespace spectraltest
