/*
 * Checks the reverse, fade and normalize modules by running them with stored parameters on inputs
 * whose right answer is known in advance. A ramp shows where each sample came from, and a constant
 * 1 turns the output into the gain curve itself. Where randomness matters, a second generator with
 * the same seed either repeats the expected draw or stays untouched, and comparing the next value
 * of both shows how much the module drew.
 */
#include "modules/filters/fade.h"
#include "modules/filters/normalize.h"
#include "modules/filters/reverse.h"

#include "engine/modules/filters/filters_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace vantelo;
using namespace filtertest;

namespace
{
// Index i holds i + 1, so the values are distinct and non-zero and a moved sample reveals its
// origin.
std::vector<float> ramp (int n)
{
    std::vector<float> x ((size_t) n);
    std::iota (x.begin(), x.end(), 1.0f);
    return x;
}
} // namespace

TEST (Reverse, WholeChannelFromPartial095Up)
{
    ReverseModule module;
    for (float partial : { 0.95f, 1.0f })
    {
        auto p = paramsWith ({ { "partial", partial } });
        Rng rng (1), untouched (1);
        const auto in = ramp (101);
        const auto run = runModule (module, in, 48000, p, rng);
        auto expected = in;
        std::reverse (expected.begin(), expected.end());
        EXPECT_EQ (run.samples, expected) << partial;
        EXPECT_EQ (rng(), untouched()) << "no start drawn";
        ASSERT_EQ (run.progress.size(), 1u);
        EXPECT_EQ (run.progress[0].fraction, 1.0f);
        EXPECT_EQ (run.progress[0].text, "Reverse: complete");
    }
}

TEST (Reverse, PartialReversesOneStretchAtTheDrawnStart)
{
    ReverseModule module;
    auto p = paramsWith ({ { "partial", 0.3f } });
    Rng rng (5), twin (5);
    const auto in = ramp (100);
    const auto out = runModule (module, in, 8000, p, rng).samples;

    // The stretch is 0.3 x 100 = 30 samples long, so it can start anywhere from 0 to 70. The twin
    // has to make the same call with the same range to land on the module's start.
    const auto start = static_cast<size_t> (uniformInt (twin, 0, 70));
    EXPECT_EQ (rng(), twin()) << "exactly one draw for the start";
    // The joins crossfade over a quarter of the 30 samples; between them the stretch
    // runs backwards, and outside it nothing moves.
    const size_t xf = 7;
    for (size_t i = 0; i < 100; ++i)
    {
        const bool inside = i >= start && i < start + 30;
        if (! inside)
        {
            ASSERT_EQ (out[i], in[i]) << i;
        }
        else if (i >= start + xf && i < start + 30 - xf)
        {
            // The source index mirrors i within the stretch: with a start of 10, output 17 reads
            // input 10 + (39 - 17) = 32.
            ASSERT_EQ (out[i], in[start + (start + 29 - i)]) << i;
        }
    }
    EXPECT_EQ (out[start], in[start]) << "the join starts from the untouched audio";
}

TEST (Reverse, PartialStretchJoinsWithoutASteepStep)
{
    // A swelling 110 Hz tone: reversed, its stretch meets the audio around it at another
    // phase and level, which a plain cut turns into a step of a large part of full scale.
    constexpr int rate = 44100, n = 3 * rate;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = (0.1f + 0.8f * (float) i / (float) n) * std::sin (6.2831855f * 110.0f * (float) i / (float) rate);
    // Measures the largest jump between neighbouring samples. The input's own is about 0.9 x 2 pi
    // x 110 / 44100 = 0.014 near its loud end, so the limit below comes to roughly 0.042.
    const auto largestStep = [] (const std::vector<float>& x) {
        float step = 0.0f;
        for (size_t i = 1; i < x.size(); ++i)
            step = std::max (step, std::abs (x[i] - x[i - 1]));
        return step;
    };
    // Each seed can place the stretch elsewhere, so the joins are tried at several phases and
    // levels.
    for (const uint32_t seed : { 1u, 2u, 3u, 4u })
    {
        ReverseModule module;
        auto p = paramsWith ({ { "partial", 0.4f } });
        Rng rng (seed);
        const auto out = runModule (module, in, rate, p, rng).samples;
        ASSERT_EQ (out.size(), in.size());
        EXPECT_LT (largestStep (out), 3.0f * largestStep (in)) << seed;
    }
}

TEST (Reverse, LengthOfOneOrLessLeavesInputAndDrawsNothing)
{
    ReverseModule module;
    struct Case
    {
        float partial;
        int n;
    };
    // The length is truncated, not rounded: 0.019 x 100 = 1.9 and 0.5 x 3 = 1.5 both give 1, and
    // 0.5 x 1 gives 0. Reversing a single sample changes nothing, so no start may be drawn either.
    for (const auto c : { Case { 0.0f, 100 }, Case { 0.019f, 100 }, Case { 0.5f, 1 }, Case { 0.5f, 3 } })
    {
        auto p = paramsWith ({ { "partial", c.partial } });
        Rng rng (2), untouched (2);
        const auto in = ramp (c.n);
        EXPECT_EQ (runModule (module, in, 44100, p, rng).samples, in) << c.partial << " on " << c.n;
        EXPECT_EQ (rng(), untouched());
    }
}

