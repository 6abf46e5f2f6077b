/*
 * Builds repeatable input signals, runs a module on them and measures what comes back. A test
 * makes a buffer, passes it with parameters and a seed to runModule, then checks the returned
 * samples by peak, finiteness or level at one frequency. Noise and module runs start from explicit
 * seeds, so equal arguments give equal inputs and generator states.
 */
#pragma once
// Small fixtures shared by the spectral module tests: synthetic signals and a run helper
// that copies a module's result out of its mapping and releases it.

#include "module_base.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace spectraltest
{
using namespace vantelo;

inline std::vector<float> sine (int n, int sampleRate, double hz, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / sampleRate);
    return x;
}

/** A few partials and seeded noise: something with a spectrum worth processing. */
inline std::vector<float> texture (int n, int sampleRate, float amplitude = 0.5f, uint32_t seed = 7)
{
    Rng rng (seed);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // The cast comes before the division; integer division would hold t at 0 for the whole
        // first second.
        const double t = (double) i / sampleRate;
        // The partials sum to at most 0.9 and the noise adds up to 0.1, so the peak stays within
        // amplitude: 0.45 + 0.05 at the default 0.5.
        x[(size_t) i] = amplitude * (float) (0.5 * std::sin (2.0 * M_PI * 220.0 * t) + 0.25 * std::sin (2.0 * M_PI * 660.0 * t)
                                             + 0.15 * std::sin (2.0 * M_PI * 1375.0 * t))
                        + uniformFloat (rng, -0.1f, 0.1f) * amplitude;
    }
    return x;
}

struct ModuleRun
{
    std::vector<float> samples;
    bool empty = true;  // null data
    // Copied from the result even when the data is null, so it can differ from samples.size().
    int numSamples = 0;
    uint64_t mappedBytes = 0;
    int sampleRate = 0;
};

using Values = std::vector<std::pair<const char*, float>>;

inline ModuleParams paramsWith (const Values& values, int chaos = 50)
{
    ModuleParams p;
    p.chaos = chaos;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
}

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params, uint32_t seed = 1)
{
    Rng rng (seed);
    ModuleResult r = module.process (input.data(), (int) input.size(), sampleRate, params, rng, {});
    ModuleRun out;
    out.empty = r.data == nullptr;
    out.numSamples = r.numSamples;
    out.mappedBytes = r.mappedBytes;
    out.sampleRate = r.sampleRate;
    if (r.data != nullptr && r.numSamples > 0)
        out.samples.assign (r.data, r.data + r.numSamples);
    // Must follow the copy above, which reads through r.data.
    r.release();
    return out;
}

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, const Values& values, uint32_t seed = 1)
{
    // These parameters are local, so a test that needs to see changes the module makes to them
    // must use the other overload.
    ModuleParams params = paramsWith (values);
    return runModule (module, input, sampleRate, params, seed);
}

inline float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    // A NaN sample loses the comparison and leaves p unchanged, so only allFinite reveals it.
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

/** Amplitude of the component at hz over x, by correlation with a complex tone. */
inline double toneLevel (const std::vector<float>& x, size_t from, size_t to, int sampleRate, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * M_PI * hz * (double) i / sampleRate;
        re += x[i] * std::cos (ph);
        im += x[i] * std::sin (ph);
    }
    // Over whole cycles, a sine of amplitude 0.5 sums to 0.25 per sample, and the factor 2
    // restores 0.5. An empty range gives NaN.
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}
} // namespace spectraltest
