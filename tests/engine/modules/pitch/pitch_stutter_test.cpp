#include "modules/pitch/pitch_helpers.h"
#include "engine/modules/pitch/pitch_test_support.h"
#include "modules/pitch/stutter.h"

using namespace vantelo;
using namespace pitchtest;

namespace
{
std::vector<float> ramp (int n, float scale = 0.0001f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = scale * (float) (i + 1);
    return x;
}
} // namespace

TEST (Stutter, ZeroProbabilityPassesInputAndDrawsOneDecisionPerSlice)
{
    // 1000 samples at 1 kHz in 100-sample slices: ten decisions, nothing else.
    StutterModule m;
    const auto in = sine (1000, 1000, 50.0);
    auto p = paramsWith (
        { { "slice_ms", 100 }, { "probability", 0 }, { "repeats", 4 }, { "reverse_prob", 0.3f }, { "decay", 0.2f }, { "mode", 0 } });
    Rng rng (3), expected (3);
    const ModuleRun run = runModule (m, in, 1000, p, rng);
    EXPECT_EQ (run.samples, in);
    expected.discard (10);
    EXPECT_EQ (rng(), expected());
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f }));
}

TEST (Stutter, ModeTwoPlaysEveryStutteredSliceRepeatsTimesWithCrossfades)
{
    // At 44100 Hz a 100 ms slice is 4410 samples with 88-sample fades; three plays make
    // 4410 + 2 * 4322 samples.
    StutterModule m;
    const auto in = sine (4410, 44100, 441.0);
    auto p = paramsWith (
        { { "slice_ms", 100 }, { "probability", 1 }, { "repeats", 3 }, { "reverse_prob", 0 }, { "decay", 0 }, { "mode", 2 } });
    const ModuleRun run = runModule (m, in, 44100, p);
    ASSERT_EQ (run.samples.size(), 4410u + 2u * 4322u);

    const int f = 88;
    // Away from the fades each play is the slice itself; play r starts at r * (4410 - 88).
    for (int r = 0; r < 3; ++r)
        for (int j : { f, 1000, 4410 - f - 1 })
            EXPECT_EQ (run.samples[(size_t) (r * (4410 - f) + j)], in[(size_t) j]) << r << " " << j;
    // The first play starts from silence, the last ends in silence.
    EXPECT_EQ (run.samples.front(), 0.0f);
    EXPECT_EQ (run.samples.back(), 0.0f);
    // Inside a crossfade the end of one play and the start of the next are summed.
    const size_t j = 40;
    const float w = (1.0f - std::cos ((float) j * 3.14159265358979f / (float) f)) * 0.5f;
    const float wEnd = (1.0f - std::cos ((float) (f - 1 - j) * 3.14159265358979f / (float) f)) * 0.5f;
    const float expected = in[4410 - f + j] * wEnd + in[j] * w;
    EXPECT_NEAR (run.samples[4410 - f + j], expected, 1e-6f);
}

TEST (Stutter, DrawnCountStaysWithinTwoAndRepeats)
{
    StutterModule m;
    const auto in = sine (4410, 44100, 441.0);
    for (uint32_t seed = 1; seed <= 12; ++seed)
        for (float mode : { 0.0f, 1.0f })
        {
            // Mode 1 scales the slice by 0.5 .. 1.5, so one 4410-sample input may give one or two slices.
            auto p = paramsWith ({ { "slice_ms", 100 },
                                   { "probability", 1 },
                                   { "repeats", 3 },
                                   { "reverse_prob", 0 },
                                   { "decay", 0 },
                                   { "mode", mode } });
            const ModuleRun run = runModule (m, in, 44100, p, seed);
            EXPECT_GE (run.samples.size(), in.size() + 4410u / 2u);
            EXPECT_LE (run.samples.size(), 3u * in.size());
            if (mode == 0.0f)
            {
                EXPECT_TRUE (run.samples.size() == 4410u + 4322u || run.samples.size() == 4410u + 2u * 4322u) << run.samples.size();
            }
        }
}

