#include "modules/filters/tape_saturation.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using namespace filtertest;

namespace
{
/** Saturation and tone only: no warmth, no wow, flutter or hiss, fully wet. */
ModuleParams tapeParams (float drive = 0.4f, float speed = 0.0f)
{
    return paramsWith ({ { "drive", drive },
                         { "warmth", 0.0f },
                         { "tape_speed", speed },
                         { "wow_depth", 0.0f },
                         { "flutter_depth", 0.0f },
                         { "hiss_amount", 0.0f },
                         { "wet", 1.0f } });
}

ModuleRun tape (ModuleParams p, const std::vector<float>& in, int sr, Rng& rng)
{
    TapeSaturationModule module;
    return runModule (module, in, sr, p, rng);
}

/** Amplitude of the component at frequency f (whole periods assumed). */
double componentAt (const std::vector<float>& x, double f, int sr, size_t from)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        re += x[i] * std::cos (2.0 * M_PI * f * i / sr);
        im += x[i] * std::sin (2.0 * M_PI * f * i / sr);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (x.size() - from);
}
} // namespace

TEST (TapeSaturation, SmallSignalsSeeTheSameGainInBothBands)
{
    // Drive 0.4: A = 2.6, c = 1 / 1.04; a quiet tone in the bass band or above it comes
    // out at A x c (the treble loss at 15 kHz and the 20 Hz DC blocker barely touch 300 Hz
    // or 2 kHz).
    const double expected = 20.0 * std::log10 (2.6 / 1.04);
    for (double f : { 300.0, 2000.0 })
    {
        Rng rng (1), untouched (1);
        const auto in = sine (22050, 44100, f, 0.001f);
        const auto run = tape (tapeParams(), in, 44100, rng);
        EXPECT_NEAR (gainDb (in, run.samples), expected, 0.05) << f;
        EXPECT_EQ (rng(), untouched()) << "no wow, flutter or hiss: nothing drawn";
    }
}

TEST (TapeSaturation, LoudSignalsSaturateWithEvenHarmonics)
{
    const int sr = 44100;
    // A tone above the 500 Hz split, where the drive and the asymmetry act.
    const auto in = sine (sr / 2, sr, 2205.0, 0.2f);
    Rng rng (1);
    const auto out = tape (tapeParams (0.7f), in, sr, rng).samples;
    const double fundamental = componentAt (out, 2205.0, sr, 4410);
    EXPECT_LT (fundamental, 0.2 * 3.8 / 1.07 * 0.9) << "compressed below the small-signal gain";
    // The squared term adds a second harmonic; tanh alone would add only odd ones.
    EXPECT_GT (componentAt (out, 4410.0, sr, 4410) / fundamental, 0.005);
    EXPECT_GT (componentAt (out, 6615.0, sr, 4410) / fundamental, 0.005);
}

