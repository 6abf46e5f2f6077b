#include "modules/filters/highpass.h"
#include "modules/filters/lowpass.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using namespace filtertest;

namespace
{
ModuleParams fixedParams (float cutoff, float resonance, float order = 2.0f)
{
    return paramsWith ({ { "cutoff", cutoff },
                         { "resonance", resonance },
                         { "order", order },
                         { "lfo_enabled", 0.0f },
                         { "lfo_rate", 0.1f },
                         { "lfo_depth", 0.3f },
                         { "lfo_shape", 0.0f } });
}

double sineGainDb (ModuleBase& module, ModuleParams p, double frequency, int sr = 44100)
{
    Rng rng (1);
    const auto in = sine (sr / 2, sr, frequency, 0.1f);
    return gainDb (in, runModule (module, in, sr, p, rng).samples);
}

/** Magnitude in dB of a digital Butterworth section pair designed by the bilinear
    transform: 1 / (1 + (tan(w/2) / tan(wc/2))^4), inverted for the high-pass. */
double butterworthDb (double frequency, double cutoff, int sr, bool highPass)
{
    double ratio = std::tan (M_PI * frequency / sr) / std::tan (M_PI * cutoff / sr);
    if (highPass)
        ratio = 1.0 / ratio;
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}
} // namespace

TEST (Lowpass, FixedResponseOnSines)
{
    LowpassModule lp;
    for (double f : { 100.0, 1000.0, 3000.0, 8000.0 })
        EXPECT_NEAR (sineGainDb (lp, fixedParams (1000, 0.70710678f), f), butterworthDb (f, 1000, 44100, false), 0.1) << f;
    // Q 2 peaks near the cutoff: +6 dB.
    EXPECT_NEAR (sineGainDb (lp, fixedParams (1000, 2.0f), 1000), 6.02, 0.1);
}

TEST (Lowpass, OrderSetsTheNumberOfIdenticalSections)
{
    LowpassModule lp;
    struct Case
    {
        float order;
        int sections;
    };
    for (const auto c :
         { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 1 }, Case { 4, 2 }, Case { 5, 2 }, Case { 8, 4 }, Case { 1e9f, 16 } })
        EXPECT_NEAR (sineGainDb (lp, fixedParams (1000, 0.7071f, c.order), 1000), -3.01 * c.sections, 0.1 * c.sections)
            << "order " << c.order;
}

TEST (Lowpass, ResonanceIsLimitedToPointOneToFive)
{
    LowpassModule lp;
    // At the cutoff a section's gain equals its Q.
    struct Case
    {
        float resonance;
        double q;
    };
    for (const auto c : { Case { 10.0f, 5.0 }, Case { 0.0f, 0.1 }, Case { -3.0f, 0.1 }, Case { NAN, 0.1 } })
        EXPECT_NEAR (sineGainDb (lp, fixedParams (1000, c.resonance), 1000), 20.0 * std::log10 (c.q), 0.15) << c.resonance;
}

TEST (Highpass, FixedResponseOnSines)
{
    HighpassModule hp;
    for (double f : { 125.0, 400.0, 1000.0, 10000.0 })
        EXPECT_NEAR (sineGainDb (hp, fixedParams (1000, 0.70710678f), f), butterworthDb (f, 1000, 44100, true), 0.1) << f;
    // "order" is not a high-pass parameter: never read, never drawn.
    auto stored = fixedParams (1000, 0.7071f, 8.0f);
    EXPECT_NEAR (sineGainDb (hp, stored, 1000), -3.01, 0.1);
}

