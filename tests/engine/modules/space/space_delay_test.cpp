/*
 * Drives the delay module with impulses, short tones and extreme parameters, and compares length,
 * samples and progress with values worked out by hand. The parameter builder fixes the LFO rate
 * and shape, so a test names only what it varies. Most tests go through a helper that returns the
 * samples alone; those that also look at the generator, the progress calls or the mapping call the
 * runner directly. The expected numbers rest on two rules: the echo count fixes the output length
 * in advance, and rendering stops earlier once the gain drops below 0.01.
 */
#include "modules/space/delay.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
ModuleParams delayParams (float delayTime, float feedback, float wet = 0.5f, float lfoEnabled = 0.0f, float depth = 0.3f)
{
    return paramsWith ({ { "delay_time", delayTime },
                         { "feedback", feedback },
                         { "wet", wet },
                         { "feedback_lfo_enabled", lfoEnabled },
                         { "feedback_lfo_rate", 0.3f },
                         { "feedback_lfo_depth", depth },
                         { "feedback_lfo_shape", 0.0f } });
}

std::vector<float> delayOf (const std::vector<float>& input, ModuleParams params, int rate = 8000)
{
    return outputOf<DelayModule> (input, std::move (params), rate, 2);
}
} // namespace

TEST (DelayModule, EchoCountUntilMinusFortyDecibels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float feedback;
        int echoes;
    };
    // For 0.5 the count is -4.605 / ln (0.501) = 6.66, cut to 6, plus 1, giving 7. At 0.85 the
    // same sum gives 29, so the cap of 20 applies. Feedback of 0.01 or less, and NaN, give a
    // single echo.
    const Case cases[] = { { 0.1f, 3 },
                           { 0.3f, 4 },
                           { 0.5f, 7 },
                           { 0.7f, 13 },
                           { 0.75f, 17 },
                           { 0.8f, 20 },
                           { 0.85f, 20 },
                           { 0.01f, 1 },
                           { 0.0f, 1 },
                           { -0.5f, 1 },
                           { nan, 1 },
                           // Feedback that no longer decays: the count formula has no answer, so the cap holds.
                           { 0.998f, 20 },
                           { 0.999f, 20 },
                           { 1.0f, 20 },
                           { 7.0f, 20 },
                           { inf, 20 } };
    for (const auto& c : cases)
        EXPECT_EQ (DelayModule::echoCount (c.feedback), c.echoes) << c.feedback;
}

TEST (DelayModule, OutputRunsOnForEveryEcho)
{
    DelayModule m;
    ModuleParams p = delayParams (0.05f, 0.5f);
    Rng rng (1);
    const ModuleRun r = runModule (m, { 0.3f }, 44100, p, rng);
    EXPECT_EQ (r.samples.size(), 15436u); // 1 + 7 echoes of 2205 samples
    EXPECT_EQ (r.sampleRate, 44100);

    // An empty input must return before any parameter is drawn: the values stay empty, and the
    // generator still yields the same next number as an untouched one with the same seed.
    ModuleParams empty;
    Rng a (4), untouched (4);
    const ModuleRun none = runModule (m, {}, 44100, empty, a);
    EXPECT_FALSE (none.hasData);
    EXPECT_EQ (none.mappedBytes, 0u);
    EXPECT_TRUE (empty.values.empty());
    EXPECT_EQ (a(), untouched());
}

TEST (DelayModule, ImpulseEchoesRingDownThroughTheSmoothing)
{
    const int rate = 8000, d = 400; // 0.05 s
    const auto out = delayOf (impulseAt (1, 0), delayParams (0.05f, 0.5f), rate);
    ASSERT_EQ (out.size(), (size_t) (1 + 7 * d));
    EXPECT_EQ (out[0], 1.0f); // dry plus the wet share of the copy: a peak of exactly 1 is kept

    // With a one-sample input every echo is one sample; the smoothing state runs on.
    const float s = 0.5f * 0.35f + 0.3f;
    // y is the smoothing state and g the echo gain. The state is not cleared and sees no zeros
    // between echoes, so each echo starts from the last value of the one before.
    float y = 0.0f, g = 0.5f;
    for (int k = 1; k <= 6; ++k)
    {
        y = y * s + g * 1.0f * (1.0f - s);
        EXPECT_FLOAT_EQ (out[(size_t) (k * d)], 0.5f * y) << k;
        for (int i = 1; i < d; ++i)
            ASSERT_EQ (out[(size_t) (k * d + i)], 0.0f);
        // The gain runs 0.5, 0.25 and so on to 0.015625 for echo 6; the next value, 0.0078, is
        // below 0.01 and ends the rendering, although the length still has room for seven echoes.
        g *= 0.5f;
    }
    EXPECT_FLOAT_EQ (out[(size_t) d], 0.5f * 0.5f * (1.0f - 0.475f));
    // The seventh echo would fall below 0.01 and is not rendered: the output ends in silence.
    for (size_t i = 7 * d; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f);
}

