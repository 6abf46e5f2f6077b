// The decisions a run takes before it starts, and the progress record the engine reports into.

#include "core/param_table.h"
#include "generation/generation_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace vantelo;

TEST (GenerationPlan, SeedTextTakesTheLeadingDigitsOrGivesZero)
{
    const struct
    {
        const char* text;
        uint64_t seed;
    } cases[] = {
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

TEST (GenerationPlan, MemoryCheckChoosesSequentialStereoAndRefusesAboveAvailable)
{
    // 4096 MB available: sequential above 2662 MB, refused above 4096 MB.
    const struct
    {
        int rate;
        int channels;
        float minutes;
        bool sequential;
        bool refused;
    } cases[] = {
        { 48000, 2, 5.0f, false, false },
        { 192000, 2, 30.0f, true, true },
        { 192000, 1, 30.0f, false, true }, // mono is never sequential
        { 96000, 2, 30.0f, true, false },
    };
    for (const auto& c : cases)
    {
        const auto plan = planMemory (c.rate, c.channels, c.minutes);
        EXPECT_EQ (plan.availableMb, 4096);
        EXPECT_EQ (plan.sequentialStereo, c.sequential) << c.rate << " " << c.minutes << " peak " << plan.peakMb;
        EXPECT_EQ (! plan.refusal.empty(), c.refused) << plan.peakMb;
        if (c.refused)
        {
            EXPECT_EQ (plan.refusal,
                       "Not enough memory (" + std::to_string (plan.peakMb)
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

    EXPECT_TRUE (chainHasSource (chain));
    EXPECT_FALSE (chainHasSource ({ reverb }));
    const auto run = customRunModules (chain);
    ASSERT_EQ (run.modules, std::vector<std::string> { "reverb" });
    ASSERT_EQ (run.overrides.size(), 2u);
    for (const auto& o : run.overrides)
    {
        EXPECT_EQ (o.module, "reverb");
        EXPECT_FLOAT_EQ (o.value, o.param == "mix" ? 0.4f : 0.5f);
    }
}

namespace
{
/** A new item of the module, with right-channel values for every parameter when asked. */
ChainItem freshItem (const std::string& module, bool rightValues)
{
    ChainItem item = Models::makeManualChainItem (module, 1);
    if (rightValues)
        for (const auto& def : Models::findModule (module)->params)
            item.params[def.id + "@1"] = item.params[def.id] + 0.01f;
    return item;
}

std::string overrideNames (const CustomRunModules& run)
{
    std::string line;
    for (const auto& o : run.overrides)
        line += (line.empty() ? "" : " ") + o.param;
    return line;
}

/** The names one channel draws, the engine's way: the values arrive in the given order
    into the module's table, and the channel's table is drawn in order. */
std::string drawnNames (const CustomRunModules& run, int ch)
{
    vantelo::ParamTable table;
    for (const auto& o : run.overrides)
        table[o.param] = { o.value, o.value };
    std::string line;
    for (const auto& [name, range] : vantelo::channelTable (table, ch))
        line += (line.empty() ? "" : " ") + name;
    return line;
}
} // namespace

// Every catalog module's Custom draw order, new and with right-channel values, against a
// record made when the overrides still came in the item's hash-map order (on the library
// that order was heard with, the two agree).
TEST (GenerationPlan, CustomChainsDrawInTheRecordedOrder)
{
    std::map<std::string, std::string> orders;
    for (const auto& module : Models::allModules())
        for (const bool right : { false, true })
        {
            if (right && ! Models::isSpatialModule (module.id))
                continue;
            const auto run = customRunModules ({ freshItem (module.id, right) });
            const std::string key = module.id + (right ? " stereo" : "");
            orders[key + " sent"] = overrideNames (run);
            orders[key + " ch0"] = drawnNames (run, 0);
            if (right)
                orders[key + " ch1"] = drawnNames (run, 1);
        }

    const std::string record = VANTELO_TEST_DIR "/app/generation/custom_draw_orders.txt";
    if (const char* out = std::getenv ("VANTELO_RECORD_DRAW_ORDERS"))
    {
        // Recording: a new item's values must come in the order its own map iterates, the
        // order Custom chains were heard with before (on the library of that time).
        for (const auto& module : Models::allModules())
            for (const bool right : { false, Models::isSpatialModule (module.id) })
            {
                const ChainItem item = freshItem (module.id, right);
                std::string mapOrder;
                for (const auto& [name, value] : item.params)
                    mapOrder += (mapOrder.empty() ? "" : " ") + name;
                EXPECT_EQ (overrideNames (customRunModules ({ item })), mapOrder) << module.id;
            }
        std::ofstream file (out);
        for (const auto& [key, names] : orders)
            file << key << ": " << names << "\n";
        GTEST_SKIP() << "recorded to " << out;
    }
    std::ifstream file (record);
    ASSERT_TRUE (file) << record;
    std::map<std::string, std::string> recorded;
    for (std::string line; std::getline (file, line);)
        if (const auto colon = line.find (": "); colon != std::string::npos)
            recorded[line.substr (0, colon)] = line.substr (colon + 2);
    EXPECT_EQ (recorded.size(), orders.size());
    for (const auto& [key, names] : orders)
        EXPECT_EQ (names, recorded[key]) << key;
}

// The same chain draws alike however its items' maps were filled: new, loaded from a saved
// chain (names arrive sorted), or filled backwards.
TEST (GenerationPlan, CustomOverridesComeInOneOrderWhateverTheItemsHistory)
{
    for (const auto& module : Models::allModules())
    {
        const ChainItem fresh = freshItem (module.id, Models::isSpatialModule (module.id));
        const std::string expected = overrideNames (customRunModules ({ fresh }));

        const auto loaded = Models::deserializeChain (Models::serializeChain ({ fresh }));
        ASSERT_EQ (loaded.size(), 1u) << module.id;
        EXPECT_EQ (overrideNames (customRunModules (loaded)), expected) << module.id << " loaded";

        std::vector<std::pair<std::string, float>> entries (fresh.params.begin(), fresh.params.end());
        std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
        ChainItem backwards = fresh;
        backwards.params.clear();
        for (const auto& [name, value] : entries)
            backwards.params[name] = value;
        EXPECT_EQ (overrideNames (customRunModules ({ backwards })), expected) << module.id << " backwards";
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

    state.finish();
    progressCallback (0.9f, "Late", &state);
    EXPECT_EQ (state.read(), std::make_pair (0.7f, std::string()));

    state.progress = 1.0f;
    state.reset();
    progressCallback (0.1f, "Again", &state);
    EXPECT_EQ (state.read(), std::make_pair (0.1f, std::string ("Again")));
}
