#pragma once
// Running a module on a synthetic signal and looking at what came back, for the pitch,
// harmony and cut-up module tests.

#include "module_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace pitchtest
{
using namespace vantelo;

struct ModuleRun
{
    std::vector<float> out;
    std::vector<float> reports;   // progress fractions in call order
    std::vector<std::string> texts;
    bool dataWasNull = true;
};

/** Runs the module, checks the result's bookkeeping, copies the samples and unmaps them. */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& in, int sampleRate, ModuleParams& params, Rng& rng)
{
    ModuleRun run;
    ModuleProgressFn progress = [&run] (float f, const char* text)
    {
        run.reports.push_back (f);
        run.texts.emplace_back (text);
    };
    ModuleResult r = module.process (in.empty() ? nullptr : in.data(), (int) in.size(), sampleRate, params, rng, progress);
    EXPECT_EQ (r.sampleRate, sampleRate);
    EXPECT_GE (r.numSamples, 0);
    run.dataWasNull = r.data == nullptr;
    if (r.numSamples > 0)
    {
        EXPECT_NE (r.data, nullptr);
        EXPECT_EQ (r.mappedBytes, pageRoundUp ((uint64_t) r.numSamples * sizeof (float)));
    }
    else
    {
        EXPECT_EQ (r.data, nullptr);
        EXPECT_EQ (r.mappedBytes, 0u);
    }
    if (r.data != nullptr)
        run.out.assign (r.data, r.data + r.numSamples);
    r.release();
    return run;
}

/** Runs with a fresh generator of the given seed. */
inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& in, int sampleRate, ModuleParams& params, uint32_t seed = 1)
{
    Rng rng (seed);
    return runModule (module, in, sampleRate, params, rng);
}

inline ModuleParams paramsWith (std::initializer_list<std::pair<const char*, float>> values, int chaos = 50)
{
    ModuleParams p;
    p.chaos = chaos;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
}

inline std::vector<float> sine (double freq, int sampleRate, int n, float amplitude = 0.5f)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * freq * i / sampleRate);
    return s;
}

/** Deterministic white noise in [-amplitude, amplitude). */
inline std::vector<float> noise (int n, float amplitude = 0.5f, uint32_t seed = 99)
{
    Rng rng (seed);
    std::vector<float> s ((size_t) n);
    for (auto& v : s)
        v = amplitude * (2.0f * uniformFloat (rng) - 1.0f);
    return s;
}

/** Amplitude of the component at freq over the whole buffer (Goertzel, double precision). */
inline double toneLevel (const std::vector<float>& x, double freq, int sampleRate, size_t from = 0)
{
    const double w = 2.0 * M_PI * freq / sampleRate;
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        re += x[i] * std::cos (w * (double) i);
        im -= x[i] * std::sin (w * (double) i);
    }
    return 2.0 * std::hypot (re, im) / (double) (x.size() - from);
}

inline float peakAbs (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}
} // namespace pitchtest