TEST (Fade, LinearCurveGivesStepGainsAndSilentEnds)
{
    FadeModule module;
    // 10 samples at 1000 Hz: fade_in 0.004 s = 4 samples, fade_out 0.003 s = 3 samples.
    auto p = paramsWith ({ { "fade_in", 0.004f }, { "fade_out", 0.003f }, { "curve", 1.0f } });
    Rng rng (1);
    const std::vector<float> in (10, 1.0f);
    const auto run = runModule (module, in, 1000, p, rng);
    // The fade-in gain is i / 4, reaching 1 just after its four samples. The fade-out gain is the
    // number of samples still to come over 3, so the last sample is exactly silent.
    const std::vector<float> expected { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f };
    ASSERT_EQ (run.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (run.samples[i], expected[i]) << i;
    ASSERT_EQ (run.progress.size(), 1u);
    EXPECT_EQ (run.progress[0].text, "Fade: complete");
}

TEST (Fade, CurveShapesBothEnds)
{
    FadeModule module;
    const std::vector<float> in (1000, 1.0f);
    auto gainsFor = [&] (float curve) {
        auto p = paramsWith ({ { "fade_in", 0.1f }, { "fade_out", 0.1f }, { "curve", curve } });
        Rng rng (1);
        return runModule (module, in, 1000, p, rng).samples;
    };
    const auto convex = gainsFor (2.0f);
    const auto concave = gainsFor (0.5f);
    // Sample 50 of a 100-sample fade-in: 0.5^2 and 0.5^0.5.
    EXPECT_FLOAT_EQ (convex[50], 0.25f);
    EXPECT_FLOAT_EQ (concave[50], std::sqrt (0.5f));
    // The fade-out mirrors it: sample 949 has 50 samples left of 100.
    EXPECT_FLOAT_EQ (convex[950], std::pow (49.0f / 100.0f, 2.0f));
}

TEST (Fade, LengthsAreCutToHalfAndScaleWithTheRate)
{
    FadeModule module;
    // A 2-second channel with a 3-second fade-in fades exactly its first half.
    for (int sr : { 8000, 48000, 192000 })
    {
        // Half of the channel is sr samples, so the gain at sr - 1 is (sr - 1) / sr, or 7999 /
        // 8000 at the lowest rate. An uncut fade would only have reached a third by sample sr.
        auto p = paramsWith ({ { "fade_in", 3.0f }, { "fade_out", 0.0f }, { "curve", 1.0f } });
        Rng rng (1);
        const std::vector<float> in ((size_t) (2 * sr), 1.0f);
        const auto out = runModule (module, in, sr, p, rng).samples;
        ASSERT_EQ (out.size(), in.size());
        EXPECT_FLOAT_EQ (out[(size_t) sr - 1], (sr - 1.0f) / sr) << sr;
        EXPECT_EQ (out[(size_t) sr], 1.0f) << sr;
        EXPECT_EQ (out.back(), 1.0f) << "fade_out 0 leaves the end untouched";
    }
    // One sample: half is 0, nothing fades.
    auto p = paramsWith ({ { "fade_in", 1.0f }, { "fade_out", 1.0f }, { "curve", 1.0f } });
    Rng rng (1);
    EXPECT_EQ (runModule (module, { 0.7f }, 48000, p, rng).samples, std::vector<float> { 0.7f });
}

TEST (Normalize, ScalesPeakToTargetWithGainAtMostThree)
{
    NormalizeModule module;
    struct Case
    {
        float inputPeak;
        float targetDb;
        float outputPeak;
    };
    // A target of -1 dB is a peak of 0.89125. From 0.5 that takes a gain of about 1.78, but from
    // 0.1 it would take 8.9, so the limit of 3 leaves the peak at 0.3.
    for (const auto c : { Case { 1.0f, -6.0f, 0.50119f }, Case { 0.1f, -1.0f, 0.3f }, Case { 0.5f, -1.0f, 0.89125f } })
    {
        auto p = paramsWith ({ { "target_db", c.targetDb } });
        Rng rng (1);
        auto in = sine (800, 8000, 100.0, 1.0f);
        for (auto& v : in)
            v *= c.inputPeak / 1.0f;
        // Puts one sample exactly at the peak, so the expected result does not depend on the sine
        // hitting its crest.
        in[17] = -c.inputPeak;
        const auto run = runModule (module, in, 8000, p, rng);
        EXPECT_NEAR (peakOf (run.samples), c.outputPeak, 1e-4) << c.inputPeak << " to " << c.targetDb;
        EXPECT_EQ (run.progress.back().text, "Normalize: complete");
    }
}

TEST (Normalize, SilenceStaysSilent)
{
    NormalizeModule module;
    auto p = paramsWith ({ { "target_db", -1.0f } });
    Rng rng (1);
    const std::vector<float> in (64, 0.0f);
    // Dividing the target by a zero peak would give an infinite gain, and zero times infinity is
    // NaN, which fails this comparison.
    EXPECT_EQ (runModule (module, in, 44100, p, rng).samples, in);
}
