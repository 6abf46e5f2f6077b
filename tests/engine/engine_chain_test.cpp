// The chain runner's parameter handling, seen through the resolved parameters: seeded
// draws per module place, structural Paulstretch parameters and the phase seed.

#include "engine_impl.h"
#include "engine_test_util.h"

using namespace vantelo;

namespace
{
// Flattens the engine's resolved parameters into a map keyed "module.name". If a module stands
// twice in a chain, the later entry replaces the earlier one under the same key.
std::map<std::string, float> resolved (VanteloEngineImpl& engine)
{
    std::map<std::string, float> out;
    for (int i = 0; i < engine.getResolvedParamCount(); ++i)
    {
        char module[64], name[64];
        float value = 0.0f;
        engine.getResolvedParam (i, module, 64, name, 64, &value);
        out[std::string (module) + "." + name] = value;
    }
    return out;
}

/** The documented recipe: FNV-1a of "seed:id:index", mixed, then two Gamma draws. */
float expectedDraw (uint64_t rngSeed, const std::string& id, int index, int chaos, float min, float max)
{
    // The place in the chain is part of the hashed text, so the same module with the same seed
    // draws differently at index 0 and index 1.
    uint32_t h = fnv1a (std::to_string (rngSeed) + ":" + id + ":" + std::to_string (index));
    h ^= h >> 16;
    h *= 73244475u;
    h ^= h >> 16;
    Rng rng (h);
    // The shape falls as chaos rises: 29 gives 5, 30 and 69 give 2, 70 gives 0.5. Large shapes
    // gather the result around the middle of the range, and 0.5 pushes it towards the ends.
    const float a = chaos <= 29 ? 5.0f : (chaos <= 69 ? 2.0f : 0.5f);
    // Both draws advance the same generator, so x must be drawn before y. Their ratio x / (x + y)
    // lies between 0 and 1; equal draws over a range of 0 to 10 give 5.
    const float x = gammaDraw (rng, a);
    const float y = gammaDraw (rng, a);
    return min + (max - min) * (x / (x + y));
}

class ChainRunner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here, or a failed assertion below, keeps the test body from running, so the tests
        // can rely on a loaded input.
        if (! havePaulstretch())
            GTEST_SKIP() << "no paulstretch module in this build";
        // The folder carries the running test's name, so the tests do not overwrite each other's
        // input.
        const auto dir = fixtures::freshFolder (::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string path = dir + "/in.wav";
        fixtures::writeWav16 (path, 8000, 1, toneSamples (8000, 1, 8000));
        ASSERT_EQ (engine.loadAudio (path.c_str()), 0);
    }

    VanteloEngineImpl engine;
};
} // namespace

TEST_F (ChainRunner, DrawShapeFollowsChaosAndTheSeedTextHoldsThePlace)
{
    // "reverb" is absent from this build or not: either way it keeps index 0, so the
    // stretch draws from the seed text "1234:paulstretch:1".
    const ParamRangeMap ranges { { "paulstretch", { { "probe", { 0.0f, 10.0f } } } } };
    // These values sit on both sides of the two steps in the shape, so a boundary moved by one
    // shows up.
    for (int chaos : { 29, 30, 69, 70 })
    {
        ASSERT_EQ (engine.applyChain ({ "reverb", "paulstretch" }, chaos, 0, ranges, 2.0f / 60.0f, 1234, nullptr, nullptr, 0), 0);
        const float got = resolved (engine).at ("paulstretch.probe");
        EXPECT_FLOAT_EQ (got, expectedDraw (1234, "paulstretch", 1, chaos, 0.0f, 10.0f)) << "chaos " << chaos;
        // Guards against an index counted over the modules present only: the draw for index 0 must
        // not appear.
        EXPECT_NE (got, expectedDraw (1234, "paulstretch", 0, chaos, 0.0f, 10.0f));
    }
}

TEST_F (ChainRunner, StructuralParametersTakeTheirMinimumAndAGivenPhaseSeedIsKept)
{
    // Only the first two ranges have width, so they alone can tell the minimum from a draw; the
    // other two pin their value.
    ParamRangeMap ranges { { "paulstretch",
                             { { "window_size_sec", { 0.2f, 0.5f } },
                               { "segment_duration", { 3.0f, 8.0f } },
                               { "stretch_factor", { 2.0f, 2.0f } },
                               { "phase_seed", { 7.0f, 7.0f } } } } };
    testing::internal::CaptureStderr();
    ASSERT_EQ (engine.applyChain ({ "paulstretch" }, 50, 0, ranges, 0.0f, 99, nullptr, nullptr, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("param paulstretch.window_size_sec = 0.2000 (structural, no RNG)"), std::string::npos);
    // A phase seed given in the ranges must not be replaced by a drawn one, so the message for
    // that stays out of the log.
    EXPECT_EQ (err.find ("auto-sampled"), std::string::npos);
    const auto got = resolved (engine);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.window_size_sec"), 0.2f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.segment_duration"), 3.0f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.stretch_factor"), 2.0f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.phase_seed"), 7.0f);
    // No target: the chain output keeps its own length.
    EXPECT_EQ (engine.getOutputNumSamples(), engine.output().numSamples);
    // The input has 8000 samples, so a stretch by 2 must leave more than that.
    EXPECT_GT (engine.getOutputNumSamples(), 8000);
}
