#include "modules/modulation/chorus.h"
#include "engine/modules/modulation/modulation_test_support.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vantelo;
using namespace modtest;

namespace
{
ModuleParams chorusParams (float voices, float wet, float depth = 0.01f, float rate = 0.2f)
{
    return paramsWith ({ { "rate", rate }, { "depth", depth }, { "voices", voices }, { "wet", wet } });
}

int voiceReports (const ModuleRun& r)
{
    int count = 0;
    for (const auto& [fraction, text] : r.progress)
        count += (text == "Chorus: processing" && fraction > 0.0f);
    return count;
}
} // namespace

TEST (Chorus, EmptyInputLeavesGeneratorAndProgressUntouched)
{
    ChorusModule m;
    ModuleParams p;
    Rng rng (5), untouched (5);
    const ModuleRun r = runModule (m, {}, 44100, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_EQ (r.numSamples, 0);
    EXPECT_EQ (r.sampleRate, 44100);
    EXPECT_TRUE (r.progress.empty());
    EXPECT_TRUE (p.values.empty());
    EXPECT_EQ (rng(), untouched());
}

TEST (Chorus, VoiceCountRoundsHalfAwayFromZero)
{
    ChorusModule m;
    const auto in = sine (800, 8000, 200.0);
    struct Case
    {
        float stored;
        int voices;
    };
    for (const auto c : { Case { 2.5f, 3 }, Case { 2.49f, 2 }, Case { 5.5f, 6 }, Case { 0.49f, 0 }, Case { 1e9f, 16 } })
    {
        const ModuleRun r = runModule (m, in, 8000, chorusParams (c.stored, 0.5f));
        EXPECT_EQ (voiceReports (r), c.voices) << c.stored;
        EXPECT_EQ (r.progress.back(), (ProgressCall { 1.0f, "Chorus: complete" }));
    }
}

TEST (Chorus, NoVoicesLeavesTheDryShareOnly)
{
    ChorusModule m;
    const auto in = sine (1000, 8000, 300.0, 0.8f);
    for (float voices : { 0.0f, -3.0f })
    {
        const ModuleRun r = runModule (m, in, 8000, chorusParams (voices, 0.25f));
        ASSERT_EQ (r.samples.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (r.samples[i], in[i] * 0.75f) << i;
    }
}

TEST (Chorus, ConstantFullScaleComesOutAtThePeakGuard)
{
    ChorusModule m;
    const ModuleRun r = runModule (m, constant (2000, 1.0f), 8000, chorusParams (4.0f, 0.6f));
    for (float v : r.samples)
        ASSERT_NEAR (v, 0.95f, 1e-5f);
}

TEST (Chorus, OneSampleReadsItselfForEveryTap)
{
    ChorusModule m;
    const ModuleRun r = runModule (m, { 0.5f }, 44100, chorusParams (3.0f, 0.7f));
    ASSERT_EQ (r.samples.size(), 1u);
    EXPECT_NEAR (r.samples[0], 0.5f, 1e-6f);
}

TEST (Chorus, EachVoiceReadsTheInputAtItsModulatedDelay)
{
    // Catmull-Rom reproduces a ramp exactly, so one voice at full wet gives back its own
    // read position wherever the four taps lie inside the channel.
    ChorusModule m;
    const int n = 4000, sr = 8000;
    const float step = 2e-4f, rate = 0.7f, depth = 0.01f;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = step * static_cast<float> (i);
    const ModuleRun r = runModule (m, in, sr, chorusParams (1.0f, 1.0f, depth, rate));
    for (int i = 0; i < n; ++i)
    {
        const double d = (std::sin (i / double (sr) * rate * 2.0 * M_PI) + 1.0) * sr * depth;
        const double p = i - d;
        if (p >= 1.0 && p <= n - 3.0)
            ASSERT_NEAR (r.samples[(size_t) i], p * step, 2e-5) << i;
        else if (p < 0.0)
        {
            // Before the start the taps are in[0], in[0], in[1], in[2] at the same fraction.
            const double t = p - std::floor (p);
            ASSERT_NEAR (r.samples[(size_t) i], 0.5 * step * (t + 2 * t * t - t * t * t), 1e-6) << i;
        }
    }
}

TEST (Chorus, VoicesAreSpreadEvenlyOverTheCycle)
{
    // With the voices' phases 2 v pi / V apart their delays sum to V times the mean delay
    // at every sample, so on a ramp the mix reads exactly one mean delay back.
    ChorusModule m;
    const int n = 4000, sr = 8000;
    const float step = 2e-4f, depth = 0.01f;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = step * static_cast<float> (i);
    const double meanDelay = sr * depth;
    for (float voices : { 2.0f, 3.0f, 5.0f })
    {
        const ModuleRun r = runModule (m, in, sr, chorusParams (voices, 1.0f, depth, 0.7f));
        for (int i = static_cast<int> (2 * meanDelay) + 2; i <= n - 3; ++i)
            ASSERT_NEAR (r.samples[(size_t) i], (i - meanDelay) * step, 2e-5) << voices << " voices, sample " << i;
    }
}

TEST (Chorus, SameSeedSameOutputAndChaosOnlyShapesDraws)
{
    ChorusModule m;
    const auto in = sine (3000, 8000, 440.0);
    EXPECT_EQ (runModule (m, in, 8000, ModuleParams {}, 3).samples, runModule (m, in, 8000, ModuleParams {}, 3).samples);
    ModuleParams low = chorusParams (3.0f, 0.5f), high = chorusParams (3.0f, 0.5f);
    low.chaos = 0;
    high.chaos = 100;
    EXPECT_EQ (runModule (m, in, 8000, low, 1).samples, runModule (m, in, 8000, high, 2).samples);
}

TEST (Chorus, TwoThreadsGiveTheOneThreadSamplesAndProgress)
{
    // With a second thread each half of the samples takes the voices in turn: the samples,
    // the progress and a cancel must be what one thread gives, for even and odd lengths,
    // few and many voices, and a depth that reaches back across the halves' border.
    struct Case
    {
        int n;
        float voices, depth;
    };
    for (const Case c : { Case { 1 << 16, 2.0f, 0.01f }, Case { 100001, 5.0f, 0.03f }, Case { 70001, 6.0f, 0.001f } })
    {
        ChorusModule m;
        const auto in = sine (c.n, 8000, 220.0);
        ModuleParams one = chorusParams (c.voices, 0.6f, c.depth), two = chorusParams (c.voices, 0.6f, c.depth);
        one.threads = 1;
        two.threads = 2;
        const ModuleRun alone = runModule (m, in, 8000, one, 7), split = runModule (m, in, 8000, two, 7);
        EXPECT_TRUE (split.samples == alone.samples) << c.n;
        EXPECT_EQ (split.progress, alone.progress) << c.n;

        std::atomic<bool> cancel { true };
        ModuleParams cancelled = chorusParams (c.voices, 0.6f, c.depth);
        cancelled.threads = 2;
        cancelled.cancel = &cancel;
        EXPECT_TRUE (runModule (m, in, 8000, cancelled, 7).empty()) << c.n;
    }
}
