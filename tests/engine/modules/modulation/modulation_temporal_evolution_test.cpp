/*
 * Checks a slow low-pass sweep and a slow volume swell, mostly one at a time by setting the depth
 * of the other to zero. The sweep is compared sample for sample with a JUCE filter driven by the
 * same cutoffs, and the swell and the peak guard with simple products. Exact equality with the
 * reference depends on deriving the cutoff with the same float arithmetic in the same order as the
 * module. The noise is kept quiet because the reference has no peak guard, and a rescaled output
 * could no longer match it.
 */
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/temporal_evolution.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
// With the default periods of one and two minutes, both movements barely progress during these
// short inputs, so tests that need a visible sweep pass a shorter period.
ModuleParams teParams (float filterDepth, float amplitudeDepth, float filterPeriod = 120.0f, float amplitudePeriod = 60.0f)
{
    return paramsWith ({ { "filter_depth", filterDepth },
                         { "amplitude_depth", amplitudeDepth },
                         { "filter_period_sec", filterPeriod },
                         { "amplitude_period_sec", amplitudePeriod } });
}

std::vector<float> noiseBetween (int n, float amplitude)
{
    // The seed is fixed, so equal arguments give the same noise on each call.
    Rng rng (99);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = uniformFloat (rng, -amplitude, amplitude);
    return v;
}
} // namespace

TEST (TemporalEvolution, CutoffAboveTheTopIsHeldAtTheTop)
{
    // At 8000 Hz the top is 3900 Hz; with depth 0.3 the whole sweep (4200 Hz and up) lies
    // above it, so the signal sees one low-pass at 3900 Hz throughout.
    TemporalEvolutionModule m;
    const auto in = noiseBetween (4000, 0.3f);
    const ModuleRun r = runModule (m, in, 8000, teParams (0.3f, 0.0f));
    // The top is half the sample rate less 100 Hz: 4000 - 100 = 3900.
    juce::dsp::IIR::Filter<float> reference (juce::dsp::IIR::Coefficients<float>::makeLowPass (8000.0, 3900.0f));
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (r.samples[i], reference.processSample (in[i])) << i;
}

TEST (TemporalEvolution, SweepRedesignsOneFilterPerTenthOfASecond)
{
    // A stored 2 s period moves the cutoff across most of its range in a short input; one
    // JUCE filter keeps its state while its coefficients follow the sweep block by block.
    TemporalEvolutionModule m;
    const int sr = 22050, n = 30000;
    const float depth = 0.4f;
    const auto in = noiseBetween (n, 0.2f);
    const ModuleRun r = runModule (m, in, sr, teParams (depth, 0.0f, 2.0f));
    ASSERT_EQ (r.samples.size(), (size_t) n);

    // Depth 0.4 around 6000 Hz gives 3600 to 8400 Hz. The limit of 10925 is 22050 / 2 - 100 and
    // does not take effect here.
    const float low = (1.0f - depth) * 6000.0f, high = std::min (10925.0f, (1.0f + depth) * 6000.0f);
    const int block = 2205;
    // Declared outside the loop so that its delay state survives each change of coefficients. A
    // new filter per block would restart from silence and differ from the module at the first
    // block boundary.
    juce::dsp::IIR::Filter<float> reference;
    for (int start = 0; start < n; start += block)
    {
        // The cutoff is taken at the start of the block and held through it. The first block gives
        // 0.5 and so 6000 Hz, and the block starting at sample 11025, a quarter period in, gives 1
        // and so 8400 Hz.
        const float lfo = std::sin ((static_cast<float> (start) / sr) * (6.2831855f * 0.5f)) * 0.5f + 0.5f;
        reference.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sr, low + lfo * (high - low));
        // 30 000 samples make thirteen full blocks and a last one of 1335, hence the upper limit.
        for (int i = start; i < std::min (start + block, n); ++i)
            ASSERT_EQ (r.samples[(size_t) i], reference.processSample (in[(size_t) i])) << i;
    }
}

