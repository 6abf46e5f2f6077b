/*
 * Measures a four-band equaliser by sending sines through it and comparing the level change, or
 * the exact samples, with what the settings call for. Apart from the series test, settings start
 * from a flat parameter set in which entries are overridden. Where a gain is checked, the rendered
 * result is held against a figure in dB or against the response computed from JUCE's own filter
 * designs. Where limits are checked, a run with an out-of-range value must equal, sample for
 * sample, a run with the limit itself.
 */
#include "dsp/biquad_chain.h"
#include "modules/filters/eq_parametric.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

using namespace vantelo;
using namespace filtertest;
using IirCoefficients = juce::dsp::IIR::Coefficients<float>;

namespace
{
/** Every band off (0 dB) at its catalog default; tests switch on what they need. */
ModuleParams flatEq()
{
    return paramsWith ({ { "low_gain_db", 0.0f },
                         { "low_freq", 150.0f },
                         { "mid1_gain_db", 0.0f },
                         { "mid1_freq", 1000.0f },
                         { "mid1_q", 1.5f },
                         { "mid2_gain_db", 0.0f },
                         { "mid2_freq", 3000.0f },
                         { "mid2_q", 1.5f },
                         { "high_gain_db", 0.0f },
                         { "high_freq", 8000.0f } });
}

// A level of 0.01 lies about 39.5 dB under the 0.95 peak guard, so no boost used here reaches it
// and the measured gain is that of the filters alone. The sine lasts half a second at any rate.
double eqGainDb (ModuleParams p, double frequency, int sr = 44100)
{
    EqParametricModule eq;
    Rng rng (1);
    const auto in = sine (sr / 2, sr, frequency, 0.01f);
    return gainDb (in, runModule (eq, in, sr, p, rng).samples);
}

// Reads the response straight from the coefficients, without rendering audio, which gives an
// expected value independent of the module.
double designDb (const IirCoefficients::Ptr& c, double frequency, int sr = 44100)
{
    return 20.0 * std::log10 (c->getMagnitudeForFrequency (frequency, sr));
}
} // namespace

TEST (EqParametric, FlatSettingsCopyTheInputAndStillReportEveryStep)
{
    EqParametricModule eq;
    // The values 0.5 and -0.5 are exact in float, so the edge itself is tested. Signs alternate
    // between the bands, and the last two passes swap them, so each band meets both ends of the
    // range.
    for (float gain : { 0.0f, 0.5f, -0.5f })
    {
        auto p = flatEq();
        p.values["low_gain_db"] = gain;
        p.values["mid1_gain_db"] = -gain;
        p.values["mid2_gain_db"] = gain;
        p.values["high_gain_db"] = -gain;
        Rng rng (1);
        const auto in = sine (4410, 44100, 440.0, 0.5f);
        const auto run = runModule (eq, in, 44100, p, rng);
        EXPECT_EQ (run.samples, in) << "bands within +-0.5 dB are skipped: " << gain;

        ASSERT_EQ (run.progress.size(), 5u);
        const float fractions[] = { 0.0f, 0.2f, 0.45f, 0.7f, 1.0f };
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (run.progress[i].fraction, fractions[i]);
            EXPECT_EQ (run.progress[i].text, "EQ: filtering");
        }
        EXPECT_EQ (run.progress[4].fraction, 1.0f);
        EXPECT_EQ (run.progress[4].text, "EQ Parametric: complete");
    }

    // Flat but too loud: only the peak guard acts.
    auto p = flatEq();
    Rng rng (1);
    const auto loud = runModule (eq, sine (4410, 44100, 440.0, 1.0f), 44100, p, rng).samples;
    EXPECT_NEAR (peakOf (loud), 0.95f, 1e-6);
}

TEST (EqParametric, GainJustAboveHalfADecibelSwitchesTheBandOn)
{
    // A band still skipped at 0.51 dB would measure 0 dB, far outside the 0.02 tolerance.
    auto p = flatEq();
    p.values["mid1_gain_db"] = 0.51f;
    EXPECT_NEAR (eqGainDb (p, 1000.0), 0.51, 0.02);
}

