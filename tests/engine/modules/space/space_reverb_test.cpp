/*
 * Feeds short synthetic signals to ReverbModule and checks its samples, its use of the generator,
 * its stored parameters and its progress reports. Most tests go through reverbOf, which joins a
 * complete parameter set from reverbParams with an input and returns the output samples. Tests
 * that look at drawn values or progress call runModule with their own module, parameters and
 * generator. Many checks compare two whole runs sample by sample, so both runs must differ in
 * nothing but the property under test.
 */
#include "modules/space/reverb.h"
#include "modules/space/space_common.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
// Stores all seven parameters, so nothing is left to draw and two runs can be compared exactly.
// The defaults give a half wet mix with the LFO off.
ModuleParams reverbParams (float wetLfoEnabled = 0.0f, float depth = 0.3f, float shape = 0.0f, float wet = 0.5f)
{
    return paramsWith ({ { "room_size", 0.7f },
                         { "damping", 0.4f },
                         { "wet", wet },
                         { "wet_lfo_enabled", wetLfoEnabled },
                         { "wet_lfo_rate", 0.3f },
                         { "wet_lfo_depth", depth },
                         { "wet_lfo_shape", shape } });
}

std::vector<float> reverbOf (const std::vector<float>& input, ModuleParams params, int rate = 8000)
{
    return outputOf<ReverbModule> (input, std::move (params), rate, 5);
}
} // namespace

