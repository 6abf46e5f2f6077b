/*
 * Checks a harmonic tremolo on short synthetic signals. Two tests mix a 100 Hz and a 3000 Hz tone,
 * one on each side of a 1000 Hz crossover, and correlate a window of the output with each tone to
 * read the two band levels separately. The others compare outputs sample for sample between
 * settings, or look at the progress reports and parameters left after a run.
 */
#include "harmonic_tremolo.h"
#include "modulation_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
ModuleParams htParams (float depth, float crossover, float phase, float waveform, float rate = 0.2f)
{
    return paramsWith ({ { "rate", rate }, { "depth", depth }, { "crossover_freq", crossover }, { "phase_offset", phase },
                         { "waveform", waveform }, { "low_depth", 1.0f }, { "high_depth", 1.0f } });
}

std::vector<float> twoTones (int n, int sr)
{
    auto v = sine (n, sr, 100.0, 0.3f);
    const auto high = sine (n, sr, 3000.0, 0.3f);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += high[i];
    return v;
}

// Half must not exceed centre, or the unsigned subtraction wraps. Callers pick windows holding
// whole periods of both tones (800 samples at 8 kHz are 10 periods of 100 Hz and 300 of 3000 Hz),
// so a steady tone adds nothing to the other's reading.
double levelAround (const std::vector<float>& x, int sr, double hz, size_t centre, size_t half)
{
    const std::vector<float> part (x.begin() + (long) (centre - half), x.begin() + (long) (centre + half));
    return toneLevel (part, sr, hz);
}
} // namespace

TEST (HarmonicTremolo, ZeroDepthKeepsBothBandsAtFullLevel)
{
    HarmonicTremoloModule m;
    const int sr = 8000;
    const ModuleRun r = runModule (m, twoTones (8000, sr), sr, htParams (0.0f, 1000.0f, 90.0f, 0.0f));
    ASSERT_EQ (r.samples.size(), 8000u);
    EXPECT_NEAR (levelAround (r.samples, sr, 100.0, 4000, 2000), 0.3, 0.005);
    EXPECT_NEAR (levelAround (r.samples, sr, 3000.0, 4000, 2000), 0.3, 0.005);
}

TEST (HarmonicTremolo, OppositePhaseSwapsBassAndTreble)
{
    // rate 1 Hz, sine, 180 degrees: at 0.25 s the low band is fully up and the high band
    // fully down; at 0.75 s the other way round.
    HarmonicTremoloModule m;
    const int sr = 8000;
    const ModuleRun r = runModule (m, twoTones (8000, sr), sr, htParams (1.0f, 1000.0f, 180.0f, 0.0f, 1.0f));
    // Samples 1600 to 2399 cover 0.2 to 0.3 s, around the sine's peak; the limits are 90 % and 10
    // % of the 0.3 input level.
    EXPECT_GT (levelAround (r.samples, sr, 100.0, 2000, 400), 0.27);
    EXPECT_LT (levelAround (r.samples, sr, 3000.0, 2000, 400), 0.03);
    EXPECT_LT (levelAround (r.samples, sr, 100.0, 6000, 400), 0.03);
    EXPECT_GT (levelAround (r.samples, sr, 3000.0, 6000, 400), 0.27);
}

TEST (HarmonicTremolo, WaveformIsTruncated)
{
    HarmonicTremoloModule m;
    const auto in = twoTones (3000, 8000);
    const auto triangle = runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 1.0f)).samples;
    const auto square = runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 2.0f)).samples;
    EXPECT_NE (triangle, square);
    // Rounding would make 1.9 the square; the check above proves the two shapes differ.
    EXPECT_EQ (runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 1.9f)).samples, triangle);
    EXPECT_NE (runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 0.0f)).samples, triangle);
}

TEST (HarmonicTremolo, CrossoverIsCappedBelowNyquist)
{
    HarmonicTremoloModule m;
    const auto in = sine (2000, 2000, 300.0);
    EXPECT_EQ (runModule (m, in, 2000, htParams (0.5f, 1500.0f, 90.0f, 0.0f)).samples,
               runModule (m, in, 2000, htParams (0.5f, 5000.0f, 90.0f, 0.0f)).samples);
    const auto at8k = sine (2000, 8000, 300.0);
    // Both settings lie under the 4000 Hz Nyquist limit here, so a cap that flattened them to one
    // value would fail.
    EXPECT_NE (runModule (m, at8k, 8000, htParams (0.5f, 2000.0f, 90.0f, 0.0f)).samples,
               runModule (m, at8k, 8000, htParams (0.5f, 3800.0f, 90.0f, 0.0f)).samples);
}

TEST (HarmonicTremolo, EmptyInputStillResolvesAndReports)
{
    HarmonicTremoloModule m;
    ModuleParams p;
    const ModuleRun r = runModule (m, {}, 8000, p);
    EXPECT_FALSE (r.hasData);
    EXPECT_EQ (p.values.size(), 7u);
    EXPECT_EQ (r.progress, (std::vector<ProgressCall> {
                              { 0.0f, "harmonic_tremolo" }, { 0.3f, "harmonic_tremolo" }, { 1.0f, "harmonic_tremolo" } }));
}