TEST (Stutter, SingleValueCountRangeStillTakesItsDraw)
{
    // Mode 0, repeats 2: per slice one decision, one count draw (range 2..2) and one
    // reverse decision per play.
    StutterModule m;
    const auto in = sine (4410, 44100, 441.0);
    auto p = paramsWith (
        { { "slice_ms", 100 }, { "probability", 1 }, { "repeats", 2 }, { "reverse_prob", 0 }, { "decay", 0 }, { "mode", 0 } });
    Rng rng (8), expected (8);
    const ModuleRun run = runModule (m, in, 44100, p, rng);
    EXPECT_EQ (run.samples.size(), 4410u + 4322u);
    expected.discard (4);
    EXPECT_EQ (rng(), expected());
}

TEST (Stutter, FewerThanTwoRepeatsKeepsEverySliceWithoutCountOrReverseDraws)
{
    const auto in = sine (4410, 44100, 441.0);
    for (float repeats : { 1.9f, 0.0f, -3.0f })
        for (float mode : { 0.0f, 2.0f })
        {
            StutterModule m;
            auto p = paramsWith ({ { "slice_ms", 100 },
                                   { "probability", 1 },
                                   { "repeats", repeats },
                                   { "reverse_prob", 1 },
                                   { "decay", 0.3f },
                                   { "mode", mode } });
            Rng rng (4), expected (4);
            const ModuleRun run = runModule (m, in, 44100, p, rng);
            EXPECT_EQ (run.samples, in) << repeats << " mode " << mode;
            // Mode 2 draws a length factor per slice, every mode one decision.
            expected.discard (1);
            if (mode == 2.0f)
                uniformInt (expected, 0, 3);
            EXPECT_EQ (rng(), expected()) << repeats << " mode " << mode;
        }
}

TEST (Stutter, ShortTailSliceNeverStuttersButTakesItsDecision)
{
    // 105 samples in 100-sample slices: the 5-sample tail cannot stutter.
    StutterModule m;
    const auto in = ramp (105);
    auto p = paramsWith (
        { { "slice_ms", 100 }, { "probability", 1 }, { "repeats", 2 }, { "reverse_prob", 0 }, { "decay", 0 }, { "mode", 0 } });
    Rng rng (2), expected (2);
    const ModuleRun run = runModule (m, in, 1000, p, rng);
    const int f = 4; // min(100 / 4, max(4, 2 ms at 1 kHz))
    ASSERT_EQ (run.samples.size(), 100u + (100u - f) + 5u);
    for (size_t j = 0; j < 5; ++j)
        EXPECT_EQ (run.samples[run.samples.size() - 5 + j], in[100 + j]);
    // First slice: decision, count, two reverse decisions; tail: decision.
    expected.discard (5);
    EXPECT_EQ (rng(), expected());
}

TEST (Stutter, ReversedOddSliceKeepsItsMiddleAndFadesTheReversedCopy)
{
    // 41 samples at 8 kHz: one slice, F = min(41 / 4, 16) = 10.
    StutterModule m;
    const auto in = ramp (41, 0.01f);
    auto p = paramsWith (
        { { "slice_ms", 5.125f }, { "probability", 1 }, { "repeats", 2 }, { "reverse_prob", 1 }, { "decay", 0 }, { "mode", 2 } });
    const ModuleRun run = runModule (m, in, 8000, p);
    ASSERT_EQ (run.samples.size(), 41u + 31u);
    EXPECT_EQ (run.samples[20], in[20]);
    EXPECT_EQ (run.samples[15], in[25]);
    EXPECT_EQ (run.samples[0], 0.0f);
    const float w1 = (1.0f - std::cos (1.0f * 3.14159265358979f / 10.0f)) * 0.5f;
    EXPECT_FLOAT_EQ (run.samples[1], in[39] * w1);
}

