// The order every plan draws its parameters in, against a record made from the engine:
// each style and factory preset at every brightness band, each module its chains can hold,
// both channels. The draw order is part of each seed's sound, so any change to it (a table
// entry moved, a parameter added, a new standard library) shows here by name.

#include "core/param_table.h"
#include "generation/dreamscape_plan.h"
#include "generation/style_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace vantelo;

namespace
{
const char* const kRecord = VANTELO_TEST_DIR "/engine/generation/draw_orders.txt";

std::string joined (const ParamTable& table)
{
    std::string line;
    for (const auto& [name, range] : table)
        line += (line.empty() ? "" : " ") + (name.empty() ? std::string ("\"\"") : name);
    return line;
}

/** One line per (style, preset, brightness, module, channel): the names in draw order. The
    right channel is listed only where it differs from the left. */
std::map<std::string, std::string> currentOrders()
{
    std::map<std::string, std::string> orders;
    const InputTone tone;
    const auto add = [&] (const std::string& style, const std::string& preset, int brightness) {
        // A random style draws its chain from the seed: enough seeds to meet every module.
        const int seeds = getStyleData (style).isRandom ? 400 : 1;
        for (int seed = 1; seed <= seeds; ++seed)
        {
            const auto plan = planDreamscape (style.c_str(), preset.c_str(), 50, brightness, 50, 5.0f, uint32_t (seed), tone);
            for (const auto& module : plan.chain)
            {
                const auto it = plan.ranges.find (module);
                if (it == plan.ranges.end())
                    continue;
                const std::string key = style + " " + (preset.empty() ? "-" : preset) + " " + std::to_string (brightness) + " "
                    + module;
                const std::string left = joined (channelTable (it->second, 0));
                const std::string right = joined (channelTable (it->second, 1));
                orders[key + " ch0"] = left;
                if (right != left)
                    orders[key + " ch1"] = right;
            }
        }
    };
    for (const int brightness : { -100, -35, 0, 35, 100 })
    {
        for (const auto& style : getAllStyleNames())
            add (style, "", brightness);
        for (const auto& preset : getAllFactoryPresetIds())
            add (getFactoryPresetStyle (preset), preset, brightness);
    }
    return orders;
}
} // namespace

TEST (DrawOrderRecord, EveryPlanDrawsInTheRecordedOrder)
{
    const auto orders = currentOrders();
    if (const char* out = std::getenv ("VANTELO_RECORD_DRAW_ORDERS"))
    {
        // Writes a new record: only for a change that is meant to move seeds.
        std::ofstream file (out);
        for (const auto& [key, names] : orders)
            file << key << ": " << names << "\n";
        GTEST_SKIP() << "recorded " << orders.size() << " orders to " << out;
    }

    std::ifstream file (kRecord);
    ASSERT_TRUE (file) << kRecord;
    std::map<std::string, std::string> recorded;
    for (std::string line; std::getline (file, line);)
    {
        const auto colon = line.find (": ");
        ASSERT_NE (colon, std::string::npos) << line;
        recorded[line.substr (0, colon)] = line.substr (colon + 2);
    }
    EXPECT_GT (recorded.size(), 1000u);
    for (const auto& [key, names] : recorded)
    {
        const auto it = orders.find (key);
        if (it == orders.end())
            ADD_FAILURE() << key << " is recorded but no longer drawn";
        else
            EXPECT_EQ (it->second, names) << key;
    }
    for (const auto& [key, names] : orders)
        EXPECT_TRUE (recorded.count (key)) << key << " draws " << names << " but is not recorded";
}
