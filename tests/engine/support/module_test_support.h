#pragma once
// What every module family's tests share: running a module once on a short channel and
// taking its result back as a vector (the mapping released), stored parameters, the
// synthetic signals and the level measurements.

#include "core/module_base.h"
#include "vantelo/random_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace moduletest
{
using namespace vantelo;

/** One progress report, in call order. */
struct ProgressCall
{
    float fraction;
    std::string text;

    bool operator== (const ProgressCall&) const = default;
};

inline std::ostream& operator<< (std::ostream& os, const ProgressCall& call)
{
    return os << "{ " << call.fraction << ", \"" << call.text << "\" }";
}

/** A module's result, copied out of its mapping. */
struct ModuleRun
{
    std::vector<float> samples;
    bool hasData = false; // data was not null
    int numSamples = 0;
    uint64_t mappedBytes = 0;
    int sampleRate = 0;
    std::vector<ProgressCall> progress;

    bool empty() const noexcept { return ! hasData; }

    std::vector<float> fractions() const
    {
        std::vector<float> f;
        for (const auto& call : progress)
            f.push_back (call.fraction);
        return f;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const auto& call : progress)
            t.push_back (call.text);
        return t;
    }
};

/** Runs the module once and copies its result out, with every progress report; the
    mapping is released. An empty input goes in as a null pointer. */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params, Rng& rng)
{
    ModuleRun run;
    const ModuleProgressFn progress = [&run] (float fraction, const char* text) { run.progress.push_back ({ fraction, text }); };
    ModuleResult r = module.process (
        input.empty() ? nullptr : input.data(), static_cast<int> (input.size()), sampleRate, params, rng, progress);
    run.hasData = r.data != nullptr;
    run.numSamples = r.numSamples;
    run.mappedBytes = r.mappedBytes;
    run.sampleRate = r.sampleRate;
    if (r.data != nullptr)
        run.samples.assign (r.data, r.data + r.numSamples);
    r.release();
    return run;
}

/** Runs with a fresh generator of the given seed; drawn values are written back into params. */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params,
                            uint32_t seed = 1)
{
    Rng rng (seed);
    return runModule (module, input, sampleRate, params, rng);
}

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams&& params,
                            uint32_t seed = 1)
{
    return runModule (module, input, sampleRate, params, seed);
}

using Values = std::vector<std::pair<const char*, float>>;

/** Parameters holding exactly the given values. */
inline ModuleParams paramsWith (const Values& values, int chaos = 50)
{
    ModuleParams p;
    p.chaos = chaos;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
}

inline std::vector<float> sine (int n, int sampleRate, double hz, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * hz * i / sampleRate));
    return x;
}

/** Deterministic white noise in [-amplitude, amplitude). */
inline std::vector<float> noise (int n, float amplitude = 0.5f, uint32_t seed = 99)
{
    Rng rng (seed);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = amplitude * (2.0f * uniformFloat (rng) - 1.0f);
    return x;
}

inline float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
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

/** Amplitude of the component at hz over x[from, to), by correlation with a complex tone
    (x long against the period). */
inline double toneLevel (const std::vector<float>& x, int sampleRate, double hz, size_t from = 0, size_t to = SIZE_MAX)
{
    if (to > x.size())
        to = x.size();
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * M_PI * hz * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (to - from);
}

/** A full-scale square wave: runs of halfPeriod samples at +1, then at -1. */
inline std::vector<float> squareWave (int n, int halfPeriod)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / static_cast<size_t> (halfPeriod)) % 2 == 0 ? 1.0f : -1.0f;
    return x;
}

/** A module of the family and the parameters it stores, for the robustness tables. */
struct ModuleCase
{
    const char* id;
    std::vector<const char*> parameters;
};

/** Every parameter of the module stored at one value (however far outside its range). */
inline ModuleParams storedAt (const ModuleCase& module, float value)
{
    ModuleParams p;
    for (const char* name : module.parameters)
        p.values[name] = value;
    return p;
}
} // namespace moduletest
