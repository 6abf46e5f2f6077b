/*
 * Checks the harmonic tremolo, which splits the signal at a crossover and gives each band its own
 * moving gain. Some tests measure the level of a tone on either side of the crossover within a
 * chosen stretch, others compare whole runs sample by sample. One works out the first output
 * sample from the filter coefficients and the gain formula.
 */
#include "modules/modulation/harmonic_tremolo.h"
#include "engine/modules/modulation/modulation_test_support.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
ModuleParams htParams (float depth, float crossover, float phase, float waveform, float rate = 0.2f)
{
    return paramsWith ({ { "rate", rate },
                         { "depth", depth },
                         { "crossover_freq", crossover },
                         { "phase_offset", phase },
                         { "waveform", waveform },
                         { "low_depth", 1.0f },
                         { "high_depth", 1.0f } });
}

std::vector<float> twoTones (int n, int sr)
{
    // The tones lie well to either side of the 1000 Hz crossover used by the level tests, so each
    // passes mainly through one band.
    auto v = sine (n, sr, 100.0, 0.3f);
    const auto high = sine (n, sr, 3000.0, 0.3f);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += high[i];
    return v;
}

double levelAround (const std::vector<float>& x, int sr, double hz, size_t centre, size_t half)
{
    // The window is [centre - half, centre + half), so callers must keep half <= centre and centre
    // + half <= x.size().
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
    // 400 samples either side are 0.05 s, or 18 degrees of the 1 Hz sine. Even at the window's
    // edges the raised band's gain is 0.5 + 0.5 * cos(18 degrees), about 0.98, and the lowered
    // band's about 0.02.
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
    // The two shapes must differ first, or the match below would prove nothing: 1.9 has to give
    // the triangle, where rounding would give the square.
    EXPECT_NE (triangle, square);
    EXPECT_EQ (runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 1.9f)).samples, triangle);
    EXPECT_NE (runModule (m, in, 8000, htParams (0.6f, 1000.0f, 120.0f, 0.0f)).samples, triangle);
}

TEST (HarmonicTremolo, CrossoverIsCappedBelowNyquist)
{
    HarmonicTremoloModule m;
    const auto in = sine (2000, 2000, 300.0);
    // Nyquist is 1000 Hz here, so 1500 and 5000 both reach the cap and must give equal samples.
    EXPECT_EQ (runModule (m, in, 2000, htParams (0.5f, 1500.0f, 90.0f, 0.0f)).samples,
               runModule (m, in, 2000, htParams (0.5f, 5000.0f, 90.0f, 0.0f)).samples);
    const auto at8k = sine (2000, 8000, 300.0);
    // Both crossovers lie below the 4000 Hz Nyquist limit, so a cap that follows the sample rate
    // keeps them apart.
    EXPECT_NE (runModule (m, at8k, 8000, htParams (0.5f, 2000.0f, 90.0f, 0.0f)).samples,
               runModule (m, at8k, 8000, htParams (0.5f, 3800.0f, 90.0f, 0.0f)).samples);
}

TEST (HarmonicTremolo, FirstSampleShowsEachBandsOwnDepthAndPhase)
{
    // At i = 0 each Linkwitz-Riley band answers an impulse with its leading coefficient
    // squared, so the first output sample holds both band gains at the start of the cycle:
    // the low band at phase 0, the high band led by phase_offset, each with its own depth.
    HarmonicTremoloModule m;
    const int sr = 8000;
    const float depth = 0.6f, lowMul = 1.15f, highMul = 0.85f, offset = 120.0f, crossover = 1000.0f;
    // Without a Q argument these are Butterworth sections; two in series make one Linkwitz-Riley
    // band, hence the squared coefficient in the expected value.
    const float lowB0 = juce::dsp::IIR::Coefficients<float>::makeLowPass (sr, crossover)->getRawCoefficients()[0];
    const float highB0 = juce::dsp::IIR::Coefficients<float>::makeHighPass (sr, crossover)->getRawCoefficients()[0];
    const double phi = offset * M_PI / 180.0;
    struct Case
    {
        float waveform;
        double uLow;
        double uHigh;
    };
    // uLow is the shape at phase 0, uHigh the shape at 120 degrees. The triangle starts at its
    // top, 1, and is |2/3 - 1| = 1/3 a third of a cycle later; the softened square starts at 0.5,
    // as the sine does.
    for (const auto c : { Case { 0.0f, 0.5, 0.5 * std::sin (phi) + 0.5 },
                          Case { 1.0f, 1.0, std::fabs (2.0 * offset / 360.0 - 1.0) },
                          Case { 2.0f, 0.5, 0.5 * std::tanh (3.0 * std::sin (phi)) + 0.5 } })
    {
        const ModuleRun r = runModule (m,
                                       { 0.5f, 0.0f, 0.0f },
                                       sr,
                                       paramsWith ({ { "rate", 0.2f },
                                                     { "depth", depth },
                                                     { "crossover_freq", crossover },
                                                     { "phase_offset", offset },
                                                     { "waveform", c.waveform },
                                                     { "low_depth", lowMul },
                                                     { "high_depth", highMul } }));
        // For the triangle the low gain is 1 and the high gain 1 - 2/3 * 0.6 * 0.85 = 0.66. The
        // unequal multipliers would expose swapped bands.
        const double lowGain = 1.0 - (1.0 - c.uLow) * depth * lowMul, highGain = 1.0 - (1.0 - c.uHigh) * depth * highMul;
        EXPECT_NEAR (r.samples[0], 0.5 * (lowGain * lowB0 * lowB0 + highGain * highB0 * highB0), 1e-6) << c.waveform;
    }
}

TEST (HarmonicTremolo, EmptyInputStillResolvesAndReports)
{
    HarmonicTremoloModule m;
    ModuleParams p;
    const ModuleRun r = runModule (m, {}, 8000, p);
    EXPECT_FALSE (r.hasData);
    // Seven values written back show that the parameters are resolved even with no samples to
    // process.
    EXPECT_EQ (p.values.size(), 7u);
    EXPECT_EQ (
        r.progress,
        (std::vector<ProgressCall> { { 0.0f, "harmonic_tremolo" }, { 0.3f, "harmonic_tremolo" }, { 1.0f, "harmonic_tremolo" } }));
}
