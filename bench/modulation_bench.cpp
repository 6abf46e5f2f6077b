// Prints the cost of each modulation module in nanoseconds per sample on one 60 s,
// 48 kHz channel, with parameters drawn from a fixed seed and, where a parameter sets the
// amount of work, once more at the top of its range.

#include "module_timing.h"
#include "core/module_base.h"
#include "core/module_registry.h"
#include "modules/modulation/micro_drift.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace vantelo;

namespace
{
constexpr int kRate = 48000;
// 60 × 48000 = 2,880,000 samples, the divisor behind each printed figure: a call that takes 432 ms
// comes out as 150 ns/sample.
constexpr int kSamples = 60 * kRate;

std::vector<float> testSignal()
{
    std::vector<float> x (kSamples);
    // The fixed seed gives the same noise in each run of the program, so figures from two builds
    // are taken on identical input.
    Rng rng (1);
    for (int i = 0; i < kSamples; ++i)
        x[(size_t) i] = 0.4f * std::sin (2.0f * 3.1415927f * 220.0f * static_cast<float> (i) / kRate)
            + 0.1f * uniformFloat (rng, -1.0f, 1.0f);
    return x;
}

// Times one call with generator seed 7; with a single run there is no fastest-of-several to hide
// other load on the machine. An id the registry can't create skips the timing loop and prints as
// 0.0 ns/sample.
double nsPerSample (const std::string& id, const std::vector<float>& in, const bench::StoredValues& values)
{
    return bench::timeModule (id, in, kRate, values, 7, 1).nanoseconds / kSamples;
}
} // namespace

int main()
{
    const auto in = testSignal();
    std::printf ("modulation modules, 60 s at 48 kHz, one core (target <= 150 ns/sample)\n");
    for (const char* id : { "micro_drift",
                            "chorus",
                            "tremolo",
                            "breathing",
                            "ring_mod",
                            "phaser",
                            "harmonic_tremolo",
                            "polyrhythm_tremolo",
                            "temporal_evolution" })
        std::printf ("  %-20s %7.1f ns/sample (drawn)\n", id, nsPerSample (id, in, {}));

    // Only the parameters named here are stored; the rest stay absent from the values, as in the
    // drawn runs above.
    const std::vector<std::pair<const char*, bench::StoredValues>> heavy {
        { "chorus", { { "voices", 6.0f } } },
        { "phaser", { { "stages", 8.0f } } },
        { "ring_mod", { { "lfo_enabled", 1.0f }, { "lfo_rate", 0.3f }, { "lfo_depth", 0.2f } } },
        { "harmonic_tremolo", { { "waveform", 2.0f } } },
        { "polyrhythm_tremolo", { { "preset_index", 5.0f }, { "drift", 0.1f } } },
        { "breathing", { { "humanize", 0.5f }, { "warmth", 0.5f } } },
    };
    for (const auto& [id, params] : heavy)
        std::printf ("  %-20s %7.1f ns/sample (heaviest settings)\n", id, nsPerSample (id, in, params));

    // The chain end's path: in place, without the output copy.
    std::vector<float> buffer = in;
    // Called directly rather than through timeModule, which times process and the separate result
    // it returns. The buffer is a copy because the call overwrites its samples.
    MicroDriftModule drift;
    ModuleParams finaliser;
    Rng rng (12345);
    const auto start = std::chrono::steady_clock::now();
    // Copying the input and constructing the module happen before the clock starts, so the figure
    // covers this call alone.
    drift.processInPlace (buffer.data(), kSamples, kRate, finaliser, rng, {});
    const auto stop = std::chrono::steady_clock::now();
    std::printf ("  %-20s %7.1f ns/sample (in place)\n",
                 "micro_drift",
                 std::chrono::duration<double, std::nano> (stop - start).count() / kSamples);
    return 0;
}
