#pragma once
// Helpers for the modulation module tests: run a module on a short synthetic channel and
// read the result back as a vector.

#include "module_base.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace modtest
{
using namespace vantelo;

inline ModuleParams paramsWith (std::initializer_list<std::pair<const char*, float>> values, int chaos = 50)
{
    ModuleParams p;
    p.chaos = chaos;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
}

struct Outcome
{
    std::vector<float> samples;
    ModuleResult raw; // data already unmapped; the other fields as returned
    std::vector<std::pair<float, std::string>> reports;
};

inline Outcome run (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params, Rng& rng)
{
    Outcome r;
    ModuleProgressFn progress = [&r] (float f, const char* text) { r.reports.emplace_back (f, text); };
    ModuleResult res = module.process (input.empty() ? nullptr : input.data(), static_cast<int> (input.size()),
                                       sampleRate, params, rng, progress);
    if (res.data != nullptr)
        r.samples.assign (res.data, res.data + res.numSamples);
    r.raw = res;
    res.release();
    r.raw.data = nullptr;
    return r;
}

/** Runs with a fresh generator; drawn values are written back into params. */
inline Outcome run (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params, uint32_t seed = 1)
{
    Rng rng (seed);
    return run (module, input, sampleRate, params, rng);
}

inline Outcome run (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams&& params, uint32_t seed = 1)
{
    return run (module, input, sampleRate, params, seed);
}

inline std::vector<float> sine (int n, int sampleRate, double hz, float amplitude = 0.5f)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * i / sampleRate));
    return v;
}

inline std::vector<float> constant (int n, float value) { return std::vector<float> (static_cast<size_t> (n), value); }

/** Frequency of a signal from its upward zero crossings between from and to. */
inline double crossingFrequency (const float* x, int64_t from, int64_t to, int sampleRate)
{
    double first = -1.0, lastCrossing = -1.0;
    int64_t count = 0;
    for (int64_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double frac = x[i - 1] / static_cast<double> (x[i - 1] - x[i]);
            const double at = static_cast<double> (i - 1) + frac;
            if (first < 0.0)
                first = at;
            else
                ++count;
            lastCrossing = at;
        }
    return count > 0 ? count * sampleRate / (lastCrossing - first) : 0.0;
}

/** Amplitude of one frequency in x by correlation (x long against the period). */
inline double toneLevel (const std::vector<float>& x, int sampleRate, double hz, size_t from = 0)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double w = 2.0 * M_PI * hz * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (x.size() - from);
}

inline float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}
} // namespace modtest
