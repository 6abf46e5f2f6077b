#pragma once
// Helpers for the filter, dynamics and colour module tests: run a module on a short
// synthetic channel and get its samples back as a vector, with the progress calls seen.

#include "module_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace filtertest
{
using namespace vantelo;

struct ProgressCall
{
    float fraction;
    std::string text;
};

struct Run
{
    std::vector<float> samples;
    int numSamples = 0;
    uint64_t mappedBytes = 0;
    bool hasData = false;
    int sampleRate = 0;
    std::vector<ProgressCall> progress;
};

/** Runs the module once and copies its result out (the mapping is released). */
inline Run runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params, Rng& rng)
{
    Run run;
    const ModuleProgressFn progress = [&run] (float f, const char* text) { run.progress.push_back ({ f, text }); };
    ModuleResult r = module.process (input.data(), static_cast<int> (input.size()), sampleRate, params, rng, progress);
    run.numSamples = r.numSamples;
    run.mappedBytes = r.mappedBytes;
    run.hasData = r.data != nullptr;
    run.sampleRate = r.sampleRate;
    if (r.data != nullptr)
        run.samples.assign (r.data, r.data + r.numSamples);
    r.release();
    return run;
}

/** Parameters holding exactly the given values. */
inline ModuleParams paramsOf (std::initializer_list<std::pair<const char*, float>> values)
{
    ModuleParams p;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
}

inline std::vector<float> sine (double frequency, float amplitude, int sampleRate, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * i / sampleRate));
    return x;
}

/** Root mean square over [from, to). */
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

inline float peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

struct DrawnRange
{
    const char* name;
    float lo, hi;
};

/** Runs the module with only the given values stored and checks that every other
    parameter was drawn exactly as getParamValue draws it, in the order given, and that
    nothing else was drawn. */
inline void expectDrawnInOrder (ModuleBase& module, ModuleParams stored, std::initializer_list<DrawnRange> order)
{
    Rng rng (17), twin (17);
    runModule (module, sine (100.0, 0.1f, 8000, 800), 8000, stored, rng);
    ModuleParams fresh;
    for (const auto& r : order)
        EXPECT_EQ (stored.values.at (r.name), getParamValue (r.name, fresh, r.lo, r.hi, twin)) << r.name;
    EXPECT_EQ (rng(), twin()) << module.name();
}

/** Gain in dB of a steady sine through a module, measured over the second half. */
inline double gainDb (const std::vector<float>& in, const std::vector<float>& out)
{
    const size_t half = in.size() / 2;
    return 20.0 * std::log10 (rms (out, half, out.size()) / rms (in, half, in.size()));
}
} // namespace filtertest
