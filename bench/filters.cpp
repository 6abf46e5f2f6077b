// Prints the cost of each filter, dynamics and colour module in ns per sample on a 60 s
// 48 kHz channel (one core). Run by hand: ./build/bench/bench_filters

#include "module_timing.h"
#include "core/module_registry.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace vantelo;

namespace
{
// Each row of a fixed table pairs a module id with the settings to run it at, and main times the
// rows one after another on the same mono input. The input is built once before the loop, so
// differences between rows come from the module and its settings. A module may appear in several
// rows, as lowpass does, and then only the label tells its lines apart.
struct BenchCase
{
    const char* id;
    // Only printed; it has no effect on what is measured.
    const char* label;
    bench::StoredValues values;
};
} // namespace

int main()
{
    constexpr int sr = 48000;
    constexpr int n = 60 * sr;
    std::vector<float> input ((size_t) n);
    // The fixed seed repeats the same noise on every run, so figures from two runs compare.
    Rng noise (1);
    // The tone and noise together peak at no more than 0.5, about -6 dBFS, which is well over the
    // compressor row's -20 dB threshold.
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = 0.4f * static_cast<float> (std::sin (2.0 * M_PI * 220.0 * i / sr))
            + 0.1f * uniformFloat (noise, -1.0f, 1.0f);

    // Every stage switched on where a module has optional ones.
    const std::vector<BenchCase> cases {
        { "reverse", "partial 0.5", { { "partial", 0.5f } } },
        { "fade", "3 s / 5 s", { { "fade_in", 3.0f }, { "fade_out", 5.0f }, { "curve", 1.5f } } },
        { "normalize", "", { { "target_db", -3.0f } } },
        { "lowpass", "fixed, order 4", { { "cutoff", 2000.0f }, { "order", 4.0f }, { "lfo_enabled", 0.0f } } },
        { "lowpass",
          "sweep, smooth random",
          { { "cutoff", 2000.0f }, { "order", 2.0f }, { "lfo_enabled", 1.0f }, { "lfo_depth", 0.5f }, { "lfo_shape", 2.0f } } },
        { "highpass", "sweep, sine", { { "cutoff", 300.0f }, { "lfo_enabled", 1.0f }, { "lfo_depth", 0.5f }, { "lfo_shape", 0.0f } } },
        { "eq_parametric",
          "four bands",
          { { "low_gain_db", 3.0f }, { "mid1_gain_db", -4.0f }, { "mid2_gain_db", 2.0f }, { "high_gain_db", -3.0f } } },
        { "compressor", "", { { "threshold_db", -20.0f }, { "ratio", 4.0f }, { "knee_db", 3.0f } } },
        { "bitcrush", "hold 4, dither", { { "bits", 8.0f }, { "sample_hold", 4.0f }, { "analog_filter", 0.5f }, { "dither", 0.2f } } },
        { "tape_saturation",
          "wow, flutter, hiss",
          { { "warmth", 0.5f }, { "wow_depth", 0.001f }, { "flutter_depth", 0.0003f }, { "hiss_amount", 0.005f } } },
    };

    std::printf ("module            case                     ns/sample\n");
    for (const auto& c : cases)
    {
        // Dividing by the 2,880,000 samples gives the cost of one: 28,800,000 ns in total would
        // print as 10.0.
        const double ns = bench::timeModule (c.id, input, sr, c.values, 42, 1).nanoseconds / n;
        // The widths 17, 24 and 9 line up with the heading above, so change both together.
        std::printf ("%-17s %-24s %9.1f\n", c.id, c.label, ns);
    }
    return 0;
}
