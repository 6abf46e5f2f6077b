#include "dsp/biquad_chain.h"
#include "vantelo/random_draws.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantelo;

TEST (BiquadChain, MatchesJuceFiltersBitForBitAcrossARedesign)
{
    // Three sections in series: two sharing one set that is redesigned halfway (as a sweep
    // does), then a peak filter. The reference runs juce::dsp::IIR::Filter stages.
    IirCoefficients::Ptr shared = new IirCoefficients (IirDesign::makeLowPass (44100, 1200.0f, 3.0f));
    auto peak = IirCoefficients::makePeakFilter (44100, 500.0f, 0.7f, 2.5f);
    auto chain = makeBiquadChain (shared, 2);
    chain.addStages (peak);
    EXPECT_EQ (chain.numStages(), 3u);

    IirCoefficients::Ptr juceShared = new IirCoefficients (IirDesign::makeLowPass (44100, 1200.0f, 3.0f));
    juce::dsp::IIR::Filter<float> a (juceShared), b (juceShared), c (peak);

    Rng rng (5);
    for (int i = 0; i < 4000; ++i)
    {
        if (i == 2000)
        {
            *shared = IirDesign::makeLowPass (44100, 4000.0f, 0.5f);
            chain.refreshCoefficients();
            *juceShared = IirDesign::makeLowPass (44100, 4000.0f, 0.5f);
        }
        const float x = uniformFloat (rng, -1.0f, 1.0f);
        ASSERT_EQ (chain.processSample (x), c.processSample (b.processSample (a.processSample (x)))) << i;
    }

    chain.reset();
    a.reset();
    b.reset();
    c.reset();
    std::vector<float> block (64, 0.25f);
    chain.process (block.data(), 64);
    for (float v : block)
        ASSERT_EQ (v, c.processSample (b.processSample (a.processSample (0.25f))));
}
