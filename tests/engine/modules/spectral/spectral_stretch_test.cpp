#include "engine/modules/spectral/spectral_test_support.h"
#include "engine/support/heard_opening.h"
#include "modules/spectral/stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vantelo;
using namespace spectraltest;

TEST (Stretch, OutputLengthFollowsHopFramesAndCap)
{
    // The mapping keeps the untrimmed length L; the count may only lose trailing silence.
    struct Case
    {
        int inputLength, sampleRate;
        float factor;
        int64_t untrimmed;
    };
    for (const auto c : { Case { 2048, 8000, 2.0f, 2048 }, // one frame
                          Case { 44100, 44100, 4.75f, 2432 * 83 + 2048 }, // hop 2432, 84 frames
                          Case { 60000, 100, 8.0f, 1536 * 114 + 2048 }, // 600 s: capped to 3x
                          Case { 150000, 100, 8.0f, 180000 } }) // 1500 s keeps 8x, cut at 1800 s
    {
        StretchModule stretch;
        const ModuleRun r = runModule (stretch, texture (c.inputLength, c.sampleRate), c.sampleRate, { { "factor", c.factor } });
        SCOPED_TRACE (c.inputLength);
        EXPECT_EQ (r.mappedBytes, pageRoundUp ((uint64_t) c.untrimmed * 4u));
        EXPECT_LE (r.numSamples, c.untrimmed);
        EXPECT_GT (r.numSamples, c.untrimmed - 2048);
        EXPECT_EQ (r.samples.front(), 0.0f); // no window weight at the very start
        EXPECT_LE (peakOf (r.samples), 0.9500001f);
    }
}

TEST (Stretch, TooShortOrSilentInputGivesTheEmptyResult)
{
    for (const auto& input : { std::vector<float> (1025, 0.3f), std::vector<float> (20000, 0.0f), std::vector<float> {} })
    {
        StretchModule stretch;
        const ModuleRun r = runModule (stretch, input, 8000, { { "factor", 2.0f } });
        EXPECT_EQ (r.numSamples, 0) << input.size();
        EXPECT_TRUE (r.empty()) << input.size();
        ASSERT_FALSE (r.progress.empty());
        EXPECT_EQ (r.progress.back(), (ProgressCall { 1.0f, "stretch" })) << input.size(); // the run still finishes
    }
}

TEST (Stretch, KeepsThePitchAndBringsLoudPeaksTo095)
{
    const int rate = 8000;
    StretchModule stretch;
    const ModuleRun r = runModule (stretch, sine (rate, rate, 440.0, 1.0f), rate, { { "factor", 2.0f } });
    ASSERT_GT (r.numSamples, 14000); // 12 hops of 1024 and one frame: 14336
    const size_t from = 3000, to = 11000;
    EXPECT_GT (toneLevel (r.samples, rate, 440.0, from, to), 0.5);
    EXPECT_LT (toneLevel (r.samples, rate, 220.0, from, to), 0.02); // not played back at half speed
    EXPECT_FLOAT_EQ (peakOf (r.samples), 0.95f);

    const ModuleRun quiet = runModule (stretch, sine (rate, rate, 440.0, 0.1f), rate, { { "factor", 2.0f } });
    EXPECT_LT (peakOf (quiet.samples), 0.2f);
    EXPECT_GT (peakOf (quiet.samples), 0.05f);
}

TEST (Stretch, DrawsOnlyTheFactorInItsRange)
{
    ModuleParams params;
    StretchModule stretch;
    runModule (stretch, texture (4000, 8000), 8000, params);
    ASSERT_EQ (params.values.size(), 1u);
    EXPECT_GE (params.values["factor"], 1.5f);
    EXPECT_LE (params.values["factor"], 8.0f);
}

TEST (Stretch, KeepsTheInputLevel)
{
    // Spikes at the window edges (a scrambled first frame, tiny weights at the ends) would
    // make the peak control turn the whole output down.
    const int rate = 8000;
    const auto input = texture (3 * rate, rate, 0.5f);
    auto rms = [] (const std::vector<float>& x, size_t from, size_t to) {
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
            e += (double) x[i] * x[i];
        return std::sqrt (e / (double) (to - from));
    };
    for (float factor : { 1.5f, 2.0f })
    {
        StretchModule stretch;
        const ModuleRun r = runModule (stretch, input, rate, { { "factor", factor } });
        const size_t n = r.samples.size();
        EXPECT_NEAR (rms (r.samples, n / 4, 3 * n / 4), rms (input, 0, input.size()), 0.03) << factor;
    }
}

namespace
{
/** The lead, then soundSeconds of texture. */
std::vector<float> afterLead (const std::vector<float>& lead, double soundSeconds = 2.0)
{
    std::vector<float> x = lead;
    const auto sound = texture (static_cast<int> (soundSeconds * kRate), kRate);
    x.insert (x.end(), sound.begin(), sound.end());
    return x;
}
} // namespace

TEST (Stretch, LeavesOutTheLeadingSilenceOfItsInput)
{
    // Stretched 4x, three seconds of silence before the sound were the result's first 12 s:
    // the whole of it once a chain cut it to a short target. A 16-bit take's silence is
    // often its last bit toggling rather than zeros, and is the same silence to a listener.
    const int lead = 3 * kRate;
    std::vector<float> lastBit (static_cast<size_t> (lead));
    for (size_t i = 0; i < lastBit.size(); ++i)
        lastBit[i] = (i * 7919u) % 3u == 0 ? 3.0517578e-5f : ((i * 7919u) % 3u == 1 ? -3.0517578e-5f : 0.0f);
    for (const auto& [name, input] : { std::pair { "zeros", afterLead (std::vector<float> (static_cast<size_t> (lead), 0.0f)) },
                                       std::pair { "last bit", afterLead (lastBit) } })
    {
        StretchModule stretch;
        const ModuleRun r = runModule (stretch, input, kRate, { { "factor", 4.0f } });
        EXPECT_NEAR (firstHeardSeconds (r.samples, kRate), 0.0, 0.1) << name;
        // Only the sound was stretched: 4 x 2 s, give or take its last frame.
        EXPECT_LE (r.numSamples, 4 * 2 * kRate + 2048) << name;
        EXPECT_GE (r.numSamples, 4 * (2 * kRate - 2048)) << name;
    }
}

TEST (Stretch, TheTwoSidesOfATakeLeaveOutTheSameLeadingSilence)
{
    // The right side starts a second after the left: tested on each side's own samples,
    // the right would lose a second more of its lead and sound as early as the left,
    // four seconds ahead of its place once stretched. Both read the pair's hearing.
    const auto left = afterLead (std::vector<float> (static_cast<size_t> (2 * kRate), 0.0f), 3.0);
    const auto right = afterLead (std::vector<float> (static_cast<size_t> (3 * kRate), 0.0f));
    std::vector<float> heard (left.size());
    for (size_t i = 0; i < heard.size(); ++i)
        heard[i] = std::max (std::fabs (left[i]), std::fabs (right[i]));
    double onset[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        ModuleParams params = paramsWith ({ { "factor", 4.0f } });
        params.heardFrom = heard.data();
        StretchModule stretch;
        onset[c] = firstHeardSeconds (runModule (stretch, c == 0 ? left : right, kRate, params).samples, kRate);
    }
    EXPECT_NEAR (onset[0], 0.0, 0.1);
    // A frame that reaches the onset lays it down from its own start: up to a frame
    // (0.26 s) times the factor early.
    EXPECT_NEAR (onset[1], 4.0, 1.1);
}