TEST (ReverbModule, EmptyInputDrawsNothing)
{
    ReverbModule m;
    ModuleParams p;
    // Two generators with one seed: only rng reaches the module, so an equal next number at the
    // end shows that the run consumed nothing.
    Rng rng (9), untouched (9);
    const ModuleRun r = runModule (m, {}, 44100, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_EQ (r.mappedBytes, 0u);
    EXPECT_EQ (r.sampleRate, 44100);
    EXPECT_TRUE (p.values.empty());
    EXPECT_EQ (rng(), untouched());
}

TEST (ReverbModule, ResolvesAllSevenParametersAndIgnoresChaosWhenSet)
{
    ReverbModule m;
    const auto input = testTone (3000, 8000);
    // Starts empty and is filled by the run, which is what makes the replay below possible.
    ModuleParams drawn;
    Rng rng (42);
    const ModuleRun first = runModule (m, input, 8000, drawn, rng);
    EXPECT_EQ (drawn.values.size(), 7u);
    EXPECT_EQ (first.samples.size(), input.size());

    // The drawn values, given back with another chaos and another generator, give the same sound.
    ModuleParams given = drawn;
    // Chaos and seed both change, so a parameter that was still drawn would show up as different
    // samples.
    given.chaos = 95;
    Rng other (7);
    EXPECT_EQ (runModule (m, input, 8000, given, other).samples, first.samples);
}

TEST (ReverbModule, TailIsCutAtTheInputsEnd)
{
    // An impulse in the last sample is still inside both pre-delays: only its dry part remains.
    const auto out = reverbOf (impulseAt (500, 499), reverbParams());
    ASSERT_EQ (out.size(), 500u);
    for (size_t i = 0; i < 499; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    // A wet value of 0.5 leaves a dry share of 0.5, hence half of the impulse.
    EXPECT_FLOAT_EQ (out[499], 0.5f);
}

TEST (ReverbModule, SilenceGivesSilence)
{
    // The LFO is switched on as well: it may move the mix but must not add a signal of its own.
    const auto out = reverbOf (std::vector<float> (4000, 0.0f), reverbParams (1.0f));
    EXPECT_EQ (peakOf (out), 0.0f);
}

TEST (ReverbModule, WetLfoSwitchDepthAndShapeThresholds)
{
    const auto input = testTone (4000, 8000, 0.3f);
    const auto off = reverbOf (input, reverbParams (0.0f));
    struct Case
    {
        float enabled, depth;
        bool sameAsOff;
    };
    // The switch turns on at 0.5, with 0.49 and -0.49 both off. A depth of 0.009 counts as no
    // modulation even when the switch is on, while 0.01 already changes the samples.
    for (const Case c : { Case { 0.49f, 0.3f, true },
                          Case { 0.5f, 0.3f, false },
                          Case { -0.49f, 0.3f, true },
                          Case { 1.0f, 0.009f, true },
                          Case { 1.0f, 0.01f, false } })
        EXPECT_EQ (reverbOf (input, reverbParams (c.enabled, c.depth)) == off, c.sameAsOff) << c.enabled << " " << c.depth;

    // Shapes are rounded half away from zero and clamped to the four curves.
    const auto shapeOf = [&] (float shape) { return reverbOf (input, reverbParams (1.0f, 0.3f, shape)); };
    EXPECT_EQ (shapeOf (2.6f), shapeOf (3.0f));
    EXPECT_EQ (shapeOf (-1.0f), shapeOf (0.0f));
    EXPECT_EQ (shapeOf (1.5f), shapeOf (2.0f));
    // Guards the equalities above, which would also hold if the shape were ignored.
    EXPECT_NE (shapeOf (1.0f), shapeOf (0.0f));
    // 2.5 separates the rounding rules: half away from zero gives 3, the last curve, where half to
    // even would give 2. The 1.5 case above gives 2 under both.
    EXPECT_EQ (lfoShapeFromParam (2.5f), LFOShape::ExpDecay);
    EXPECT_EQ (lfoShapeFromParam (1e9f), LFOShape::ExpDecay);
}

TEST (ReverbModule, WetShareSaturatesAtOneWhereTheLfoPeaks)
{
    // wet 0.9 with depth 0.6 reaches a wet share of 1 where the sine LFO is above about
    // 0.593 (from 0.1 s to 1.57 s at 0.3 Hz): there the output is the wet signal alone.
    const int rate = 8000;
    const auto input = testTone (rate, rate, 0.2f);
    const auto swinging = reverbOf (input, reverbParams (1.0f, 0.6f, 0.0f, 0.9f), rate);
    const auto wetOnly = reverbOf (input, reverbParams (0.0f, 0.6f, 0.0f, 1.0f), rate);
    // Both runs must stay below the level at which the output is rescaled; a gain applied to one
    // of them would break the sample by sample equality below.
    ASSERT_LT (peakOf (swinging), 0.95f);
    ASSERT_LT (peakOf (wetOnly), 0.95f);
    // Starts at 0.2 s, sample 1600, safely after the crossing at 0.1 s, and ends at 1 s, before
    // the LFO falls back at 1.57 s.
    for (int i = rate / 5; i < rate; ++i)
        ASSERT_EQ (swinging[(size_t) i], wetOnly[(size_t) i]) << i;
    // Sample 10 lies at 1.25 ms, before the share reaches 1, so some dry signal is still mixed in.
    EXPECT_NE (swinging[10], wetOnly[10]);
}

TEST (ReverbModule, OutputPeakAboveThresholdIsScaledDown)
{
    // A dry-only mix makes the output the input: 0.95 stays, 0.96 becomes 0.9.
    for (const auto& [peak, expected] : { std::pair { 0.95f, 0.95f }, std::pair { 0.96f, 0.9f } })
    {
        const auto out = reverbOf (impulseAt (300, 299, peak), reverbParams (0.0f, 0.3f, 0.0f, 0.0f));
        // For 0.96 the gain is 0.9 / 0.96 = 0.9375, which brings the peak to 0.9 and not merely
        // back to 0.95.
        EXPECT_FLOAT_EQ (out[299], expected) << peak;
    }
}

TEST (ReverbModule, ProgressBlocksFollowTheSampleRate)
{
    struct Case
    {
        int rate, block;
    };
    // The block is a quarter of a second but at least 4096 samples: 44100 / 4 = 11025, while 16000
    // / 4 = 4000 and 8000 / 4 = 2000 are both raised to 4096.
    for (const Case c : { Case { 44100, 11025 }, Case { 48000, 12000 }, Case { 16000, 4096 }, Case { 8000, 4096 } })
    {
        ReverbModule m;
        ModuleParams p = reverbParams();
        Rng rng (1);
        // One sample more than a block forces a second block of a single sample, so the processing
        // loop reports twice.
        const int n = c.block + 1;
        const auto reports = runModule (m, std::vector<float> ((size_t) n, 0.0f), c.rate, p, rng).progress;

        // Start, two blocks, mixing and complete. This has to be an ASSERT because the reports are
        // indexed below.
        ASSERT_EQ (reports.size(), 5u) << c.rate;
        EXPECT_EQ (reports[0], (ProgressCall { 0.05f, "Reverb: processing" }));
        // Processing covers the span from 0.05 to 0.65 in proportion to the samples done: at 44100
        // Hz the first block ends at 0.05 + 0.6 * 11025 / 11026.
        EXPECT_FLOAT_EQ (reports[1].fraction, 0.05f + 0.6f * static_cast<float> (c.block) / static_cast<float> (n));
        EXPECT_FLOAT_EQ (reports[2].fraction, 0.65f);
        EXPECT_EQ (reports[3], (ProgressCall { 0.7f, "Reverb: mixing" }));
        EXPECT_EQ (reports[4], (ProgressCall { 1.0f, "Reverb: complete" }));
    }
}

TEST (ReverbModule, RoomSizeAndDampingBeyondTheirRangeStillDecay)
{
    // A stored room size above 1 or a damping of 1 would make the plates' tanks diverge.
    const auto input = testTone (8000, 8000, 0.5f);
    for (const auto& [room, damping] :
         { std::pair { 1.2f, 0.5f }, std::pair { 40.0f, 0.5f }, std::pair { 0.9f, 1.0f }, std::pair { 0.9f, 3.0f } })
    {
        ModuleParams p = reverbParams();
        p.values["room_size"] = room;
        p.values["damping"] = damping;
        const auto out = reverbOf (input, p);
        EXPECT_TRUE (allFinite (out)) << room << " " << damping;
        // The lower bound rejects an output that is finite merely because the reverb went nearly
        // silent.
        EXPECT_GT (peakOf (out), 0.1f) << room << " " << damping;
        EXPECT_LE (peakOf (out), 0.95f) << room << " " << damping;
    }
}
