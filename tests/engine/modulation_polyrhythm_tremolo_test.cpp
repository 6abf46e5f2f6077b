/*
 * Checks a tremolo that multiplies two to four layers, their ratios taken from a preset table,
 * into one gain. The tests pin rows of the table, the mapping from a stored float to a row, the
 * gain of the first sample and the bound on loudness, mostly by comparing outputs exactly.
 */
#include "modulation_test_support.h"
#include "polyrhythm_tremolo.h"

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
    EXPECT_STREQ (POLY_PRESETS[0].name, "simple");
    EXPECT_EQ (POLY_PRESETS[5].ratios, (std::vector<float> { 3.0f, 4.0f, 5.0f, 7.0f }));
    EXPECT_EQ (POLY_PRESETS[9].ratios, (std::vector<float> { 1.0f, 1.618f, 2.618f }));
    EXPECT_STREQ (POLY_PRESETS[11].name, "slow_drift");
    for (const auto& preset : POLY_PRESETS)
    {
        EXPECT_GE (preset.ratios.size(), 2u);
        EXPECT_LE (preset.ratios.size(), 4u);
    }
}

TEST (PolyrhythmTremolo, StoredIndexIsTruncatedAndWrappedIntoTheTable)
{
    PolyrhythmTremoloModule m;
    const auto in = sine (4000, 1000, 50.0);
    struct Case { float stored; int row; };
    // The fraction is dropped towards zero before wrapping: -12.5 becomes -12 and row 0, where
    // flooring would give -13 and row 11. C++ remainders keep the dividend's sign, so -13 leaves
    // -1, which needs 12 added to reach row 11.
    for (const auto c : { Case { 11.9f, 11 }, Case { 12.0f, 0 }, Case { 13.5f, 1 }, Case { -1.0f, 11 },
                          Case { -12.5f, 0 }, Case { -13.0f, 11 }, Case { 1e9f, 1000000000 % 12 } })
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
        const ModuleRun r = runModule (m, { 0.8f }, 1000, polyParams (static_cast<float> (row), depth));
        float gain = 1.0f;
        // No time has passed at the first sample, so only the number of ratios matters, not their
        // values. At depth 0.6 the first three layers give 0.7, 0.924 and 0.402, so row 9 turns
        // 0.8 into about 0.208.
        for (size_t j = 0; j < POLY_PRESETS[(size_t) row].ratios.size(); ++j)
            gain *= (0.5f * std::sin (static_cast<float> (j) * 2.3f) + 0.5f) * depth + 1.0f - depth;
        EXPECT_FLOAT_EQ (r.samples[0], 0.8f * gain) << row;
    }
}

TEST (PolyrhythmTremolo, NeverLouderThanTheInputAndTransparentAtZeroDepth)
{
    PolyrhythmTremoloModule m;
    const auto in = sine (6000, 1000, 30.0, 0.9f);
    EXPECT_EQ (runModule (m, in, 1000, polyParams (3.0f, 0.0f)).samples, in);
    for (float drift : { 0.0f, 0.1f })
    {
        const ModuleRun r = runModule (m, in, 1000, polyParams (5.0f, 0.7f, drift));
        // Each layer's factor lies between 1 - depth and 1, so their product cannot exceed 1; the
        // small margin is for float rounding.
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
    EXPECT_EQ (p.values.size(), 4u);
    EXPECT_EQ (r.progress, (std::vector<ProgressCall> { { 0.0f, "polyrhythm_tremolo" }, { 1.0f, "polyrhythm_tremolo" } }));
}
