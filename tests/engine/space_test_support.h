#pragma once
// Helpers shared by the space module tests: run a module on a short buffer and take its
// result back as a vector, with the mapping released.

#include "module_base.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace spacetest
{
using namespace vantelo;

struct ModuleRun
{
    std::vector<float> samples;
    bool hadData = false;
    uint64_t mappedBytes = 0;
    int sampleRate = 0;
};

inline ModuleRun runModule (ModuleBase& module, const std::vector<float>& input, int sampleRate, ModuleParams& params,
                      Rng& rng, const ModuleProgressFn& progress = {})
{
    ModuleResult r = module.process (input.data(), static_cast<int> (input.size()), sampleRate, params, rng, progress);
    ModuleRun run;
    run.hadData = r.data != nullptr;
    run.mappedBytes = r.mappedBytes;
    run.sampleRate = r.sampleRate;
    if (r.data != nullptr)
        run.samples.assign (r.data, r.data + r.numSamples);
    r.release();
    return run;
}

/** The samples a fresh module of type M gives for the input with these parameters. */
template <typename M>
std::vector<float> outputOf (const std::vector<float>& input, ModuleParams params, int sampleRate, uint32_t seed = 1)
{
    M module;
    Rng rng (seed);
    return runModule (module, input, sampleRate, params, rng).samples;
}

inline ModuleParams paramsWith (std::initializer_list<std::pair<const char*, float>> values, int chaos = 50)
{
    ModuleParams p;
    p.chaos = chaos;
    for (const auto& [name, value] : values)
        p.values[name] = value;
    return p;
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
        x[(size_t) i] = amplitude * (0.6f * std::sin (6.2831855f * 220.0f * t) + 0.3f * std::sin (6.2831855f * 1330.0f * t)
                                     + 0.1f * (uniformFloat (noise) * 2.0f - 1.0f));
    }
    return x;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}
} // namespace spacetest
