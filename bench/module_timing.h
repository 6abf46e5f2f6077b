#pragma once
// Timing one module's process call, the same way in every module-family benchmark.

#include "core/module_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
using StoredValues = std::vector<std::pair<std::string, float>>;

struct ModuleTiming
{
    double nanoseconds = 0.0; // the fastest run, whole call
    int outputSamples = 0;
};

/** Runs the module on the input with these stored values and a generator seeded with
    seed; the fastest of `runs` calls, so the figure shows the module rather than the
    machine's other load. */
inline ModuleTiming timeModule (const std::string& id, const std::vector<float>& input, int sampleRate,
                                const StoredValues& values, uint32_t seed, int runs = 3)
{
    auto module = vantelo::ModuleRegistry::create (id);
    ModuleTiming timing;
    for (int run = 0; run < std::max (1, runs) && module != nullptr; ++run)
    {
        vantelo::ModuleParams params;
        for (const auto& [name, value] : values)
            params.values[name] = value;
        vantelo::Rng rng (seed);
        const auto start = std::chrono::steady_clock::now();
        vantelo::ModuleResult result = module->process (input.data(), static_cast<int> (input.size()), sampleRate, params, rng, {});
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        timing.nanoseconds = run == 0 ? ns : std::min (timing.nanoseconds, ns);
        timing.outputSamples = result.numSamples;
        result.release();
    }
    return timing;
}
} // namespace bench