TEST (FixedFilters, CutoffAtOrAboveNyquistIsHeldToTheSweepBounds)
{
    // An 8 kHz input with a stored 8000 Hz cutoff: the design would sit beyond Nyquist.
    LowpassModule lp;
    HighpassModule hp;
    const auto in = sine (4000, 8000, 1000.0, 0.5f);
    for (float cutoff : { 4000.0f, 8000.0f, 1e9f, INFINITY })
    {
        auto p = fixedParams (cutoff, 0.7071f);
        Rng rng (1);
        const auto lowOut = runModule (lp, in, 8000, p, rng).samples;
        auto bounded = fixedParams (3800.0f, 0.7071f);
        const auto lowBound = runModule (lp, in, 8000, bounded, rng).samples;
        EXPECT_EQ (lowOut, lowBound) << "low-pass cutoff " << cutoff << " acts as 3800 Hz";

        auto q = fixedParams (cutoff, 0.7071f);
        const auto highOut = runModule (hp, in, 8000, q, rng).samples;
        auto highBounded = fixedParams (3200.0f, 0.7071f);
        EXPECT_EQ (highOut, runModule (hp, in, 8000, highBounded, rng).samples) << "high-pass " << cutoff;
    }
    // Below the bounds the stored cutoff is used as is: 10 Hz acts as 50 Hz (low-pass) only
    // because it is under the lower bound.
    auto low = fixedParams (10.0f, 0.7071f), fifty = fixedParams (50.0f, 0.7071f);
    Rng rng (1);
    EXPECT_EQ (runModule (lp, in, 8000, low, rng).samples, runModule (lp, in, 8000, fifty, rng).samples);
}

TEST (FixedFilters, ModeChoiceAndProgress)
{
    LowpassModule lp;
    const auto in = sine (100, 8000, 440.0, 0.5f);
    // lfo_enabled 0.4 rounds to 0; depth 0.005 is below 0.01: both run the fixed filter.
    auto fixed = fixedParams (1000, 1.0f);
    Rng rng (1);
    const auto reference = runModule (lp, in, 8000, fixed, rng);
    for (auto [enabled, depth] : { std::pair { 0.4f, 0.5f }, std::pair { 1.0f, 0.005f } })
    {
        auto p = fixedParams (1000, 1.0f);
        p.values["lfo_enabled"] = enabled;
        p.values["lfo_depth"] = depth;
        EXPECT_EQ (runModule (lp, in, 8000, p, rng).samples, reference.samples) << enabled << " " << depth;
    }

    // 100 samples: reports after samples 0, 5, 10 ... 95, framed by 0.0 and 1.0.
    ASSERT_EQ (reference.progress.size(), 22u);
    EXPECT_EQ (reference.progress.front().fraction, 0.0f);
    EXPECT_EQ (reference.progress.front().text, "Lowpass: filtering");
    EXPECT_FLOAT_EQ (reference.progress[2].fraction, 5.0f * 0.85f / 100.0f + 0.05f);
    EXPECT_EQ (reference.progress.back().fraction, 1.0f);
    EXPECT_EQ (reference.progress.back().text, "Lowpass: complete");

    // Fewer than 40 samples: a report after every sample.
    Rng rng2 (1);
    auto p = fixedParams (1000, 1.0f);
    EXPECT_EQ (runModule (lp, std::vector<float> (39, 0.1f), 8000, p, rng2).progress.size(), 41u);
}

TEST (SweepFilters, CutoffFollowsTheLfoWithinTheBounds)
{
    // A 1.5 kHz sine through a 1 kHz low-pass swept by +-90 %: its level follows the LFO.
    LowpassModule lp;
    const int sr = 8000;
    const auto in = sine (4 * sr, sr, 1500.0, 0.1f);
    auto p = paramsWith ({ { "cutoff", 1000.0f },
                           { "resonance", 0.7071f },
                           { "order", 2.0f },
                           { "lfo_enabled", 1.0f },
                           { "lfo_rate", 0.5f },
                           { "lfo_depth", 0.9f },
                           { "lfo_shape", 0.0f } });
    Rng rng (1);
    const auto run = runModule (lp, in, sr, p, rng);
    // Block of 50 ms = 400 samples: 80 blocks, one report each, framed by 0.0 and 1.0.
    EXPECT_EQ (run.progress.size(), 82u);
    EXPECT_FLOAT_EQ (run.progress[1].fraction, 400.0f * 0.85f / 32000.0f + 0.05f);

    // Sine LFO at 0.5 Hz: around 0.5 s the cutoff sits near 1900 Hz (1.5 kHz passes at
    // about -1 dB), around 1.5 s near 100 Hz (about -47 dB).
    const double high = rms (run.samples, 3600, 4400) / (0.1 / std::sqrt (2.0));
    const double low = rms (run.samples, 11600, 12400) / (0.1 / std::sqrt (2.0));
    EXPECT_GT (high, 0.6);
    EXPECT_LT (low, 0.02);
}

