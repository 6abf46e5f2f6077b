/*
 * Runs short signals through a phaser with stored parameters and checks the result against values
 * worked out by hand or against a second run. Most tests build their settings with one helper,
 * render through one module object and look at the returned samples. Tests that compare two
 * renders for equality reuse the same object, so they also need each run to start from cleared
 * filter and sweep state. The last test instead passes its own random generator and follows how
 * far it advances.
 */
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/phaser.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
ModuleParams phaserParams (float stages, float feedback, float wet, float centre = 800.0f)
{
    // All six parameters are stored, so none is left to be drawn and runs with equal arguments can
    // be compared bit for bit.
    return paramsWith ({ { "rate", 0.2f },
                         { "depth", 0.7f },
                         { "stages", stages },
                         { "feedback", feedback },
                         { "wet", wet },
                         { "center_freq", centre } });
}
} // namespace

TEST (Phaser, StageCountIsTruncated)
{
    PhaserModule m;
    const auto in = sine (4000, 8000, 500.0);
    // 7.9 has to match 7.0, which rounding would turn into 8. The run at 8.0 must differ,
    // otherwise a module that ignored the stage count would pass too.
    const auto seven = runModule (m, in, 8000, phaserParams (7.0f, 0.3f, 0.5f)).samples;
    EXPECT_EQ (runModule (m, in, 8000, phaserParams (7.9f, 0.3f, 0.5f)).samples, seven);
    EXPECT_NE (runModule (m, in, 8000, phaserParams (8.0f, 0.3f, 0.5f)).samples, seven);
}

TEST (Phaser, FirstSampleIsTheAllPassResponseToItAlone)
{
    // At i = 0 the sweep sits at its middle (lfo 0.5), so the first sample shows the sweep
    // range: a third of the centre raised to 100 Hz, up to three times the centre or a
    // quarter of the sample rate.
    PhaserModule m;
    // With wet at 1 the dry signal adds nothing, and with feedback at 0 nothing returns into the
    // chain, so the first sample is the bare product of the two stages.
    const float depth = 0.7f, wet = 1.0f;
    struct Case
    {
        int sr;
        float centre;
        float low;
        float high;
    };
    // The first case is capped by the sample rate (3 x 800 = 2400, but 8000 / 4 = 2000), the
    // second is not (44100 / 4 = 11025). The third hits the floor, since 200 / 3 is about 67, and
    // the fourth is capped from 7500 down to 2000.
    for (const auto c : { Case { 8000, 800.0f, 800.0f / 3.0f, 2000.0f },
                          Case { 44100, 800.0f, 800.0f / 3.0f, 2400.0f },
                          Case { 44100, 200.0f, 100.0f, 600.0f },
                          Case { 8000, 2500.0f, 2500.0f / 3.0f, 2000.0f } })
    {
        const ModuleRun r = runModule (m,
                                       { 0.5f, 0.0f },
                                       c.sr,
                                       paramsWith ({ { "rate", 0.2f },
                                                     { "depth", depth },
                                                     { "stages", 2.0f },
                                                     { "feedback", 0.0f },
                                                     { "wet", wet },
                                                     { "center_freq", c.centre } }));
        // Half the range scaled by depth is added to the low end. For the first case that is 866.7
        // x 0.7 + 266.7 = 873.3 Hz, which gives t of about 0.357, a coefficient of about 0.474 and
        // a first sample of about 0.112.
        const float f = (c.high - c.low) * 0.5f * depth + c.low;
        const float t = std::tan (3.1415927f * f / static_cast<float> (c.sr));
        const float coefficient = (1.0f - t) / (1.0f + t);
        // Two stages from zero state: each gives -c times its input.
        EXPECT_NEAR (r.samples[0], coefficient * coefficient * 0.5f, 1e-6f) << c.sr << " Hz, centre " << c.centre;
    }
}

TEST (Phaser, DcSettlesThroughTheUnitGainChain)
{
    PhaserModule m;
    const auto in = constant (16000, 0.5f);
    // An all-pass stage has gain 1 at DC, so without feedback the dry 0.4 and wet 0.6 shares both
    // settle at the input and add up to 0.5 again.
    EXPECT_NEAR (runModule (m, in, 8000, phaserParams (4.0f, 0.0f, 0.6f)).samples.back(), 0.5f, 1e-4f);
    // Feedback 0.5 makes the loop settle at 1 / (1 - 0.5) = 2 times the input. Half dry plus half
    // of that gives 0.5 x 1.5 = 0.75, which is low enough not to trigger the peak guard.
    EXPECT_NEAR (runModule (m, in, 8000, phaserParams (4.0f, 0.5f, 0.5f)).samples.back(),
                 0.5f * (0.5f + 0.5f / 0.5f),
                 1e-3f); // the sweep keeps it moving slightly
}

TEST (Phaser, PeakGuardActsOnlyAboveFullScale)
{
    // Without stages and feedback the output is the input itself.
    PhaserModule m;
    struct Case
    {
        float peakIn;
        float peakOut;
    };
    // A peak of 0.97 passes unchanged although it exceeds 0.95, so the level that triggers the
    // guard is not the level it scales to.
    for (const auto c : { Case { 0.97f, 0.97f }, Case { 1.2f, 0.95f } })
        for (float stages : { 0.5f, -0.5f, -1.0f, -7.0f })
        {
            const ModuleRun r = runModule (m, sine (4000, 8000, 250.0, c.peakIn), 8000, phaserParams (stages, 0.0f, 0.5f));
            EXPECT_NEAR (peakOf (r.samples), c.peakOut, 1e-6f) << c.peakIn << " " << stages;
        }
}

TEST (Phaser, UnstableStoredFeedbackStaysFinite)
{
    PhaserModule m;
    const ModuleRun r = runModule (m, constant (8000, 1.0f), 8000, phaserParams (4.0f, 5.0f, 0.5f));
    for (float v : r.samples)
        ASSERT_TRUE (std::isfinite (v));
    // Checking the peak as well rules out a module that stays finite merely by going silent.
    EXPECT_NEAR (peakOf (r.samples), 0.95f, 1e-6f);
}

TEST (Phaser, ProgressAndDrawsForEmptyAndLongInputs)
{
    PhaserModule m;
    ModuleParams p;
    Rng rng (12), expected (12);
    const ModuleRun empty = runModule (m, {}, 8000, p, rng);
    EXPECT_FALSE (empty.hasData);
    EXPECT_EQ (empty.progress, (std::vector<ProgressCall> { { 0.0f, "phaser" }, { 1.0f, "phaser" } }));
    ModuleParams q;
    // Replays six draws on a generator with the same seed. If the next numbers of both generators
    // agree, the empty run consumed exactly as many values as these six calls.
    for (const char* name : { "rate", "depth", "stages", "feedback", "wet", "center_freq" })
        getParamValue (name, q, 0.0f, 1.0f, expected);
    EXPECT_EQ (rng(), expected());
    // The drawn values are written back into the caller's parameters, even when there is nothing
    // to process.
    EXPECT_EQ (p.values.size(), 6u);

    const ModuleRun r = runModule (m, sine (25000, 8000, 300.0), 8000, phaserParams (3.0f, 0.2f, 0.4f));
    EXPECT_EQ (r.progress.size(), 2u + 3u); // loop at 0, 10 000 and 20 000
    // Index 0 is the opening report and index 1 the loop at sample 0, so index 2 belongs to sample
    // 10 000 of 25 000, which is 0.4.
    EXPECT_FLOAT_EQ (r.progress[2].fraction, 0.4f);
}
