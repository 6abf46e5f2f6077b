// Chain items with their starting values, and stereo spread.

#include "model/data_models.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;

// Checks the numbers behind a newly added chain item and its right channel. Items get their
// starting values from the catalog, and the right value of a parameter is then derived from the
// left one by a hash-based offset scaled by the spread. The last test goes the other way and
// recovers a spread from stored pairs, where the right value sits under the parameter name plus
// "@1". Both directions share one scale: full spread moves a value by at most 0.4 of the
// parameter's range.
TEST (ManualChainItems, StartAtTheMidpointsOfTheRandomRanges)
{
    const auto reverb = Models::makeManualChainItem ("reverb", 7);
    EXPECT_EQ (reverb.id, 7);
    EXPECT_EQ (reverb.module, "reverb");
    EXPECT_FALSE (reverb.bypassed);
    EXPECT_FALSE (reverb.expanded);
    EXPECT_EQ (reverb.stereoSpread, 0.0f);
    EXPECT_EQ (reverb.params.size(), 7u); // one per catalog parameter, no right-channel keys
    EXPECT_FLOAT_EQ (reverb.params.at ("wet"), 0.58f); // 0.4..0.75: 37.5 steps round up to 38
    EXPECT_FLOAT_EQ (reverb.params.at ("room_size"), 0.75f);
    EXPECT_FLOAT_EQ (reverb.params.at ("damping"), 0.45f);
    EXPECT_EQ (reverb.params.at ("wet_lfo_rate"), 0.1f); // no range: the default

    // A range reaching below the catalog minimum is raised to it.
    EXPECT_FLOAT_EQ (Models::makeManualChainItem ("harmonic_tremolo", 0).params.at ("depth"), 0.3f);
    EXPECT_EQ (Models::makeManualChainItem ("eq_parametric", 0).params.at ("mid1_q"), 1.5f);
}

TEST (ManualChainItems, UnknownModulesGetNoParameters)
{
    const auto item = Models::makeManualChainItem ("stretch", 3);
    EXPECT_EQ (item.module, "stretch");
    EXPECT_EQ (item.id, 3);
    EXPECT_TRUE (item.params.empty());
}

TEST (ManualChainItems, SourcesGetAFreshWholePhaseSeed)
{
    // Counts the rounds in which two new items got different seeds. The seeds are random, so one
    // chance match in five rounds is tolerated.
    int differing = 0;
    for (int i = 0; i < 5; ++i)
    {
        const float a = Models::makeManualChainItem ("paulstretch", 0).params.at ("phase_seed");
        const float b = Models::makeManualChainItem ("spectral_freeze", 1).params.at ("phase_seed");
        for (float seed : { a, b })
        {
            EXPECT_GE (seed, 0.0f);
            EXPECT_LE (seed, 999999.0f);
            EXPECT_EQ (seed, std::floor (seed));
        }
        differing += a != b;
    }
    EXPECT_GE (differing, 4);
}

TEST (StereoSpread, DerivesTheRightValueFromAHashedOffset)
{
    // The range is 0.72 wide, so full spread allows 0.4 * 0.72 = 0.288. The offset 0.279413 is
    // about 0.97 of that, the hashed factor for these names, and half the spread gives half the
    // offset, 0.139706.
    EXPECT_NEAR (Models::computeStereoR (0, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f), 0.779413f, 1e-6f);
    EXPECT_NEAR (Models::computeStereoR (0, "reverb", "wet", 0.5f, 0.5f, 0.2f, 0.92f), 0.639706f, 1e-6f);

    EXPECT_EQ (Models::computeStereoR (0, "reverb", "wet", 0.5f, 0.0009f, 0.2f, 0.92f), 0.5f);
    EXPECT_EQ (Models::computeStereoR (0, "lowpass", "order", 2.0f, 1.0f, 2.0f, 2.0f), 2.0f);
    // A spread of exactly 0.001 already counts. The hashed factor is at most 1 in size, so the
    // shift is at most 0.4 * 0.001 * 0.72; the extra 1e-7 absorbs float rounding.
    const float tiny = Models::computeStereoR (0, "reverb", "wet", 0.5f, 0.001f, 0.2f, 0.92f);
    EXPECT_NE (tiny, 0.5f);
    EXPECT_LE (std::fabs (tiny - 0.5f), 0.0004f * 0.72f + 1e-7f);

    EXPECT_EQ (Models::computeStereoR (0, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f),
               Models::computeStereoR (0, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f));
    EXPECT_NE (Models::computeStereoR (0, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f),
               Models::computeStereoR (1, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f));
}

TEST (StereoSpread, RightValuesStayInsideTheBounds)
{
    for (const auto& module : Models::allModules())
        for (const auto& def : module.params)
            for (float left : { def.minValue - 5.0f, def.minValue, def.maxValue, def.maxValue + 5.0f, NAN })
                for (float spread : { 0.001f, 0.3f, 1.0f, 4.0f })
                {
                    // Parameters with equal bounds leave no room for an offset and are skipped.
                    if (! (def.minValue < def.maxValue))
                        continue;
                    // A NaN left value must also yield a number, since both comparisons below fail
                    // on NaN.
                    const float r = Models::computeStereoR (0, module.id, def.id, left, spread, def.minValue, def.maxValue);
                    EXPECT_GE (r, def.minValue) << module.id << "." << def.id << " left " << left;
                    EXPECT_LE (r, def.maxValue) << module.id << "." << def.id << " left " << left;
                }
}

TEST (StereoSpread, InfersTheSpreadFromLeftRightPairs)
{
    ChainItem item;
    item.module = "reverb";
    EXPECT_EQ (Models::inferStereoSpread (item), 0.0f);

    item.params = { { "wet", 0.5f }, { "wet@1", 0.75f } };
    EXPECT_NEAR (Models::inferStereoSpread (item), 0.25f / 0.72f / 0.4f, 1e-6f);

    // A far right value counts as full; lone left or right values do not count.
    item.params = { { "wet", 0.2f }, { "wet@1", 0.92f }, { "damping", 0.5f }, { "room_size@1", 0.3f } };
    // The wet pair gives 0.72 / 0.72 / 0.4 = 2.5, which is capped at 1.
    EXPECT_EQ (Models::inferStereoSpread (item), 1.0f);

    // Fixed parameters are ignored.
    ChainItem lowpass { 0, "lowpass", { { "order", 2.0f }, { "order@1", 3.0f } }, false, false, 0.0f };
    EXPECT_EQ (Models::inferStereoSpread (lowpass), 0.0f);

    // Without a catalog entry there is no range to divide by, so the pair is ignored.
    ChainItem unknown { 0, "stretch", { { "wet", 0.2f }, { "wet@1", 0.9f } }, false, false, 0.0f };
    EXPECT_EQ (Models::inferStereoSpread (unknown), 0.0f);

    // Offsets that computeStereoR made unclamped read back as |d| * spread.
    ChainItem delay = Models::makeManualChainItem ("delay", 0);
    // The spread passed here is 0, so each right value equals its left one and the inferred spread
    // is exactly 0.
    for (const auto& def : Models::findModule ("delay")->params)
        delay.params[def.id + "@1"] = Models::computeStereoR (
            0, "delay", def.id, delay.params[def.id], 0.0f, def.minValue, def.maxValue);
    EXPECT_EQ (Models::inferStereoSpread (delay), 0.0f);
}
