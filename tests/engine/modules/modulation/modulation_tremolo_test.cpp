/*
 * Runs the tremolo over constant signals, so each output sample divided by the input level is the
 * gain at that moment. The expected gain is u * depth + 1 - 0.5 * depth, where u is the curve's
 * value from 0 to 1. Zero depth and empty input are checked as exact cases.
 */
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/tremolo.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

TEST (Tremolo, ShapeSelectsTheGainCurve)
{
    // rate 1 Hz at 1000 Hz: sample 125 is an eighth of the period in.
    TremoloModule m;
    const float depth = 0.6f;
    const float sine8 = 0.5f * std::sin (0.125f * 6.2831855f) + 0.5f;
    // The tanh leaves soft edges: here u is about 0.998 / 2 + 0.5, not a full 1.
    const float square8 = 0.5f * std::tanh (4.0f * std::sin (0.125f * 6.2831855f)) + 0.5f;
    struct Case
    {
        float shape;
        float u0;
        float u8;
    };
    // 0.49 still selects the sine and 1.5 already the square, so shape rounds; -1 gives the square
    // instead of clamping to the sine.
    for (const auto c : { Case { 0.0f, 0.5f, sine8 },
                          Case { 0.49f, 0.5f, sine8 },
                          Case { 1.0f, 1.0f, 0.75f },
                          Case { 1.5f, 0.5f, square8 },
                          Case { 2.0f, 0.5f, square8 },
                          Case { -1.0f, 0.5f, square8 } })
    {
        const ModuleRun r = runModule (
            m, constant (500, 0.5f), 1000, paramsWith ({ { "rate", 1.0f }, { "depth", depth }, { "shape", c.shape } }));
        ASSERT_EQ (r.samples.size(), 500u);
        // The triangle starts at its top: u = 1 gives gain 1.3, so 0.65 out.
        EXPECT_NEAR (r.samples[0], 0.5f * (c.u0 * depth + 1.0f - 0.5f * depth), 1e-6f) << c.shape;
        EXPECT_NEAR (r.samples[125], 0.5f * (c.u8 * depth + 1.0f - 0.5f * depth), 1e-5f) << c.shape;
        EXPECT_EQ (r.progress, (std::vector<ProgressCall> { { 1.0f, "Tremolo: complete" } }));
    }
}

TEST (Tremolo, QuarterPeriodOfTheSineLiftsByHalfTheDepth)
{
    TremoloModule m;
    const ModuleRun r = runModule (
        m, constant (1200, 0.4f), 1000, paramsWith ({ { "rate", 0.25f }, { "depth", 0.8f }, { "shape", 0.0f } }));
    // A quarter of the 4000-sample period: u = 1, gain 0.8 + 1 - 0.4.
    EXPECT_NEAR (r.samples[1000], 0.4f * 1.4f, 1e-5f);
}

TEST (Tremolo, ZeroDepthPassesTheInputThrough)
{
    TremoloModule m;
    const auto in = sine (3000, 8000, 220.0, 0.9f);
    // Gain is exactly 1 whatever the curve, hence no tolerance.
    for (float shape : { 0.0f, 1.0f, 2.0f })
        EXPECT_EQ (runModule (m, in, 8000, paramsWith ({ { "rate", 0.3f }, { "depth", 0.0f }, { "shape", shape } })).samples, in);
}

TEST (Tremolo, EmptyInputDrawsNothing)
{
    TremoloModule m;
    ModuleParams p;
    Rng rng (8), untouched (8);
    const ModuleRun r = runModule (m, {}, 8000, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_TRUE (r.progress.empty());
    // Equal next values show that the unset parameters took no draws.
    EXPECT_EQ (rng(), untouched());
}
