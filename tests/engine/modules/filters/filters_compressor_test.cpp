#include "modules/filters/compressor.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using namespace filtertest;

namespace
{
float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** A steady level through compressBand; returns the gain (out / in) per sample. */
std::vector<float> steadyGain (float levelDb, float thresholdDb, float ratio, float kneeDb, int n = 4410)
{
    std::vector<float> x ((size_t) n, dbToGain (levelDb));
    compressBand (x.data(), n, 44100, thresholdDb, ratio, 5.0f, 50.0f, kneeDb);
    for (auto& v : x)
        v /= dbToGain (levelDb);
    return x;
}

ModuleParams compressorParams (float thresholdDb, float ratio, float makeupDb = 0.0f, float kneeDb = 0.0f)
{
    return paramsWith ({ { "threshold_db", thresholdDb },
                         { "ratio", ratio },
                         { "attack_ms", 5.0f },
                         { "release_ms", 50.0f },
                         { "makeup_gain_db", makeupDb },
                         { "knee_db", kneeDb } });
}
} // namespace

TEST (CompressBand, SteadyLevelSettlesOnTheStaticCurveUpToTheLastSample)
{
    // 12 dB above T with R = 4: the gain change settles at -9 dB. The gain smoothing must
    // not sag over the last 2 ms: the window there holds fewer values, not zeros.
    const auto g = steadyGain (-8.0f, -20.0f, 4.0f, 0.0f);
    EXPECT_NEAR (20.0 * std::log10 (g[3000]), -9.0, 0.01);
    EXPECT_NEAR (g.back(), g[3000], 1e-3);
    EXPECT_NEAR (g[g.size() - 50], g[3000], 1e-3);
}

TEST (CompressBand, HardAndSoftKnee)
{
    struct Case
    {
        float levelDb;
        float kneeDb;
        double expectedDb;
    };
    // T = -20, R = 4: hard knee starts exactly above T; a 6 dB knee starts 3 dB below it
    // with a quadratic onset -(L - lo)^2 (1 - 1/R) / (2 knee).
    for (const auto c : { Case { -20.5f, 0.0f, 0.0 },
                          Case { -19.5f, 0.0f, -0.375 },
                          Case { -23.0f, 6.0f, 0.0 },
                          Case { -22.0f, 6.0f, -0.0625 },
                          Case { -20.0f, 6.0f, -0.5625 },
                          Case { -14.0f, 6.0f, -4.5 } })
    {
        const auto g = steadyGain (c.levelDb, -20.0f, 4.0f, c.kneeDb);
        EXPECT_NEAR (20.0 * std::log10 (g[3000]), c.expectedDb, 0.01) << c.levelDb << " dB, knee " << c.kneeDb;
    }
}

TEST (CompressBand, BelowThresholdPassesUnchanged)
{
    std::vector<float> x (1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.01f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    auto y = x;
    compressBand (y.data(), 1000, 44100, -20.0f, 4.0f, 5.0f, 50.0f, 6.0f);
    EXPECT_EQ (y, x);
}

TEST (CompressBand, PeakHoldLooksAheadBeforeATransient)
{
    // Hold blocks of 3 ms and a 2 ms forward smoothing window: 132 and 88 samples at
    // 44.1 kHz, 144 and 96 at 48 kHz. A step at sample 1000 is seen from the second
    // sample of the block before its own (793 at 44.1 kHz: blocks start at 792 and 924;
    // 721 at 48 kHz), and the smoothing reaches w - 1 samples further back.
    struct Case
    {
        int sr;
        int lastUntouched;
    };
    for (const auto c : { Case { 44100, 793 - 88 }, Case { 48000, 721 - 96 } })
    {
        const int n = 2000;
        std::vector<float> x ((size_t) n, 0.001f);
        for (int i = 1000; i < n; ++i)
            x[(size_t) i] = 1.0f;
        auto y = x;
        compressBand (y.data(), n, c.sr, -20.0f, 4.0f, 0.0f, 50.0f, 0.0f);
        EXPECT_EQ (y[(size_t) c.lastUntouched], x[(size_t) c.lastUntouched]) << c.sr;
        EXPECT_LT (y[(size_t) c.lastUntouched + 1], x[(size_t) c.lastUntouched + 1]) << c.sr;
        // Once the window holds only the step (attack 0): -15 dB at 0 dBFS.
        EXPECT_NEAR (20.0 * std::log10 (y[900] / x[900]), -15.0, 0.01) << c.sr;
    }
}

TEST (Compressor, BandsSumFlatAndSplitAtTwoHundredAndThreeThousand)
{
    CompressorModule comp;
    // Quiet sines stay below every band's threshold: the band sum is an all-pass, so each
    // comes out at 0.707 x input whatever its band.
    for (double f : { 60.0, 200.0, 1000.0, 3000.0, 10000.0 })
    {
        auto p = compressorParams (-6.0f, 4.0f);
        Rng rng (1);
        const auto in = sine (22050, 44100, f, 0.01f);
        EXPECT_NEAR (gainDb (in, runModule (comp, in, 44100, p, rng).samples), 20.0 * std::log10 (0.707), 0.05) << f;
    }

    // At -21 dBFS with T = -20 the low band (threshold T - 3) compresses, the mid and high
    // bands (T and T + 2) do not.
    auto lossDb = [&] (double f) {
        auto p = compressorParams (-20.0f, 4.0f);
        Rng rng (1);
        const auto in = sine (22050, 44100, f, dbToGain (-21.0f));
        return gainDb (in, runModule (comp, in, 44100, p, rng).samples) - 20.0 * std::log10 (0.707);
    };
    EXPECT_LT (lossDb (60.0), -0.8);
    EXPECT_NEAR (lossDb (1000.0), 0.0, 0.05);
    EXPECT_NEAR (lossDb (10000.0), 0.0, 0.05);
}

TEST (Compressor, MakeupGainPeakLimitAndProgress)
{
    CompressorModule comp;
    const auto in = sine (4410, 44100, 1000.0, 0.01f);
    auto p = compressorParams (-6.0f, 4.0f, 6.0f);
    Rng rng (1);
    const auto run = runModule (comp, in, 44100, p, rng);
    EXPECT_NEAR (gainDb (in, run.samples), 20.0 * std::log10 (0.707) + 6.0, 0.05);

    const std::vector<std::pair<float, std::string>> expected {
        { 0.05f, "Compressor: splitting bands" }, { 0.2f, "Compressor: low band" },     { 0.45f, "Compressor: mid band" },
        { 0.7f, "Compressor: high band" },        { 0.85f, "Compressor: recombining" }, { 1.0f, "Compressor: complete" }
    };
    ASSERT_EQ (run.progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (run.progress[i].fraction, expected[i].first);
        EXPECT_EQ (run.progress[i].text, expected[i].second);
    }

    // A loud result is limited to a peak of 0.92; the generator is never touched.
    auto loud = compressorParams (-6.0f, 2.0f, 8.0f);
    Rng a (1), b (12345);
    const auto big = sine (4410, 44100, 1000.0, 1.0f);
    const auto first = runModule (comp, big, 44100, loud, a).samples;
    EXPECT_NEAR (peakOf (first), 0.92f, 1e-6);
    EXPECT_EQ (first, runModule (comp, big, 44100, loud, b).samples);
}
