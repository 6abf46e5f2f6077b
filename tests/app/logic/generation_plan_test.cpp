// The decisions a run takes before it starts, and the progress record the engine reports into.

#include "logic/generation_plan.h"

#include <gtest/gtest.h>


using namespace vantelo;

// Each text goes through parseSeedText once. Digits are read from the front and reading stops at
// the first other character, so "123abc" gives 123, while text with no leading digit gives 0, the
// same result as a real "0".
TEST (GenerationPlan, SeedTextTakesTheLeadingDigitsOrGivesZero)
{
    // 18446744073709551615 is the largest uint64_t and must come through whole. One more gives 0
    // rather than wrapping round or stopping at the maximum.
    const struct { const char* text; uint64_t seed; } cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "123", 123 },
        { "123abc", 123 },
        { "18446744073709551615", 18446744073709551615ull },
        { "18446744073709551616", 0 }, // out of range
        { "99999999999999999999999", 0 },
        { "0", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseSeedText (c.text), c.seed) << c.text;
}

// The four rows cover the four combinations of the two flags, since a plan can be sequential
// without being refused and refused without being sequential.
TEST (GenerationPlan, MemoryCheckChoosesSequentialStereoAndRefusesAboveAvailable)
{
    // 4096 MB available: sequential above 2662 MB, refused above 4096 MB.
    const struct { int rate; int channels; float minutes; bool sequential; bool refused; } cases[] = {
        { 48000, 2, 5.0f, false, false },
        { 192000, 2, 30.0f, true, true },
        { 192000, 1, 30.0f, false, true },   // mono is never sequential
        { 96000, 2, 30.0f, true, false },
    };
    for (const auto& c : cases)
    {
        const auto plan = planMemory (c.rate, c.channels, c.minutes);
        EXPECT_EQ (plan.availableMb, 4096);
        EXPECT_EQ (plan.sequentialStereo, c.sequential) << c.rate << " " << c.minutes << " peak " << plan.peakMb;
        EXPECT_EQ (! plan.refusal.empty(), c.refused) << plan.peakMb;
        // The expected text takes its figure from plan.peakMb, so the wording and the number shown
        // are held together without fixing the estimate itself.
        if (c.refused)
        {
            EXPECT_EQ (plan.refusal, "Not enough memory (" + std::to_string (plan.peakMb)
                                         + " MB needed, 4096 MB available). Try a shorter duration.");
        }
    }
}

TEST (GenerationPlan, CustomRunSkipsBypassedItemsButTheirSourceStillCounts)
{
    ChainItem source;
    source.module = "paulstretch";
    source.bypassed = true;
    source.params = { { "stretch", 8.0f } };
    ChainItem reverb;
    reverb.module = "reverb";
    reverb.params = { { "mix", 0.4f }, { "mix@1", 0.5f } };
    const std::vector<ChainItem> chain { source, reverb };

    // chainHasSource goes by which modules are in the chain and ignores the bypassed flag, unlike
    // customRunModules, which leaves the bypassed item out.
    EXPECT_TRUE (chainHasSource (chain));
    EXPECT_FALSE (chainHasSource ({ reverb }));
    const auto run = customRunModules (chain);
    ASSERT_EQ (run.modules, std::vector<std::string> { "reverb" });
    ASSERT_EQ (run.overrides.size(), 2u);
    // The expected value is picked by parameter name, so the overrides may come in either order.
    // "mix@1" stays a parameter of its own and is not folded into "mix".
    for (const auto& o : run.overrides)
    {
        EXPECT_EQ (o.module, "reverb");
        EXPECT_FLOAT_EQ (o.value, o.param == "mix" ? 0.4f : 0.5f);
    }
}

TEST (GenerationPlan, ProgressOnlyMovesForwardAndStopsAtTheEnd)
{
    ProgressState state;
    progressCallback (0.2f, "Stretching", &state);
    progressCallback (0.5f, "Reverb", &state);
    progressCallback (0.4f, "Mastering", &state); // backwards: the text still replaces
    EXPECT_EQ (state.read(), std::make_pair (0.5f, std::string ("Mastering")));
    progressCallback (0.3f, nullptr, &state); // backwards without text: nothing
    EXPECT_EQ (state.read(), std::make_pair (0.5f, std::string ("Mastering")));
    progressCallback (0.5f, "Equal", &state); // an equal fraction is accepted
    EXPECT_EQ (state.read().second, "Equal");
    progressCallback (0.7f, nullptr, &state); // forward without text clears it
    EXPECT_EQ (state.read(), std::make_pair (0.7f, std::string()));

    // 0.9 is ahead of 0.7 and would normally be accepted, so its being ignored shows that finish()
    // closes the record to later reports.
    state.finish();
    progressCallback (0.9f, "Late", &state);
    EXPECT_EQ (state.read(), std::make_pair (0.7f, std::string()));

    // With progress at 1.0 a report of 0.1 would count as backwards. It is accepted only if
    // reset() both returns the fraction to the start and undoes finish().
    state.progress = 1.0f;
    state.reset();
    progressCallback (0.1f, "Again", &state);
    EXPECT_EQ (state.read(), std::make_pair (0.1f, std::string ("Again")));
}