TEST (SweepFilters, BlocksAreFiftyMillisecondsAtEveryRate)
{
    // One redesign and one report per block; the last block of the channel is shorter.
    LowpassModule lp;
    struct Case
    {
        int sr;
        int block;
    };
    for (const auto c : { Case { 8000, 400 }, Case { 44100, 2205 }, Case { 48000, 2400 }, Case { 192000, 9600 } })
    {
        const int n = 3 * c.block + 7;
        auto p = paramsWith ({ { "cutoff", 1000.0f },
                               { "resonance", 1.0f },
                               { "order", 2.0f },
                               { "lfo_enabled", 1.0f },
                               { "lfo_rate", 0.2f },
                               { "lfo_depth", 0.5f },
                               { "lfo_shape", 2.0f } });
        Rng rng (1);
        const auto run = runModule (lp, std::vector<float> ((size_t) n, 0.1f), c.sr, p, rng);
        ASSERT_EQ (run.progress.size(), 6u) << c.sr;
        EXPECT_FLOAT_EQ (run.progress[1].fraction, static_cast<float> (c.block) * 0.85f / static_cast<float> (n) + 0.05f);
        EXPECT_FLOAT_EQ (run.progress[4].fraction, static_cast<float> (n) * 0.85f / static_cast<float> (n) + 0.05f);
    }
}

TEST (SweepFilters, SweptCutoffIsHeldBetweenTheBounds)
{
    // With a huge depth the cutoff leaves the bounds at both extremes of a triangle LFO
    // (0.5 Hz: top at 0 s, bottom at 1 s). At the top (beyond 3800 / 3200 Hz at 8 kHz) the
    // design must stay stable; at the bottom the lower bound (50 / 20 Hz) shows as a sine
    // at that frequency passing at -3 dB.
    const int sr = 8000;
    struct Case
    {
        bool low;
        float cutoff;
        double probe;
        double expectDb;
    };
    for (const auto c : { Case { true, 1000.0f, 50.0, -3.01 }, Case { false, 1000.0f, 20.0, -3.01 } })
    {
        LowpassModule lp;
        HighpassModule hp;
        ModuleBase& module = c.low ? static_cast<ModuleBase&> (lp) : hp;
        auto p = paramsWith ({ { "cutoff", c.cutoff },
                               { "resonance", 0.7071f },
                               { "order", 2.0f },
                               { "lfo_enabled", 1.0f },
                               { "lfo_rate", 0.5f },
                               { "lfo_depth", 100.0f },
                               { "lfo_shape", 1.0f } });
        Rng rng (1);
        const auto in = sine (2 * sr, sr, c.probe, 0.1f);
        const auto out = runModule (module, in, sr, p, rng).samples;
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
        // Around the triangle's minimum (0.8 s to 1.2 s) the cutoff sits on the lower bound.
        const double g = 20.0 * std::log10 (rms (out, 6800, 9200) / rms (in, 6800, 9200));
        EXPECT_NEAR (g, c.expectDb, 1.0) << (c.low ? "lowpass" : "highpass");
    }
}

TEST (ResonantFilters, PeakGuardAndStoredParametersIgnoreTheGenerator)
{
    LowpassModule lp;
    // Q 5 at the sine's frequency: gain 5, peak 2.5 -> guarded to exactly 0.95.
    auto p = fixedParams (440.0f, 5.0f);
    Rng a (1), b (999);
    const auto in = sine (22050, 44100, 440.0, 0.5f);
    const auto first = runModule (lp, in, 44100, p, a).samples;
    EXPECT_NEAR (peakOf (first), 0.95f, 1e-6);
    EXPECT_EQ (first, runModule (lp, in, 44100, p, b).samples);

    // A quiet output is left as filtered.
    auto quiet = fixedParams (440.0f, 0.7071f);
    const auto soft = runModule (lp, sine (4410, 44100, 100.0, 0.1f), 44100, quiet, a).samples;
    EXPECT_LT (peakOf (soft), 0.11f);
    EXPECT_GT (peakOf (soft), 0.09f);
}
