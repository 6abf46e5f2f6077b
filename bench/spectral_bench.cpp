// Prints the cost of each FFT-based module on a 60 s, 48 kHz input, in nanoseconds per
// input sample (per output sample for the freeze, whose length is its own).
// Run by hand: build/bench/bench_spectral_bench

#include "module_timing.h"
#include "core/module_registry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vantelo;

int main()
{
    constexpr int sampleRate = 48000;
    constexpr int n = 60 * sampleRate;
    std::vector<float> input (n);
    Rng noise (12345);
    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / sampleRate;
        input[(size_t) i] = 0.3f * std::sin (691.1504f * t) + 0.15f * std::sin (5529.203f * t) + 0.05f * std::sin (43982.297f * t)
            + uniformFloat (noise, -0.1f, 0.1f);
    }

    struct Case
    {
        const char* id;
        const char* label;
        std::vector<std::pair<std::string, float>> values;
    };
    const std::vector<Case> cases {
        { "spectral_blur", "drawn", {} },
        { "spectral_gate", "drawn", {} },
        { "spectral_morph", "drawn", {} },
        { "spectral_crosssynth", "drawn", {} },
        { "frequency_shifter", "feedback 0.3", { { "feedback", 0.3f } } },
        { "stretch", "factor 2", { { "factor", 2.0f } } },
        // Phases redrawn every hop (what the styles use), then slowly evolving ones with the larger frame.
        { "spectral_freeze", "60 s, redrawn phases", { { "freeze_duration", 60.0f }, { "phase_smoothing", 0.0f } } },
        { "spectral_freeze", "240 s, evolving phases", { { "freeze_duration", 240.0f }, { "phase_smoothing", 0.2f } } },
    };

    std::printf ("%-22s %-24s %10s %12s\n", "module", "parameters", "ns/sample", "out samples");
    for (const auto& c : cases)
    {
        const auto timing = bench::timeModule (c.id, input, sampleRate, c.values, 42, 1);
        const double elapsed = timing.nanoseconds;
        const bool perOutput = std::string (c.id) == "spectral_freeze";
        const double count = perOutput ? (double) timing.outputSamples : (double) n;
        std::printf ("%-22s %-24s %10.1f %12d%s\n",
                     c.id,
                     c.label,
                     count > 0 ? elapsed / count : 0.0,
                     timing.outputSamples,
                     perOutput ? "  (per output sample)" : "");
    }
    return 0;
}
