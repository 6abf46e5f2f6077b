// Prints the cost in ns per sample of every pitch, harmony and cut-up module on one 60 s
// channel at 48 kHz, with parameters drawn from a fixed seed. Run by hand.

#include "module_timing.h"
#include "core/module_registry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Values = bench::StoredValues;

/** Best of three runs, in ns per input sample; outLen receives the output length. */
double timeModule (const char* id, const std::vector<float>& in, int sr, const Values& values, int& outLen)
{
    const auto timing = bench::timeModule (id, in, sr, values, 1);
    outLen = timing.outputSamples;
    return timing.nanoseconds / static_cast<double> (in.size());
}
} // namespace

int main()
{
    using namespace vantelo;
    const int sr = 48000;
    const int n = 60 * sr;
    std::vector<float> in ((size_t) n);
    Rng noise (7);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.3f * std::sin (2.0f * 3.1415927f * 220.0f * (float) (i % sr) / (float) sr)
            + 0.1f * (2.0f * uniformFloat (noise) - 1.0f);

    // Drawn parameters (seed 1), then the heaviest in-range setting of each module.
    const std::vector<std::pair<const char*, Values>> cases {
        { "stutter", {} },
        { "glitch", {} },
        { "chord_layer", {} },
        { "resonator", {} },
        { "formant", {} },
        { "pitch", {} },
        { "pitch_drift", {} },
        { "harmonic_shift", {} },
        { "stutter",
          { { "slice_ms", 20 }, { "probability", 0.5f }, { "repeats", 8 }, { "reverse_prob", 0.5f }, { "decay", 0.5f }, { "mode", 2 } } },
        { "glitch",
          { { "stutter_rate", 3 },
            { "stutter_length_ms", 150 },
            { "stutter_repeats", 6 },
            { "micro_silence_rate", 1.5f },
            { "micro_silence_ms", 50 },
            { "reverse_rate", 0.5f },
            { "reverse_length_ms", 300 } } },
        { "chord_layer", { { "chord_index", 15 }, { "detune_cents", 30 } } },
        { "chord_layer", { { "chord_index", 14 }, { "detune_cents", 30 } } },
        { "resonator", { { "preset_index", 9 }, { "octave", 1 } } },
        { "pitch", { { "semitones", -12 } } },
        { "pitch", { { "semitones", 12 } } },
        { "pitch_drift", { { "drift_shape", 2 }, { "complexity", 3 } } },
        { "harmonic_shift", { { "octave_shift", -2 }, { "interval_index", 0 } } },
        { "harmonic_shift", { { "scale_index", 0 }, { "octave_shift", 2 }, { "interval_index", 6 } } },
    };

    std::printf ("%-16s %-10s %10s %12s\n", "module", "params", "ns/sample", "out samples");
    for (const auto& [id, values] : cases)
    {
        int outLen = 0;
        const double ns = timeModule (id, in, sr, values, outLen);
        std::printf ("%-16s %-10s %10.2f %12d\n", id, values.empty() ? "drawn" : "heaviest", ns, outLen);
    }
    return 0;
}
