// Spring steps: settling times of both presets, no overshoot, replacing an animation, the
// immediate path, and callbacks that start or replace animations during a step.

#include "look/spring_animator.h"

#include <gtest/gtest.h>

using vantelo::SpringAnimator;
using vantelo::SpringCurve;
namespace presets = vantelo::SpringPresets;

namespace
{
/** Steps until nothing runs; the number of steps taken. */
int stepsToSettle (SpringAnimator& springs)
{
    int steps = 0;
    while (! springs.empty() && steps < 1000)
    {
        springs.step();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (SpringAnimator, PresetsSettleFromOneSideInTheirTickCounts)
{
    const std::pair<SpringCurve, int> cases[] = { { presets::waveformBar, 30 }, { presets::standard, 21 } };
    for (const auto& [curve, ticks] : cases)
    {
        SpringAnimator springs;
        std::vector<float> values;
        int completed = 0;
        springs.animate (
            "k", 0.0f, 1.0f, curve, [&] (float v) { values.push_back (v); }, [&] { ++completed; });
        EXPECT_EQ (stepsToSettle (springs), ticks);
        ASSERT_EQ (values.size(), static_cast<size_t> (ticks));
        EXPECT_EQ (values.back(), 1.0f); // exactly the target on the settling tick
        EXPECT_EQ (completed, 1);
        for (size_t i = 0; i < values.size(); ++i)
        {
            EXPECT_LE (values[i], 1.0f) << i;
            if (i > 0)
            {
                EXPECT_GE (values[i], values[i - 1]) << i;
            }
        }
    }
}

TEST (SpringAnimator, OtherDampingRegimesSettle)
{
    for (float damping : { 1.0f, 1.5f })
    {
        SpringAnimator springs;
        float last = 0.0f;
        springs.animate ("k", 10.0f, -2.0f, SpringCurve { 0.3f, damping }, [&] (float v) { last = v; });
        EXPECT_LT (stepsToSettle (springs), 1000);
        EXPECT_EQ (last, -2.0f);
    }
}

TEST (SpringAnimator, ImmediatePathAndReplacement)
{
    SpringAnimator springs;
    std::vector<std::string> log;
    springs.animate (
        "a",
        0.5f,
        0.5005f,
        presets::standard,
        [&] (float v) { log.push_back ("a " + std::to_string (v)); },
        [&] { log.push_back ("a done"); });
    EXPECT_EQ (log, (std::vector<std::string> { "a " + std::to_string (0.5005f), "a done" }));
    EXPECT_TRUE (springs.empty());

    // Replacing a running key drops the old one without its completion.
    log.clear();
    springs.animate (
        "b", 0.0f, 1.0f, presets::standard, [&] (float) { log.push_back ("old"); }, [&] { log.push_back ("old done"); });
    springs.step();
    springs.animate (
        "b", 0.0f, 2.0f, presets::standard, [&] (float) {}, [&] { log.push_back ("new done"); });
    EXPECT_EQ (springs.size(), 1u);
    stepsToSettle (springs);
    EXPECT_EQ (log, (std::vector<std::string> { "old", "new done" }));

    // Two keys run side by side.
    int doneA = 0, doneB = 0;
    springs.animate (
        "a", 0.0f, 1.0f, presets::standard, [] (float) {}, [&] { ++doneA; });
    springs.animate (
        "b", 0.0f, 1.0f, presets::waveformBar, [] (float) {}, [&] { ++doneB; });
    EXPECT_EQ (springs.size(), 2u);
    EXPECT_EQ (stepsToSettle (springs), 30);
    EXPECT_EQ (doneA, 1);
    EXPECT_EQ (doneB, 1);
}

TEST (SpringAnimator, CallbacksMayStartAndReplaceAnimationsDuringAStep)
{
    SpringAnimator springs;
    std::vector<std::string> log;
    // "first" completes and starts a follow-up of its own key; "second" replaces "third"
    // from its first update; "third" must get no callback after that.
    springs.animate (
        "first",
        0.0f,
        0.0005f + 0.001f,
        presets::standard,
        [&] (float) { log.push_back ("first"); },
        [&] {
            log.push_back ("first done");
            springs.animate (
                "first", 0.0f, 1.0f, presets::standard, [&] (float) {}, [&] { log.push_back ("follow-up done"); });
        });
    bool replaced = false;
    springs.animate ("second", 0.0f, 1.0f, presets::standard, [&] (float) {
        if (! replaced)
        {
            replaced = true;
            springs.animate ("third", 5.0f, 5.0f, presets::standard, [&] (float) { log.push_back ("third now"); });
        }
    });
    springs.animate (
        "third", 0.0f, 1.0f, presets::standard, [&] (float) { log.push_back ("third"); }, [&] { log.push_back ("third done"); });

    const bool empty = springs.step();
    EXPECT_FALSE (empty);
    EXPECT_TRUE (springs.isRunning ("first")); // the follow-up, appended after the pass
    EXPECT_FALSE (springs.isRunning ("third"));
    stepsToSettle (springs);
    EXPECT_EQ (std::count (log.begin(), log.end(), "third"), 0);
    EXPECT_EQ (std::count (log.begin(), log.end(), "third done"), 0);
    EXPECT_EQ (std::count (log.begin(), log.end(), "third now"), 1);
    EXPECT_EQ (std::count (log.begin(), log.end(), "first done"), 1);
    EXPECT_EQ (std::count (log.begin(), log.end(), "follow-up done"), 1);
}
