// Prints the cost of each space module in ns per input sample on a 60 s, 48 kHz channel.
// Run by hand: build/bench/bench_space_modules (best of three runs per module)

#include "module_timing.h"
#include "modules/space/dattorro_plate.h"
#include "core/module_registry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace vantelo;

int main()
{
    const int rate = 48000, n = 60 * rate;
    std::vector<float> input ((size_t) n);
    Rng noise (1);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = 0.4f * std::sin (0.05f * static_cast<float> (i % 100000)) + 0.1f * (uniformFloat (noise) - 0.5f);

    struct Case
    {
        const char* id;
        const char* label;
        bench::StoredValues values;
    };
    const Case cases[] = {
        { "reverb", "reverb", {} },
        { "reverb", "reverb (wet LFO on)", { { "wet_lfo_enabled", 1.0f }, { "wet_lfo_depth", 0.3f } } },
        { "shimmer_reverb", "shimmer_reverb", {} },
        { "delay", "delay (20 echoes)", { { "feedback", 0.85f }, { "feedback_lfo_enabled", 0.0f } } },
        { "delay",
          "delay (20 echoes, LFO on)",
          { { "feedback", 0.85f }, { "feedback_lfo_enabled", 1.0f }, { "feedback_lfo_depth", 0.1f } } },
        { "stereo_width", "stereo_width (movement on)", { { "movement", 0.3f } } },
    };

    for (const auto& c : cases)
    {
        // Best of three runs: the figure should show the module, not the machine's other load.
        const auto timing = bench::timeModule (c.id, input, rate, c.values, 7);
        const double best = timing.nanoseconds / n;
        const int outSamples = timing.outputSamples;
        std::printf ("%-28s %8.1f ns/sample  (%d samples out)\n", c.label, best, outSamples);
    }

    // One plate pass on its own, as the reverb runs two and the shimmer three: the share
    // of those modules that the plate accounts for.
    {
        double best = 0.0;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int run = 0; run < 3; ++run)
        {
            DattorroPlate plate;
            plate.init (rate, 0.75f, 0.5f, 10.0f);
            const auto start = std::chrono::steady_clock::now();
            plate.process (input.data(), left.data(), right.data(), n);
            const auto end = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano> (end - start).count() / n;
            best = run == 0 ? ns : std::min (best, ns);
        }
        std::printf ("%-28s %8.1f ns/sample  (%d samples out)\n", "plate pass (one plate)", best, n);
    }
    return 0;
}