TEST (EqParametric, LowShelfBoostsBassAndLeavesTrebles)
{
    auto p = flatEq();
    p.values["low_gain_db"] = 6.0f;
    p.values["low_freq"] = 150.0f;
    EXPECT_NEAR (eqGainDb (p, 20.0), 6.0, 0.3);
    EXPECT_NEAR (eqGainDb (p, 10000.0), 0.0, 0.05);
}

TEST (EqParametric, BandsMultiplyInSeries)
{
    // All four bands on: at each probe the gain is the sum (in dB) of the four designs.
    auto p = paramsWith ({ { "low_gain_db", -8.0f },
                           { "low_freq", 200.0f },
                           { "mid1_gain_db", 6.0f },
                           { "mid1_freq", 800.0f },
                           { "mid1_q", 2.0f },
                           { "mid2_gain_db", -6.0f },
                           { "mid2_freq", 2500.0f },
                           { "mid2_q", 0.7f },
                           { "high_gain_db", 4.0f },
                           { "high_freq", 9000.0f } });
    // JUCE takes the gain as a linear factor, not in dB: -8 dB becomes about 0.398 and 6 dB about
    // 1.995.
    const IirCoefficients::Ptr designs[] = {
        IirCoefficients::makeLowShelf (44100, 200.0f, 0.707f, std::pow (10.0f, -8.0f / 20.0f)),
        IirCoefficients::makePeakFilter (44100, 800.0f, 2.0f, std::pow (10.0f, 6.0f / 20.0f)),
        IirCoefficients::makePeakFilter (44100, 2500.0f, 0.7f, std::pow (10.0f, -6.0f / 20.0f)),
        IirCoefficients::makeHighShelf (44100, 9000.0f, 0.707f, std::pow (10.0f, 4.0f / 20.0f)),
    };
    for (double f : { 100.0, 800.0, 2500.0, 12000.0 })
    {
        double expected = 0.0;
        for (const auto& d : designs)
            expected += designDb (d, f);
        EXPECT_NEAR (eqGainDb (p, f), expected, 0.1) << f;
    }
}

TEST (EqParametric, FrequenciesAreLimitedBelowNyquistAndAboveTenHertz)
{
    EqParametricModule eq;
    const auto in = sine (4000, 8000, 1000.0, 0.1f);
    // The named band gets 6 dB first, since a flat band would be skipped and the outputs would
    // match whatever the frequency.
    auto runWith = [&] (const char* name, float value, const char* gainName) {
        auto p = flatEq();
        p.values[gainName] = 6.0f;
        p.values[name] = value;
        Rng rng (1);
        return runModule (eq, in, 8000, p, rng).samples;
    };
    // At 8 kHz every band frequency above 3200 Hz acts as 3200 Hz.
    EXPECT_EQ (runWith ("high_freq", 12000.0f, "high_gain_db"), runWith ("high_freq", 3200.0f, "high_gain_db"));
    EXPECT_EQ (runWith ("mid2_freq", 6000.0f, "mid2_gain_db"), runWith ("mid2_freq", 3200.0f, "mid2_gain_db"));
    // Stored frequencies at or below 0 (or NaN) act as 10 Hz instead of breaking the design.
    for (float f : { 0.0f, -500.0f, NAN })
    {
        // NaN compares unequal even to itself, so this equality also fails if NaN reaches the
        // output.
        EXPECT_EQ (runWith ("low_freq", f, "low_gain_db"), runWith ("low_freq", 10.0f, "low_gain_db")) << f;
        EXPECT_EQ (runWith ("mid1_freq", f, "mid1_gain_db"), runWith ("mid1_freq", 10.0f, "mid1_gain_db")) << f;
    }
}

TEST (EqParametric, PeakQIsHeldAtOrAboveOneTwentieth)
{
    EqParametricModule eq;
    const auto in = sine (4410, 44100, 1000.0, 0.1f);
    auto runWithQ = [&] (float q) {
        auto p = flatEq();
        p.values["mid2_gain_db"] = -6.0f;
        p.values["mid2_q"] = q;
        Rng rng (1);
        return runModule (eq, in, 44100, p, rng).samples;
    };
    const auto reference = runWithQ (0.05f);
    for (float q : { 0.0f, -2.0f, NAN })
        EXPECT_EQ (runWithQ (q), reference) << q;
    // Equal vectors rule out NaN but not infinity, as two infinities compare equal; hence the
    // separate check.
    for (float v : reference)
        ASSERT_TRUE (std::isfinite (v));
}