TEST (TemporalEvolution, PeriodOfZeroSweepsAtOneHundredthOfAHertz)
{
    TemporalEvolutionModule m;
    const auto in = noiseBetween (30000, 0.3f);
    // A zero period cannot be inverted into a rate, so it has to behave like a stored 100 s.
    EXPECT_EQ (runModule (m, in, 22050, teParams (0.4f, 0.2f, 0.0f, 0.0f)).samples,
               runModule (m, in, 22050, teParams (0.4f, 0.2f, 100.0f, 100.0f)).samples);
    // A 60 s filter period must give another result, which shows that the input is long enough for
    // the equality above to mean something.
    EXPECT_NE (runModule (m, in, 22050, teParams (0.4f, 0.2f, 0.0f, 0.0f)).samples,
               runModule (m, in, 22050, teParams (0.4f, 0.2f, 60.0f, 100.0f)).samples);
}

TEST (TemporalEvolution, SwellStartsHalfWayDown)
{
    TemporalEvolutionModule m;
    const ModuleRun r = runModule (m, constant (100, 0.5f), 8000, teParams (0.0f, 0.3f));
    // The swell starts at its midpoint, so half the depth is taken off: 1 - 0.3 x 0.5 = 0.85,
    // giving 0.425.
    EXPECT_FLOAT_EQ (r.samples[0], 0.5f * 0.85f);
}

TEST (TemporalEvolution, PeakGuardBringsLoudSignalsToExactly095)
{
    TemporalEvolutionModule m;
    EXPECT_FLOAT_EQ (peakOf (runModule (m, sine (8000, 8000, 200.0, 1.0f), 8000, teParams (0.0f, 0.0f)).samples), 0.95f);
    // A peak of 0.95 must pass bit for bit, so the guard may not rescale a signal that already
    // sits at its target level.
    const auto quiet = sine (8000, 8000, 200.0, 0.95f);
    EXPECT_EQ (runModule (m, quiet, 8000, teParams (0.0f, 0.0f)).samples, quiet);
}

TEST (TemporalEvolution, GeneratorOnlyFeedsTheParameters)
{
    TemporalEvolutionModule m;
    const auto in = noiseBetween (5000, 0.5f);
    // With all four parameters stored, different seeds must not change a single sample.
    EXPECT_EQ (runModule (m, in, 8000, teParams (0.3f, 0.2f), 1).samples,
               runModule (m, in, 8000, teParams (0.3f, 0.2f), 2).samples);

    ModuleParams p;
    Rng rng (7), expected (7);
    const ModuleRun r = runModule (m, {}, 8000, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_EQ (r.mappedBytes, 0u);
    EXPECT_EQ (r.progress, (std::vector<ProgressCall> { { 0.0f, "temporal_evolution" }, { 1.0f, "temporal_evolution" } }));
    ModuleParams q;
    // The names are arbitrary. They merely have to be distinct and not yet stored, so that each
    // call draws once, as the module does for its four parameters.
    for (const char* name : { "a", "b", "c", "d" })
        getParamValue (name, q, 0.0f, 1.0f, expected);
    EXPECT_EQ (rng(), expected());
}

TEST (TemporalEvolution, SweepReportsEveryFiftyBlocks)
{
    TemporalEvolutionModule m;
    // 0.1 s blocks at 1000 Hz: 100 samples each, 120 blocks.
    const ModuleRun r = runModule (m, noiseBetween (12000, 0.1f), 1000, teParams (0.3f, 0.0f));
    // After the opening 0 come the reports at blocks 0, 50 and 100. The sweep fills the first half
    // of the scale, so block 50 of 120 reports about 0.208 and block 100 about 0.417 before the
    // final 1.
    EXPECT_EQ (r.fractions(), (std::vector<float> { 0.0f, 0.0f, 50 * 0.5f / 120, 100 * 0.5f / 120, 1.0f }));
}