TEST (DelayModule, PeakAboveOneIsScaledTo095)
{
    // The dry half and the wet half of a 2.0 impulse add up to 2.0, so the whole output is
    // multiplied by 0.95 / 2.
    const auto out = delayOf (impulseAt (1, 0, 2.0f), delayParams (0.05f, 0.5f));
    EXPECT_FLOAT_EQ (peakOf (out), 0.95f);
    EXPECT_FLOAT_EQ (out[0], 0.95f);
}

TEST (DelayModule, LfoDepthBelowOnePercentIsTheFixedFeedback)
{
    const auto input = testTone (800, 8000);
    const auto off = delayOf (input, delayParams (0.1f, 0.6f, 0.5f, 0.0f));
    EXPECT_EQ (delayOf (input, delayParams (0.1f, 0.6f, 0.5f, 1.0f, 0.009f)), off);
    const auto swinging = delayOf (input, delayParams (0.1f, 0.6f, 0.5f, 1.0f, 0.01f));
    EXPECT_EQ (swinging.size(), off.size());
    EXPECT_NE (swinging, off);
    // The LFO switch is rounded, so 0.49 counts as off even with the default depth of 0.3.
    EXPECT_EQ (delayOf (input, delayParams (0.1f, 0.6f, 0.5f, 0.49f)), off);
}

TEST (DelayModule, NonDecayingFeedbackGivesTwentyCappedEchoes)
{
    const auto input = testTone (300, 8000);
    for (float fb : { 0.999f, 1.0f, 3.0f })
    {
        const auto out = delayOf (input, delayParams (0.01f, fb));
        // A delay of 0.01 s is 80 samples at 8000 Hz, shorter than the 300-sample input, so
        // neighbouring echoes overlap.
        EXPECT_EQ (out.size(), 300u + 20u * 80u) << fb;
        EXPECT_TRUE (allFinite (out)) << fb;
        EXPECT_LE (peakOf (out), 1.0f) << fb;
    }
}

TEST (DelayModule, AbsurdDelayTimeGivesTheEmptyResult)
{
    // 20 echoes of 1e7 s would not fit any buffer; the sizes are checked in 64 bits.
    for (float t : { 1e7f, 1e30f, std::numeric_limits<float>::infinity() })
    {
        DelayModule m;
        ModuleParams p = delayParams (t, 0.9f);
        Rng rng (1);
        const ModuleRun r = runModule (m, testTone (100, 8000), 8000, p, rng);
        EXPECT_FALSE (r.hasData) << t;
        EXPECT_TRUE (r.samples.empty()) << t;
    }
}

TEST (DelayModule, ProgressCountsRenderedEchoes)
{
    DelayModule m;
    ModuleParams p = delayParams (0.01f, 0.3f); // K = 4; the gain falls below 0.01 after echo 3
    Rng rng (1);
    // Three echoes are rendered, but the fractions count against K = 4 and just two of them
    // appear, so progress goes from 0.4 straight to 1.
    const auto reports = runModule (m, { 1.0f, 0.5f }, 8000, p, rng).progress;
    ASSERT_EQ (reports.size(), 4u);
    EXPECT_EQ (reports[0], (ProgressCall { 0.1f, "Delay: processing" }));
    EXPECT_FLOAT_EQ (reports[1].fraction, 0.1f + 0.6f * 1.0f / 4.0f);
    EXPECT_FLOAT_EQ (reports[2].fraction, 0.1f + 0.6f * 2.0f / 4.0f);
    EXPECT_EQ (reports[3], (ProgressCall { 1.0f, "Delay: complete" }));
}

TEST (DelayModule, GivenParametersMakeChaosIrrelevant)
{
    DelayModule m;
    const auto input = testTone (500, 8000);
    ModuleParams drawn;
    drawn.chaos = 80;
    Rng rng (21);
    // The first run writes its seven drawn values back into the parameters. The second run gets
    // them with another chaos and another seed, so equal samples show that neither matters once
    // the values are given.
    const auto first = runModule (m, input, 8000, drawn, rng).samples;
    EXPECT_EQ (drawn.values.size(), 7u);
    ModuleParams given = drawn;
    given.chaos = 10;
    Rng other (22);
    EXPECT_EQ (runModule (m, input, 8000, given, other).samples, first);
}
