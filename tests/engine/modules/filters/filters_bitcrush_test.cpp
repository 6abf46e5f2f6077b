#include "modules/filters/bitcrush.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using namespace filtertest;

namespace
{
/** Quantisation only: no hold, no analog filter, no dither, fully wet. */
ModuleParams crushParams (float bits, float hold = 1.0f, float wet = 1.0f, float analog = 0.1f, float dither = 0.0f)
{
    return paramsWith (
        { { "bits", bits }, { "sample_hold", hold }, { "wet", wet }, { "analog_filter", analog }, { "dither", dither } });
}

ModuleRun crush (ModuleParams p, const std::vector<float>& in, int sr, Rng& rng)
{
    BitcrushModule module;
    return runModule (module, in, sr, p, rng);
}
} // namespace

TEST (Bitcrush, QuantisesToTheBitDepth)
{
    Rng rng (1), untouched (1);
    const auto in = sine (1000, 44100, 441.0, 0.8f);
    const auto run = crush (crushParams (16.0f), in, 44100, rng);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float scaled = run.samples[i] * 65536.0f;
        ASSERT_EQ (scaled, std::round (scaled)) << i;
        ASSERT_NEAR (run.samples[i], in[i], 0.5f / 65536.0f + 1e-9f) << i;
    }
    EXPECT_EQ (rng(), untouched()) << "no dither, all stored: nothing drawn";
    ASSERT_EQ (run.progress.size(), 1u);
    EXPECT_EQ (run.progress[0].text, "Bitcrush: complete");

    // 6.4 rounds to 6 bits: steps of 1/64.
    Rng rng2 (1);
    for (float v : crush (crushParams (6.4f), in, 44100, rng2).samples)
        ASSERT_EQ (v * 64.0f, std::round (v * 64.0f));
}

TEST (Bitcrush, BitCountIsHeldToZeroToThirty)
{
    // 2^B for a stored B beyond 30 would overflow into infinities and NaNs.
    const auto in = sine (1000, 44100, 441.0, 0.5f);
    Rng rng (1);
    const auto at30 = crush (crushParams (30.0f), in, 44100, rng).samples;
    for (float bits : { 31.0f, 200.0f, 1e30f, INFINITY })
        EXPECT_EQ (crush (crushParams (bits), in, 44100, rng).samples, at30) << bits;
    const auto at0 = crush (crushParams (0.0f), in, 44100, rng).samples;
    for (float bits : { -1.0f, -1e30f, NAN })
        EXPECT_EQ (crush (crushParams (bits), in, 44100, rng).samples, at0) << bits;
}

TEST (Bitcrush, WetKeepsTheDryShare)
{
    // 0 bits: every sample under 0.5 quantises to 0, so the output is the dry share alone.
    Rng rng (1);
    const auto in = sine (500, 44100, 441.0, 0.4f);
    const auto out = crush (crushParams (0.0f, 1.0f, 0.4f), in, 44100, rng).samples;
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 0.6f * in[i]) << i;

    // A stored share beyond 0..1 is used as it stands: 1.5 leaves -0.5 of the dry signal;
    // a NaN share plays the dry signal.
    const auto over = crush (crushParams (0.0f, 1.0f, 1.5f), in, 44100, rng).samples;
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (over[i], -0.5f * in[i]) << i;
    EXPECT_EQ (crush (crushParams (0.0f, 1.0f, NAN), in, 44100, rng).samples, in);
}

TEST (Bitcrush, DitherAboveOneHundredthTakesTwoDrawsPerSample)
{
    const auto in = sine (300, 44100, 441.0, 0.5f);
    Rng off (3), offTwin (3);
    crush (crushParams (8.0f, 1.0f, 1.0f, 0.1f, 0.01f), in, 44100, off);
    EXPECT_EQ (off(), offTwin());

    Rng on (3), onTwin (3);
    const auto out = crush (crushParams (8.0f, 1.0f, 1.0f, 0.1f, 0.011f), in, 44100, on).samples;
    onTwin.discard (2 * in.size());
    EXPECT_EQ (on(), onTwin());

    // Half a step of dither: each sample lands within one step of its plain quantisation.
    Rng big (5);
    const auto dithered = crush (crushParams (8.0f, 1.0f, 1.0f, 0.1f, 0.5f), in, 44100, big).samples;
    int changed = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float plain = std::round (256.0f * in[i]) / 256.0f;
        ASSERT_LE (std::fabs (dithered[i] - plain), 1.0f / 256.0f + 1e-7f) << i;
        changed += dithered[i] != plain;
    }
    EXPECT_GT (changed, 30);
}

TEST (Bitcrush, HoldIsBandLimitedOnBothSides)
{
    // Hold 16 at 48 kHz: the anti-alias pair sits at 1500 Hz and the smoothing filter at
    // 1200 Hz, so a 6 kHz tone all but disappears while a 200 Hz tone passes.
    auto level = [] (double f, float hold) {
        Rng rng (1);
        const auto in = sine (24000, 48000, f, 0.3f);
        return gainDb (in, crush (crushParams (16.0f, hold), in, 48000, rng).samples);
    };
    EXPECT_NEAR (level (6000.0, 1.0f), 0.0, 0.01);
    EXPECT_LT (level (6000.0, 16.0f), -40.0);
    EXPECT_NEAR (level (200.0, 16.0f), 0.0, 1.0);

    // At 8 kHz with hold 4: f1 = 1000 Hz, f2 = 800 Hz.
    Rng rng (1);
    const auto in = sine (8000, 8000, 2000.0, 0.3f);
    EXPECT_LT (gainDb (in, crush (crushParams (16.0f, 4.0f), in, 8000, rng).samples), -25.0);
}

TEST (Bitcrush, AnalogFilterFromJustAboveOneTenth)
{
    // 0.11 filters at 8000 - 550 = 7450 Hz (Butterworth: -3 dB there); 0.1 is off.
    auto level = [] (float analog, int sr, double f) {
        Rng rng (1);
        const auto in = sine (sr / 2, sr, f, 0.3f);
        return gainDb (in, crush (crushParams (30.0f, 1.0f, 1.0f, analog), in, sr, rng).samples);
    };
    EXPECT_NEAR (level (0.1f, 44100, 7450.0), 0.0, 0.01);
    EXPECT_NEAR (level (0.11f, 44100, 7450.0), -3.01, 0.1);
    // At 8 kHz the analog filter is limited to 3800 Hz.
    EXPECT_NEAR (level (0.11f, 8000, 3800.0), -3.01, 0.3);
}

TEST (Bitcrush, LoudMixIsGuardedToPointNineFive)
{
    Rng rng (1);
    const auto out = crush (crushParams (16.0f), sine (1000, 44100, 441.0, 1.0f), 44100, rng).samples;
    EXPECT_NEAR (peakOf (out), 0.95f, 1e-6);
}