TEST (Stutter, DecayLowersEachRepeatAndPeakGuardHoldsTheResult)
{
    StutterModule m;
    const auto in = sine (4410, 44100, 441.0, 1.0f);
    auto p = paramsWith (
        { { "slice_ms", 100 }, { "probability", 1 }, { "repeats", 3 }, { "reverse_prob", 0 }, { "decay", 0.5f }, { "mode", 2 } });
    const ModuleRun run = runModule (m, in, 44100, p);
    ASSERT_EQ (run.samples.size(), 13054u);
    EXPECT_FLOAT_EQ (peakOf (run.samples), 0.95f);
    const float scale = 0.95f / peakOf (in);
    // Sample 1000 of plays 0, 1 and 2 at gains 1, 0.5, 0.25 (all scaled by the guard).
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR (run.samples[(size_t) (r * 4322 + 1000)], in[1000] * std::pow (0.5f, (float) r) * scale, 1e-6f);
}

TEST (Stutter, EmptyInputResolvesAndReports)
{
    StutterModule m;
    ModuleParams p;
    const ModuleRun run = runModule (m, {}, 44100, p);
    EXPECT_TRUE (run.samples.empty());
    EXPECT_EQ (p.values.size(), 6u);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f }));
}

TEST (Stutter, ModeSelectsSliceLengthsAndWhetherTheCountIsDrawn)
{
    // 1000 samples at 1 kHz, nominal slices of 100 samples, fades of 4 (the 2 ms floor).
    // Every slice above 10 samples stutters twice, so the output length shows each slice's
    // length: len + (len - F). The mode is truncated: mode 1 scales the slice by u + 0.5,
    // mode 2 and any other mode by 0.5, 1, 1 or 2; only mode 2 takes "repeats" as the count.
    struct Case
    {
        float mode;
        int lengths; // 0: nominal, 1: u + 0.5, 2: factor table
        bool countDrawn;
    };
    const auto in = ramp (1000);
    for (const Case c : { Case { 0.0f, 0, true },
                          Case { -0.5f, 0, true },
                          Case { 1.0f, 1, true },
                          Case { 1.9f, 1, true },
                          Case { 2.0f, 2, false },
                          Case { 2.9f, 2, false },
                          Case { 7.0f, 2, true },
                          Case { -3.0f, 2, true } })
    {
        StutterModule m;
        auto p = paramsWith (
            { { "slice_ms", 100 }, { "probability", 1 }, { "repeats", 2 }, { "reverse_prob", 0 }, { "decay", 0 }, { "mode", c.mode } });
        Rng rng (17), mirror (17);
        const ModuleRun run = runModule (m, in, 1000, p, rng);

        static constexpr float kFactors[] = { 0.5f, 1.0f, 1.0f, 2.0f };
        size_t expected = 0;
        for (int64_t pos = 0; pos < 1000;)
        {
            int64_t length = 100;
            if (c.lengths == 1)
                length = (int64_t) (100.0f * (uniformFloat (mirror) + 0.5f));
            else if (c.lengths == 2)
                length = (int64_t) (100.0f * kFactors[uniformInt (mirror, 0, 3)]);
            const int64_t len = std::min<int64_t> (1000 - pos, std::max<int64_t> (length, 1));
            uniformFloat (mirror); // decision
            if (len > 10)
            {
                if (c.countDrawn)
                    uniformInt (mirror, 2, 2);
                uniformFloat (mirror); // one reverse decision per play
                uniformFloat (mirror);
                expected += (size_t) (2 * len - std::min<int64_t> (len / 4, 4));
            }
            else
                expected += (size_t) len;
            pos += len;
        }
        EXPECT_EQ (run.samples.size(), expected) << c.mode;
        EXPECT_EQ (rng(), mirror()) << c.mode;
    }
}
