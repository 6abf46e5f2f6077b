/*
 * Checks the stereo width module on one channel at a time, since each call sees a single signal.
 * Most tests set the blend or the movement to zero to isolate one stage, then compare samples with
 * the input or with a level worked out by hand. widthOf uses a fresh module and a fixed seed for
 * each render, so two calls with equal arguments must agree exactly.
 */
#include "modules/space/stereo_width.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
ModuleParams widthParams (float delayMs, float amount, float movement = 0.0f, float rate = 0.4f)
{
    return paramsWith (
        { { "haas_delay_ms", delayMs }, { "haas_amount", amount }, { "movement", movement }, { "movement_rate", rate } });
}

std::vector<float> widthOf (const std::vector<float>& input, ModuleParams params, int rate = 8000)
{
    return outputOf<StereoWidthModule> (input, std::move (params), rate, 6);
}
} // namespace

TEST (StereoWidthModule, AllpassLengthsFollowTheHaasDelay)
{
    using Lengths = std::array<int, 4>;
    // The last length is the delay itself and the first about 0.43 of it. For 4 that gives 1.7,
    // cut to 1; for 2 it gives 0.86, raised to the minimum of 1.
    EXPECT_EQ (StereoWidthModule::allpassLengths (882), (Lengths { 378, 630, 746, 882 })); // 20 ms at 44100 Hz
    EXPECT_EQ (StereoWidthModule::allpassLengths (0), (Lengths { 1, 1, 1, 1 })); // a one-sample input
    EXPECT_EQ (StereoWidthModule::allpassLengths (-5), (Lengths { 1, 1, 1, 1 }));
    EXPECT_EQ (StereoWidthModule::allpassLengths (4), (Lengths { 1, 2, 3, 4 }));
    EXPECT_EQ (StereoWidthModule::allpassLengths (2), (Lengths { 1, 1, 1, 2 }));
}

TEST (StereoWidthModule, NoBlendAndNoMovementReturnTheInput)
{
    const auto input = testTone (2000, 8000, 0.5f);
    // 0.05 is the largest movement that still counts as none, so even there the input must come
    // back exactly.
    for (float movement : { 0.0f, 0.05f })
        EXPECT_EQ (widthOf (input, widthParams (20.0f, 0.0f, movement)), input) << movement;
}

TEST (StereoWidthModule, MovementSwingsTheLevelAboveFivePercent)
{
    // 0.06 swings a steady level by 0.06 x 0.3 / 2 = 0.009 either way at the movement rate.
    const std::vector<float> steady (8000, 0.5f);
    // At 4000 Hz the input lasts 2 s, 0.8 of a cycle at 0.4 Hz. At 8000 Hz it would last 0.4 of a
    // cycle, too short to hold both the highest and the lowest level.
    const auto out = widthOf (steady, widthParams (20.0f, 0.0f, 0.06f, 0.4f), 4000);
    const auto [lo, hi] = std::minmax_element (out.begin(), out.end());
    EXPECT_NEAR (*hi, 0.5f * 1.009f, 1e-6f);
    EXPECT_NEAR (*lo, 0.5f * 0.991f, 1e-6f);
    EXPECT_EQ (widthOf (steady, widthParams (20.0f, 0.0f, 0.05f, 0.4f)), steady);
}

TEST (StereoWidthModule, PeakGuardThreshold)
{
    for (const auto& [peak, expected] : { std::pair { 0.98f, 0.98f }, std::pair { 0.99f, 0.95f } })
    {
        std::vector<float> input (100, 0.1f);
        // The peak is negative, so the guard has to measure absolute values. With no blend, the
        // output peak is the input's own: 0.98 passes unchanged and 0.99 comes down to 0.95.
        input[50] = -peak;
        const auto out = widthOf (input, widthParams (5.0f, 0.0f));
        EXPECT_FLOAT_EQ (peakOf (out), expected) << peak;
    }
}

TEST (StereoWidthModule, DifferentChannelValuesDecorrelateTheChannels)
{
    // The module cannot tell the channels apart; the right channel differs only through the
    // values given to its call. Equal values give equal channels, different delays do not.
    const auto input = testTone (4000, 8000, 0.4f);
    const auto left = widthOf (input, widthParams (12.0f, 0.6f));
    ASSERT_EQ (left.size(), input.size());
    EXPECT_EQ (widthOf (input, widthParams (12.0f, 0.6f)), left);
    EXPECT_NE (left, input);

    // 27 ms is 216 samples at 8000 Hz against 96 for the left channel's 12 ms, so the two blends
    // differ.
    const auto right = widthOf (input, widthParams (27.0f, 0.6f));
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        lr += (double) left[i] * right[i];
        ll += (double) left[i] * left[i];
        rr += (double) right[i] * right[i];
    }
    // Correlation divided by both energies is 1 for channels that differ only in level, so a mere
    // gain change cannot pass. A silent channel gives 0 / 0, and that NaN fails the comparison
    // too.
    EXPECT_LT (lr / std::sqrt (ll * rr), 0.999);
}

TEST (StereoWidthModule, ReportsItsThreeStages)
{
    StereoWidthModule m;
    ModuleParams p;
    Rng rng (1);
    const ModuleRun r = runModule (m, testTone (300, 8000), 8000, p, rng);
    EXPECT_EQ (r.samples.size(), 300u);
    // No value was set beforehand, so the four entries are those the run stored.
    EXPECT_EQ (p.values.size(), 4u);
    EXPECT_EQ (r.progress,
               (std::vector<ProgressCall> { { 0.1f, "Stereo Width: M/S processing" },
                                            { 0.5f, "Stereo Width: mixing" },
                                            { 1.0f, "Stereo Width: complete" } }));
}
