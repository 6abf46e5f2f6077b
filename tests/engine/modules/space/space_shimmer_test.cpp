/*
 * Checks the shimmer reverb mostly by rendering the same signal twice with one setting changed and
 * asking for exactly equal or differing samples. shimmerParams supplies the full set of seven
 * values, and shimmerOf hands them to a fresh module with a fixed seed, so a difference between
 * two renders comes from the setting or the input. The tests that concern draws and progress call
 * runModule themselves, because they need the generator and the parameters after the run.
 */
#include "modules/space/shimmer_reverb.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
ModuleParams shimmerParams (float preDelayMs = 30.0f, float modDepth = 0.1f, float wet = 0.7f)
{
    return paramsWith ({ { "decay", 0.8f },
                         { "shimmer_amount", 0.5f },
                         { "damping", 0.5f },
                         { "wet", wet },
                         { "pre_delay_ms", preDelayMs },
                         { "modulation_rate", 0.3f },
                         { "modulation_depth", modDepth } });
}

std::vector<float> shimmerOf (const std::vector<float>& input, ModuleParams params, int rate = 8000)
{
    return outputOf<ShimmerReverbModule> (input, std::move (params), rate, 3);
}
} // namespace

TEST (ShimmerReverbModule, EmptyInputDrawsLikeAnyOtherAndReportsEveryStep)
{
    ShimmerReverbModule m;
    ModuleParams emptyParams, fullParams;
    // Both generators start from the same seed, so equal stored values and an equal next output
    // after the two runs show that an empty input takes as many draws as a full one.
    Rng a (77), b (77);
    const ModuleRun empty = runModule (m, {}, 44100, emptyParams, a);
    EXPECT_FALSE (empty.hasData);
    EXPECT_EQ (empty.mappedBytes, 0u);
    EXPECT_EQ (empty.fractions(), (std::vector<float> { 0.0f, 0.1f, 0.3f, 0.45f, 0.5f, 0.7f, 0.85f, 1.0f }));
    for (const auto& text : empty.texts())
        EXPECT_EQ (text, "shimmer_reverb");

    runModule (m, testTone (64, 8000), 8000, fullParams, b);
    EXPECT_EQ (emptyParams.values, fullParams.values);
    EXPECT_EQ (emptyParams.values.size(), 7u);
    EXPECT_EQ (a(), b());
}

TEST (ShimmerReverbModule, KeepsTheLengthAndIgnoresChaosWhenEverythingIsSet)
{
    const auto input = testTone (3000, 8000);
    ModuleParams drawn;
    ShimmerReverbModule m;
    Rng rng (10);
    const auto first = runModule (m, input, 8000, drawn, rng).samples;
    ASSERT_EQ (first.size(), input.size());

    // The first run has written its drawn values into drawn, so this copy has nothing left to
    // draw. The other seed and zero chaos must then leave the samples unchanged.
    ModuleParams given = drawn;
    given.chaos = 0;
    Rng other (11);
    EXPECT_EQ (runModule (m, input, 8000, given, other).samples, first);
    EXPECT_EQ (shimmerOf (input, shimmerParams()), shimmerOf (input, shimmerParams()));
}

TEST (ShimmerReverbModule, SilenceGivesSilence)
{
    EXPECT_EQ (peakOf (shimmerOf (std::vector<float> (3000, 0.0f), shimmerParams())), 0.0f);
}

TEST (ShimmerReverbModule, PreDelayBeyondTheInputLeavesOnlyTheDryPart)
{
    const auto input = testTone (400, 8000); // 50 ms
    // 80 ms is 640 samples at 8000 Hz, past the 400 of input, so the wet share of 0.7 adds
    // nothing.
    const auto out = shimmerOf (input, shimmerParams (80.0f, 0.1f, 0.7f));
    ASSERT_EQ (out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (out[i], input[i] * (1.0f - 0.7f)) << i;
}

TEST (ShimmerReverbModule, NegativePreDelayActsAsNone)
{
    const auto input = testTone (2000, 8000);
    const auto none = shimmerOf (input, shimmerParams (0.0f));
    EXPECT_EQ (shimmerOf (input, shimmerParams (-50.0f)), none);
    // This many milliseconds lies far outside the range of int once turned into samples, so it
    // must be limited before any conversion.
    EXPECT_EQ (shimmerOf (input, shimmerParams (-1e30f)), none);
    EXPECT_NE (shimmerOf (input, shimmerParams (20.0f)), none);
}

TEST (ShimmerReverbModule, SwellStartsAboveATenthOfAPercent)
{
    const auto input = testTone (3000, 8000);
    const auto flat = shimmerOf (input, shimmerParams (20.0f, 0.0f));
    // The threshold itself still counts as no swell; only a depth above 0.001 changes the samples.
    EXPECT_EQ (shimmerOf (input, shimmerParams (20.0f, 0.001f)), flat);
    EXPECT_NE (shimmerOf (input, shimmerParams (20.0f, 0.0011f)), flat);
}

TEST (ShimmerReverbModule, ShortInputsPassTheBandLimitingSteps)
{
    // Below 4 samples the band-limited copies are plain copies; from 4 to 7 the factor-4
    // copy is silent. Every length still comes back finite and whole.
    for (int n : { 1, 2, 3, 4, 5, 7, 8, 9 })
    {
        std::vector<float> input ((size_t) n, 0.7f);
        // Zero pre-delay matters here: the default 30 ms is 240 samples and would keep the wet
        // path out of such short inputs.
        const auto out = shimmerOf (input, shimmerParams (0.0f));
        ASSERT_EQ (out.size(), (size_t) n);
        EXPECT_TRUE (allFinite (out)) << n;
    }
}

TEST (ShimmerReverbModule, DecayBeyondItsRangeKeepsThePlateSizesAtTheirBounds)
{
    // decay 0.92 already puts the plates at their largest sizes (0.95, 0.95, 0.8075); about
    // 0.61 and below, at their smallest (0.4, 0.43, 0.4).
    const auto input = testTone (2000, 8000);
    const auto withDecay = [&] (float decay) {
        ModuleParams p = shimmerParams();
        p.values["decay"] = decay;
        return shimmerOf (input, p);
    };
    EXPECT_EQ (withDecay (5.0f), withDecay (0.92f));
    EXPECT_EQ (withDecay (0.3f), withDecay (0.6f));
    // 0.7 lies between the two bounds, which shows that decay does change the sound there and the
    // equalities above are not trivial.
    EXPECT_NE (withDecay (0.7f), withDecay (0.92f));
}
