#include "modules/pitch/pitch_drift.h"
#include "engine/modules/pitch/pitch_test_support.h"

using namespace vantelo;
using namespace pitchtest;

namespace
{
ModuleParams drift (float amount, float rate, float shape, float complexity)
{
    return paramsWith (
        { { "drift_amount", amount }, { "drift_rate", rate }, { "drift_shape", shape }, { "complexity", complexity } });
}
} // namespace

TEST (PitchDrift, ShapeAndComplexityRoundHalfAwayAndClamp)
{
    PitchDriftModule m;
    const auto in = sine (8000, 8000, 440.0);
    const auto run = [&] (float shape, float complexity) {
        auto p = drift (25, 2.0f, shape, complexity);
        return runModule (m, in, 8000, p).samples;
    };
    EXPECT_EQ (run (0, 2.4f), run (0, 2));
    EXPECT_EQ (run (0, 2.5f), run (0, 3));
    EXPECT_EQ (run (0, 7), run (0, 3)); // three or more layers: all four curves
    EXPECT_EQ (run (0, -4), run (0, 1)); // one or fewer: one curve
    EXPECT_NE (run (0, 2), run (0, 3));
    EXPECT_EQ (run (2.5f, 1), run (3, 1));
    EXPECT_EQ (run (-1, 1), run (0, 1));
    EXPECT_EQ (run (9, 1), run (3, 1));
    EXPECT_NE (run (1, 1), run (0, 1));
}

TEST (PitchDrift, WarpKeepsBothEndsAndBendsThePitch)
{
    // 25 cents at 2 Hz on a 440 Hz tone: the ends stay and the middle is re-read elsewhere.
    PitchDriftModule m;
    const auto in = sine (8000, 8000, 440.0);
    auto p = drift (25, 2.0f, 0, 1);
    const ModuleRun run = runModule (m, in, 8000, p);
    ASSERT_EQ (run.samples.size(), in.size());
    EXPECT_EQ (run.samples.front(), in.front());
    EXPECT_EQ (run.samples.back(), in.back());
    EXPECT_NE (run.samples, in);
    // The pitch swings around 440 Hz, which smears the steady tone but moves no energy far away.
    EXPECT_LT (toneLevel (run.samples, 8000, 440.0), 0.45);
    EXPECT_GT (toneLevel (run.samples, 8000, 440.0), 5.0 * toneLevel (run.samples, 8000, 500.0));
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 0.3f, 0.5f, 1.0f }));
    // Every output sample lies between two neighbouring input samples.
    EXPECT_LE (peakOf (run.samples), peakOf (in));
}

TEST (PitchDrift, OneSampleComesOutUnchanged)
{
    PitchDriftModule m;
    auto p = drift (20, 0.1f, 1, 3);
    EXPECT_EQ (runModule (m, { 0.42f }, 8000, p).samples, (std::vector<float> { 0.42f }));
}

TEST (PitchDrift, EmptyInputResolvesAndReportsEveryStage)
{
    PitchDriftModule m;
    ModuleParams p;
    const ModuleRun run = runModule (m, {}, 8000, p);
    EXPECT_TRUE (run.samples.empty());
    EXPECT_EQ (p.values.size(), 4u);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 0.3f, 0.5f, 1.0f }));
}