TEST (TapeSaturation, SpeedIndexSetsTheTrebleLoss)
{
    const auto in = sine (22050, 44100, 9000.0, 0.001f);
    auto level = [&] (float speed) {
        Rng rng (1);
        return gainDb (in, tape (tapeParams (0.4f, speed), in, 44100, rng).samples);
    };
    // 0.4 rounds to 0 (15 kHz), 1.5 rounds to 2 (7 kHz).
    EXPECT_EQ (level (0.4f), level (0.0f));
    EXPECT_EQ (level (1.5f), level (2.0f));
    EXPECT_GT (level (0.0f), level (1.0f) + 1.0);
    EXPECT_GT (level (1.0f), level (2.0f) + 3.0);

    // At 8 kHz the cutoff is 3600 Hz whatever the speed (and for absurd stored speeds).
    const auto low = sine (4000, 8000, 1000.0, 0.001f);
    Rng rng (1);
    const auto reference = tape (tapeParams (0.4f, 0.0f), low, 8000, rng).samples;
    for (float speed : { 1.0f, 2.0f, -1e9f })
        EXPECT_EQ (tape (tapeParams (0.4f, speed), low, 8000, rng).samples, reference) << speed;
    for (float v : tape (tapeParams (0.4f, 1e9f), low, 8000, rng).samples)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (TapeSaturation, WowAndFlutterDrawRatesThenOneDeviatePerSample)
{
    const int n = 2000;
    const auto in = sine (n, 44100, 300.0, 0.3f);
    auto p = tapeParams();
    p.values["wow_depth"] = 0.002f;
    p.values["flutter_depth"] = 0.0007f;
    Rng rng (21), twin (21);
    const auto wobbly = tape (p, in, 44100, rng).samples;

    uniformFloat (twin);
    uniformFloat (twin);
    NormalSource normal;
    for (int i = 0; i < n; ++i)
        normal.next (twin);
    EXPECT_EQ (rng(), twin());

    // The read times are stretched so that the last output reads the last sample, and
    // the first reads about one sample in.
    Rng plainRng (1);
    const auto plain = tape (tapeParams(), in, 44100, plainRng).samples;
    EXPECT_NEAR (wobbly.back(), plain.back(), 1e-5);
    EXPECT_NEAR (wobbly.front(), plain[1], 0.02);
    EXPECT_NE (wobbly, plain);

    // At 0.0001 both depths count as off.
    p.values["wow_depth"] = 0.0001f;
    p.values["flutter_depth"] = 0.0001f;
    Rng offRng (21), offTwin (21);
    EXPECT_EQ (tape (p, in, 44100, offRng).samples, plain);
    EXPECT_EQ (offRng(), offTwin());
}

TEST (TapeSaturation, HissIsDrawnAfterTheWowAndAddsBandLimitedNoise)
{
    const int n = 1000;
    const std::vector<float> silence ((size_t) n, 0.0f);
    auto p = tapeParams();
    p.values["hiss_amount"] = 0.02f;
    Rng rng (3), twin (3);
    const auto out = tape (p, silence, 44100, rng).samples;
    twin.discard (12 + 2 * n);
    EXPECT_EQ (rng(), twin());

    EXPECT_GT (rms (out, 0, out.size()), 1e-4);
    EXPECT_LT (peakOf (out), 0.02f);
    Rng again (3), other (4);
    EXPECT_EQ (tape (p, silence, 44100, again).samples, out);
    EXPECT_NE (tape (p, silence, 44100, other).samples, out);

    // 0.001 is off.
    p.values["hiss_amount"] = 0.001f;
    Rng offRng (3);
    EXPECT_EQ (tape (p, silence, 44100, offRng).samples, silence);
}

TEST (TapeSaturation, WarmthMixAndPeakGuard)
{
    const auto in = sine (22050, 44100, 100.0, 0.01f);
    auto level = [&] (ModuleParams p) {
        Rng rng (1);
        return gainDb (in, tape (p, in, 44100, rng).samples);
    };
    // Warmth 0.5 adds 15 % of a 250 Hz low-pass: about +1.2 dB at 100 Hz; 0.1 is off.
    auto warm = tapeParams();
    warm.values["warmth"] = 0.5f;
    auto off = tapeParams();
    off.values["warmth"] = 0.1f;
    EXPECT_NEAR (level (warm) - level (tapeParams()), 1.2, 0.2);
    EXPECT_EQ (level (off), level (tapeParams()));

    // Wet 0 passes the dry input unchanged.
    auto dry = tapeParams();
    dry.values["wet"] = 0.0f;
    Rng rng (1);
    EXPECT_EQ (tape (dry, in, 44100, rng).samples, in);

    // A result peaking above 0.98 leaves at exactly 0.95.
    const auto loud = tape (tapeParams (0.7f), sine (4410, 44100, 441.0, 1.0f), 44100, rng);
    EXPECT_NEAR (peakOf (loud.samples), 0.95f, 1e-6);
    ASSERT_EQ (loud.progress.size(), 4u);
    const std::pair<float, const char*> expected[] = {
        { 0.1f, "Tape: saturation" }, { 0.5f, "Tape: wow/flutter" }, { 0.9f, "Tape: mixing" }, { 1.0f, "Tape: complete" }
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (loud.progress[i].fraction, expected[i].first);
        EXPECT_EQ (loud.progress[i].text, expected[i].second);
    }
}
