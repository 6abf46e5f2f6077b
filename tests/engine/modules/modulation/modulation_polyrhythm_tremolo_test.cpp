/*
 * Checks the tremolo by recomputing its gain from the preset table and comparing it with the
 * rendered samples. A stored index picks a row of ratios, each ratio drives one sine layer, and
 * the layer gains are multiplied together and applied to the input. The first test pins the table
 * itself, because the later ones read their ratios from it and would follow a wrong entry without
 * noticing. Constant inputs expose the gain directly, while the sine inputs serve comparisons
 * between runs or with the input.
 */
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/polyrhythm_tremolo.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
ModuleParams polyParams (float preset, float depth, float drift = 0.0f)
{
    return paramsWith ({ { "preset_index", preset }, { "base_rate", 0.15f }, { "depth", depth }, { "drift", drift } });
}
} // namespace

TEST (PolyrhythmTremolo, PresetTableHoldsTheRatioSets)
{
    struct Row
    {
        const char* name;
        std::vector<float> ratios;
    };
    const Row rows[] = {
        { "simple", { 1, 2 } },
        { "waltz", { 3, 4 } },
        { "african", { 3, 4, 5 } },
        { "fibonacci", { 3, 5, 8 } },
        { "prime", { 3, 5, 7 } },
        { "complex", { 3, 4, 5, 7 } },
        { "reich", { 4, 5, 6 } },
        { "gamelan", { 2, 3, 7 } },
        { "odd", { 5, 7, 9 } },
        { "golden", { 1.0f, 1.618f, 2.618f } },
        { "binaural", { 1.0f, 1.02f, 1.04f } },
        { "slow_drift", { 1.0f, 1.1f, 1.23f } },
    };
    // Row order matters as much as the content, because stored settings refer to a row by its
    // number.
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_STREQ (POLY_PRESETS[i].name, rows[i].name) << i;
        EXPECT_EQ (POLY_PRESETS[i].ratios, rows[i].ratios) << rows[i].name;
    }
}

TEST (PolyrhythmTremolo, DriftWobblesEveryLayerRateAtSevenTenthsOfAHertz)
{
    // The wobble scales the rate and the phase is rate times elapsed time, so late samples
    // show it most; an accumulated phase or another wobble rate would miss these values.
    PolyrhythmTremoloModule m;
    const int sr = 1000;
    const float baseRate = 0.15f, depth = 0.6f;
    // Row 2 has whole-number ratios and row 9 fractional ones, each with its own drift. Row 6 runs
    // without drift, where the wobble factor stays at 1.
    for (const auto& [row, drift] : { std::pair { 2, 0.1f }, std::pair { 9, 0.05f }, std::pair { 6, 0.0f } })
    {
        const ModuleRun r = runModule (m, constant (20000, 0.5f), sr, polyParams (static_cast<float> (row), depth, drift));
        for (int i : { 0, 357, 4999, 12345, 19999 })
        {
            const float t = static_cast<float> (i) / static_cast<float> (sr);
            // At sample 357 the wobble is almost a quarter period in (0.7 x 0.357 = 0.25), so w is
            // close to its maximum of 1 + drift, or 1.1 for row 2.
            const double w = std::sin (2.0 * M_PI * 0.7 * t) * drift + 1.0;
            double gain = 1.0;
            const auto& ratios = POLY_PRESETS[(size_t) row].ratios;
            // Each factor lies between 1 - depth and 1, here 0.4 and 1, and layer j starts 2.3 x j
            // radians ahead. Time is multiplied by the momentary rate, not summed up sample by
            // sample.
            for (size_t j = 0; j < ratios.size(); ++j)
                gain *= (0.5 * std::sin (baseRate * ratios[j] * w * 2.0 * M_PI * t + 2.3 * j) + 0.5) * depth + 1.0 - depth;
            EXPECT_NEAR (r.samples[(size_t) i], 0.5 * gain, 2e-5) << "row " << row << ", sample " << i;
        }
    }
}

TEST (PolyrhythmTremolo, StoredIndexIsTruncatedAndWrappedIntoTheTable)
{
    PolyrhythmTremoloModule m;
    const auto in = sine (4000, 1000, 50.0);
    struct Case
    {
        float stored;
        int row;
    };
    // Truncation comes first: 13.5 becomes 13 and then row 1, and -12.5 becomes -12 and then row
    // 0. The remainder of -13 by 12 is -1 in C++, so it needs another 12 to reach row 11. 1e9 is
    // exact as a float and lands on row 4.
    for (const auto c : { Case { 11.9f, 11 },
                          Case { 12.0f, 0 },
                          Case { 13.5f, 1 },
                          Case { -1.0f, 11 },
                          Case { -12.5f, 0 },
                          Case { -13.0f, 11 },
                          Case { 1e9f, 1000000000 % 12 } })
        EXPECT_EQ (runModule (m, in, 1000, polyParams (c.stored, 0.5f)).samples,
                   runModule (m, in, 1000, polyParams (static_cast<float> (c.row), 0.5f)).samples)
            << c.stored;
}

TEST (PolyrhythmTremolo, LayersStartAtTheirOffsetPhases)
{
    PolyrhythmTremoloModule m;
    const float depth = 0.6f;
    for (int row : { 0, 5, 9 })
    {
        // A single sample at time zero removes the rates from the result and leaves the starting
        // phases alone.
        const ModuleRun r = runModule (m, { 0.8f }, 1000, polyParams (static_cast<float> (row), depth));
        float gain = 1.0f;
        // For row 0 the first layer gives 0.5 x 0.6 + 0.4 = 0.7 and the second, with sin(2.3) of
        // about 0.746, gives about 0.924. The product of about 0.647 turns 0.8 into about 0.517.
        for (size_t j = 0; j < POLY_PRESETS[(size_t) row].ratios.size(); ++j)
            gain *= (0.5f * std::sin (static_cast<float> (j) * 2.3f) + 0.5f) * depth + 1.0f - depth;
        EXPECT_FLOAT_EQ (r.samples[0], 0.8f * gain) << row;
    }
}

TEST (PolyrhythmTremolo, NeverLouderThanTheInputAndTransparentAtZeroDepth)
{
    PolyrhythmTremoloModule m;
    const auto in = sine (6000, 1000, 30.0, 0.9f);
    // At depth 0 each layer factor is exactly 1, so the samples must come back bit for bit, not
    // just closely.
    EXPECT_EQ (runModule (m, in, 1000, polyParams (3.0f, 0.0f)).samples, in);
    for (float drift : { 0.0f, 0.1f })
    {
        const ModuleRun r = runModule (m, in, 1000, polyParams (5.0f, 0.7f, drift));
        // No layer factor exceeds 1, so their product cannot raise a sample. The small margin
        // allows for float rounding.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_LE (std::fabs (r.samples[i]), std::fabs (in[i]) + 1e-7f) << i;
    }
}

TEST (PolyrhythmTremolo, EmptyInputStillResolvesAndReports)
{
    PolyrhythmTremoloModule m;
    ModuleParams p;
    const ModuleRun r = runModule (m, {}, 8000, p);
    EXPECT_FALSE (r.hasData);
    // All four parameters are resolved and recorded before the module returns, although no sample
    // needs them.
    EXPECT_EQ (p.values.size(), 4u);
    EXPECT_EQ (r.progress, (std::vector<ProgressCall> { { 0.0f, "polyrhythm_tremolo" }, { 1.0f, "polyrhythm_tremolo" } }));
}
