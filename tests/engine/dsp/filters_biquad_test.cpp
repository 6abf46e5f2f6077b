/*
 * Runs the biquad chain beside JUCE's IIR filters on the same noise and demands identical samples,
 * through a redesign, a reset and a switch from single samples to a block.
 */
#include "dsp/biquad_chain.h"
#include "vantelo/random_draws.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

using namespace vantelo;

TEST (BiquadChain, MatchesJuceFiltersBitForBitAcrossARedesign)
{
    // Two sections in series that a sweep redesigns halfway, and a chain of two different
    // designs (a low-pass, then a peak filter). The reference runs juce::dsp::IIR::Filter
    // stages on JUCE's own coefficient sets.
    auto swept = makeBiquadChain (iir::lowPass (44100.0, 1200.0f, 3.0f), 2);
    auto mixed = makeBiquadChain (iir::lowPass (44100.0, 1200.0f, 3.0f));
    mixed.addStages (iir::peak (44100.0, 500.0f, 0.7f, 2.5f));
    EXPECT_EQ (swept.numStages(), 2u);
    EXPECT_EQ (mixed.numStages(), 2u);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // Filters a and b share this one coefficient object, so overwriting it at sample 2000
    // redesigns both, as setCoefficients does for the two swept sections.
    Coefficients::Ptr shared = Coefficients::makeLowPass (44100, 1200.0f, 3.0f);
    juce::dsp::IIR::Filter<float> a (shared), b (shared);
    juce::dsp::IIR::Filter<float> c (Coefficients::makeLowPass (44100, 1200.0f, 3.0f)),
        d (Coefficients::makePeakFilter (44100, 500.0f, 0.7f, 2.5f));

    Rng rng (5);
    for (int i = 0; i < 4000; ++i)
    {
        if (i == 2000)
        {
            // The reference filters keep their state here, so the chain must also carry its state
            // across the change; clearing it would break equality at this sample.
            swept.setCoefficients (iir::lowPass (44100.0, 4000.0f, 0.5f));
            *shared = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (44100, 4000.0f, 0.5f);
        }
        const float x = uniformFloat (rng, -1.0f, 1.0f);
        ASSERT_EQ (swept.processSample (x), b.processSample (a.processSample (x))) << i;
        ASSERT_EQ (mixed.processSample (x), d.processSample (c.processSample (x))) << i;
    }

    // Chain and reference are cleared together, so the block below starts from silence on both
    // sides.
    swept.reset();
    a.reset();
    b.reset();
    std::vector<float> block (64, 0.25f);
    // Works in place: the block goes in as a constant 0.25 and comes out filtered, which is why
    // the reference is fed 0.25 and not v.
    swept.process (block.data(), 64);
    for (float v : block)
        ASSERT_EQ (v, b.processSample (a.processSample (0.25f)));
}
