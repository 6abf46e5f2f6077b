#include "modules/spectral/spectral_crosssynth.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace spectraltest;

namespace
{
Values withDefaults (Values values)
{
    Values all { { "carrier_position", 0.2f },
                 { "modulator_position", 0.7f },
                 { "carrier_duration", 1.0f },
                 { "modulator_duration", 1.0f },
                 { "blend", 0.5f },
                 { "spectral_smoothing", 0.03f },
                 { "morph_speed", 0.8f },
                 { "morph_depth", 0.6f },
                 { "wet", 0.6f } };
    all.insert (all.end(), values.begin(), values.end());
    return all;
}

ModuleRun cross (const std::vector<float>& input, Values values)
{
    SpectralCrosssynthModule module;
    return runModule (module, input, kRate, withDefaults (values));
}
} // namespace

TEST (SpectralCrosssynth, InputsShorterThanAFrameComeBackAsTheyWere)
{
    const auto input = texture (4095, kRate);
    const ModuleRun r = cross (input, {});
    ASSERT_EQ (r.numSamples, 4095);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (r.samples[i], input[i], 1e-6) << i;

    const auto framed = texture (4096, kRate);
    EXPECT_NE (cross (framed, {}).samples, framed);
}

TEST (SpectralCrosssynth, SmoothingIsLimitedAndWrittenBack)
{
    const auto input = texture (10000, kRate);
    for (const auto& [stored, used] : { std::pair { 0.5f, 0.06f }, std::pair { 0.004f, 0.004f } })
    {
        ModuleParams params = paramsWith (withDefaults ({ { "spectral_smoothing", stored } }));
        SpectralCrosssynthModule module;
        const ModuleRun r = runModule (module, input, kRate, params);
        EXPECT_EQ (params.values["spectral_smoothing"], used);
        EXPECT_EQ (r.samples, cross (input, { { "spectral_smoothing", used } }).samples);
    }
    // 0.004 gives a smoothing strength below 0.1: the same as none.
    EXPECT_EQ (cross (input, { { "spectral_smoothing", 0.004f } }).samples,
               cross (input, { { "spectral_smoothing", 0.0f } }).samples);
}

TEST (SpectralCrosssynth, ModulatorTooCloseToTheCarrierIsMovedForThisCallOnly)
{
    const auto input = texture (4 * kRate, kRate);
    // 0.4 is within 0.2 of 0.3 and below the middle: it is used as 0.7.
    ModuleParams params = paramsWith (withDefaults ({ { "carrier_position", 0.3f }, { "modulator_position", 0.4f } }));
    SpectralCrosssynthModule module;
    const ModuleRun moved = runModule (module, input, kRate, params);
    EXPECT_EQ (params.values["modulator_position"], 0.4f);
    EXPECT_EQ (moved.samples, cross (input, { { "carrier_position", 0.3f }, { "modulator_position", 0.4f + 0.3f } }).samples);

    // 0.55 is within 0.2 of 0.4 and above the middle: it is used as 0.25, and 0.25 itself
    // would be moved on to 0.55, so the two swap regions.
    ModuleParams upper = paramsWith (withDefaults ({ { "carrier_position", 0.4f }, { "modulator_position", 0.55f } }));
    const ModuleRun down = runModule (module, input, kRate, upper);
    EXPECT_EQ (upper.values["modulator_position"], 0.55f);
    EXPECT_NE (down.samples, cross (input, { { "carrier_position", 0.4f }, { "modulator_position", 0.55f - 0.3f } }).samples);
}

TEST (SpectralCrosssynth, SilenceStaysSilentAndLoudOutputEndsAt09)
{
    const ModuleRun silent = cross (std::vector<float> (10000, 0.0f), {});
    ASSERT_EQ (silent.numSamples, 10000);
    EXPECT_EQ (peakOf (silent.samples), 0.0f);

    const ModuleRun loud = cross (sine (10000, kRate, 300.0, 1.0f), { { "wet", 1.0f } });
    EXPECT_FLOAT_EQ (peakOf (loud.samples), 0.9f);
}

TEST (SpectralCrosssynth, KeepsTheInputLevelInsideTheInput)
{
    // The filter gain never falls below 1 - blend x depth, so the body keeps most of its
    // level; spikes at the window edges once pushed it down to almost nothing.
    const auto input = texture (4 * kRate, kRate);
    const ModuleRun r = cross (input, { { "wet", 1.0f } });
    const std::vector<float> body (r.samples.begin() + 4096, r.samples.end() - 4096);
    EXPECT_GT (peakOf (body), 0.6f * peakOf (input));
}

TEST (SpectralCrosssynth, OneFrameUsesTheCarrierEnvelopesAlone)
{
    // 5119 samples make one frame, at t = 0: the blend is all carrier, so where the
    // modulator region lies and how long it is change nothing.
    const auto input = texture (5119, kRate);
    const auto carrierOnly = cross (input, {}).samples;
    EXPECT_EQ (cross (input, { { "modulator_position", 0.9f }, { "modulator_duration", 2.0f } }).samples, carrierOnly);
    EXPECT_NE (cross (input, { { "carrier_position", 0.1f }, { "carrier_duration", 0.2f } }).samples, carrierOnly);
}
