#include "modules/spectral/frequency_shifter.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace spectraltest;

namespace
{
constexpr int kShifterRate = 44100;
constexpr double kBinHz = kShifterRate / 4096.0;
} // namespace

TEST (FrequencyShifter, MovesThePartialByWholeBins)
{
    // 43 Hz is 3.99 bins at 44100 Hz: the shift is 4 bins. 2 Hz rounds to none.
    struct Case
    {
        float shiftHz;
        int binsMoved;
    };
    const auto input = sine (16384, kShifterRate, 40 * kBinHz, 0.5f);
    auto shifted = [&] (float shiftHz) {
        FrequencyShifterModule shifter;
        return runModule (shifter, input, kShifterRate, { { "shift_hz", shiftHz }, { "wet", 1.0f }, { "feedback", 0.0f } }).samples;
    };
    for (const auto c : { Case { 43.0f, 4 }, Case { -43.0f, -4 }, Case { 2.0f, 0 } })
    {
        const auto out = shifted (c.shiftHz);
        SCOPED_TRACE (c.shiftHz);
        ASSERT_EQ (out.size(), input.size());
        EXPECT_GT (toneLevel (out, kShifterRate, (40 + c.binsMoved) * kBinHz, 4096, 12288), 0.45);
        if (c.binsMoved != 0)
        {
            EXPECT_LT (toneLevel (out, kShifterRate, 40 * kBinHz, 4096, 12288), 0.01);
        }
        else
        {
            for (size_t i = 4096; i < 12288; ++i)
                ASSERT_NEAR (out[i], input[i], 1e-4); // resynthesised through the windows
        }
    }

    // 50 Hz is 4.64 bins, rounded to 5. An odd bin count turns the partial's phase by pi
    // between half-overlapping frames; without turning every other frame back, the
    // frames cancel and the partial smears to both sides of bin 45 at a fraction of its level.
    const auto out = shifted (50.0f);
    EXPECT_LT (toneLevel (out, kShifterRate, 40 * kBinHz, 4096, 12288), 0.01);
    EXPECT_GT (toneLevel (out, kShifterRate, 45 * kBinHz, 4096, 12288), 0.45);
}

TEST (FrequencyShifter, UnweightedSamplesAndShortInputsCarryOnlyTheDryPart)
{
    for (int n : { 4095, 9000 })
    {
        const auto input = texture (n, kShifterRate, 0.05f); // quiet: the peak limit stays out of the way
        FrequencyShifterModule shifter;
        const ModuleRun r = runModule (
            shifter, input, kShifterRate, { { "shift_hz", 30.0f }, { "wet", 0.6f }, { "feedback", 0.0f } });
        ASSERT_EQ (r.numSamples, n);
        const size_t dryOnly = n < 4096 ? (size_t) n : 14; // the first 14 samples have no window weight
        for (size_t i = 0; i < dryOnly; ++i)
            ASSERT_EQ (r.samples[i], input[i] * (1.0f - 0.6f)) << n << " at " << i;
        if (n >= 4096)
        {
            EXPECT_NE (r.samples[100], input[100] * (1.0f - 0.6f));
        }
    }
}

TEST (FrequencyShifter, FeedbackLayerRunsOnlyAboveItsThreshold)
{
    const auto input = texture (12000, kShifterRate);
    auto withFeedback = [&] (float feedback) {
        FrequencyShifterModule shifter;
        return runModule (shifter, input, kShifterRate, { { "shift_hz", 40.0f }, { "wet", 0.7f }, { "feedback", feedback } }).samples;
    };
    const auto none = withFeedback (0.0f);
    EXPECT_EQ (withFeedback (0.05f), none);
    EXPECT_NE (withFeedback (0.051f), none);
}

TEST (FrequencyShifter, LoudOutputIsLimitedTo095)
{
    FrequencyShifterModule shifter;
    const ModuleRun r = runModule (shifter,
                                   sine (10000, kShifterRate, 300.0, 1.0f),
                                   kShifterRate,
                                   { { "shift_hz", 2.0f }, { "wet", 0.5f }, { "feedback", 0.0f } }); // no bins moved
    EXPECT_FLOAT_EQ (peakOf (r.samples), 0.95f);
}

TEST (FrequencyShifter, EmptyInputStillDrawsItsParameters)
{
    ModuleParams params;
    FrequencyShifterModule shifter;
    const ModuleRun r = runModule (shifter, {}, kShifterRate, params);
    EXPECT_TRUE (r.empty());
    EXPECT_EQ (params.values.size(), 3u);
}

TEST (FrequencyShifter, WindowEdgesDoNotTurnTheWholeOutputDown)
{
    // Where the squared windows nearly vanish a shifted frame divided by its bare weight
    // spikes to several times the signal, and the peak limit then quietens everything.
    const auto input = texture (3 * 8192, kShifterRate, 0.5f);
    for (float shift : { -50.0f, 13.0f, 30.0f })
    {
        FrequencyShifterModule shifter;
        const ModuleRun r = runModule (
            shifter, input, kShifterRate, { { "shift_hz", shift }, { "wet", 1.0f }, { "feedback", 0.0f } });
        const std::vector<float> body (r.samples.begin() + 4096, r.samples.end() - 4096);
        EXPECT_LT (peakOf (r.samples), 1.2f * peakOf (body)) << shift;
        EXPECT_GT (peakOf (body), 0.6f * peakOf (input)) << shift;
    }
}

TEST (FrequencyShifter, BinsMovedPastEitherEndAreDropped)
{
    // 43 Hz is 4 bins. Shifted up, a DC offset leaves bin 0 empty and becomes a 4-bin tone;
    // shifted down, a tone in bin 3 falls off the bottom and the wet signal is silent.
    const Values up { { "shift_hz", 43.0f }, { "wet", 1.0f }, { "feedback", 0.0f } };
    const Values down { { "shift_hz", -43.0f }, { "wet", 1.0f }, { "feedback", 0.0f } };
    FrequencyShifterModule shifter;

    const ModuleRun dc = runModule (shifter, std::vector<float> (16384, 0.3f), kShifterRate, up);
    double mean = 0.0;
    for (size_t i = 4096; i < 12288; ++i)
        mean += dc.samples[i];
    EXPECT_LT (std::fabs (mean / 8192.0), 0.05); // a kept DC bin would leave about 0.3; the uneven window sum leaves a trace
    EXPECT_GT (toneLevel (dc.samples, kShifterRate, 4 * kBinHz, 4096, 12288), 0.25);

    const ModuleRun low = runModule (shifter, sine (16384, kShifterRate, 3 * kBinHz, 0.5f), kShifterRate, down);
    EXPECT_LT (peakOf (std::vector<float> (low.samples.begin() + 4096, low.samples.begin() + 12288)), 1e-3f);
}
