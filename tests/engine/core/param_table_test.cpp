// The parameter table keeps its own iteration order (the chain runner's draw order), the
// order recorded from 64-bit libstdc++ 12's std::unordered_map, under every way the engine
// fills a table. Every expectation is recorded data: none compares with the standard
// library the tests are built with, which is free to order its own maps differently.

#include "core/param_table.h"
#include "vantelo/fnv1a.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
std::vector<std::string> namesOf (const ParamTable& table)
{
    std::vector<std::string> names;
    for (const auto& [name, range] : table)
        names.push_back (name);
    return names;
}
} // namespace

TEST (ParamTable, HashesStringsAsTheOrderWasRecordedWith)
{
    // Values of the 64-bit string hash the recorded orders were made with.
    const std::pair<const char*, uint64_t> recorded[] = {
        { "", 0x553e93901e462a6eull },
        { "a", 0x454ddee488c1ed6bull },
        { "wet", 0xf6e717dc6232ca72ull },
        { "cutoff", 0x7ee089c725708bbcull },
        { "room_size", 0x1230ec07c8c0283full },
        { "freeze_duration", 0xf3c38ccca74ba8c6ull },
        { "feedback_lfo_enabled", 0x67cdcd082eedd68full },
        { "x@1", 0x31f31620803fce9aull },
        { "spectral_smoothing_and_more_than_sixteen", 0x8ed6e3e8e194a486ull },
    };
    for (const auto& [name, hash] : recorded)
        EXPECT_EQ (ParamTable::hashOf (name), hash) << name;
    EXPECT_EQ (ParamTable::hashOf ("wet"), ParamTable::hashOf (std::string ("wet")));
}

TEST (ParamTable, LooksUpAddsAndComparesByContent)
{
    ParamTable t;
    EXPECT_TRUE (t.empty());
    ParamRange& wet = t["wet"];
    wet = { 0.1f, 0.2f };
    for (int i = 0; i < 40; ++i)
        t["p" + std::to_string (i)] = { float (i), float (i) };
    EXPECT_EQ (&wet, &t["wet"]) << "a reference outlives later entries and regrowth";
    EXPECT_EQ (t.size(), 41u);
    EXPECT_EQ (t.at ("wet").max, 0.2f);
    EXPECT_EQ (t.count ("p39"), 1u);
    EXPECT_EQ (t.count ("p40"), 0u);
    EXPECT_THROW ((void) t.at ("p40"), std::out_of_range);
    EXPECT_FALSE (t.try_emplace ("wet", { 5, 5 }).second);
    EXPECT_EQ (t.at ("wet").min, 0.1f);

    const ParamTable a { { "x", { 1, 2 } }, { "y", { 3, 4 } } };
    const ParamTable b { { "y", { 3, 4 } }, { "x", { 1, 2 } } };
    const ParamTable c { { "y", { 3, 4 } }, { "x", { 1, 3 } } };
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_NE (a, (ParamTable { { "x", { 1, 2 } } }));
}

TEST (ParamTable, IteratesInTheRecordedOrder)
{
    // Random insertion sequences of random lengths (through every regrowth up to ~100
    // names), with repeats, built both entry by entry and from a list, then copied. The
    // orders of all 400 rounds are folded into one FNV-1a value, recorded when the table
    // was checked name by name against the map it copies; the first rounds are spelled out.
    std::mt19937 gen (20261214);
    const char* words[] = { "wet", "mix", "rate", "depth", "cutoff", "order", "room", "damp", "width", "drive", "tilt", "seed" };
    Fnv1a all;
    const auto fold = [&all] (const std::vector<std::string>& names) {
        for (const auto& name : names)
        {
            all.addBytes (name);
            all.addByte (0);
        }
        all.addByte (1);
    };
    std::vector<std::vector<std::string>> firstRounds;
    for (int round = 0; round < 400; ++round)
    {
        const int n = std::uniform_int_distribution<int> (0, round < 300 ? 20 : 120) (gen);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
        {
            // The draws in a fixed order (number, channel mark, word), as recorded: the
            // operands of one expression are evaluated in an order each compiler chooses.
            const auto number = gen() % 40;
            const bool onRight = gen() % 3 == 0;
            const auto word = gen() % std::size (words);
            names.push_back (std::string (words[word]) + (onRight ? "@1" : "") + std::to_string (number));
        }

        ParamTable table;
        for (const auto& name : names)
            table[name] = { 1, 2 };
        fold (namesOf (table));
        if (round < 3)
            firstRounds.push_back (namesOf (table));

        ParamTable copied;
        copied = table;
        copied.try_emplace ("late", ParamRange {});
        fold (namesOf (copied));

        if (names.size() >= 3)
            fold (namesOf (ParamTable { { names[0], {} }, { names[1], {} }, { names[2], {} } }));
    }
    const std::vector<std::vector<std::string>> recordedFirstRounds {
        { "room29", "drive@112", "order14", "rate@111" },
        { "damp34", "cutoff18", "seed27", "cutoff4", "room20", "tilt20", "room4", "wet21", "seed34", "wet31" },
        { "cutoff@123", "cutoff@120", "drive6", "depth17", "wet22" },
    };
    EXPECT_EQ (firstRounds, recordedFirstRounds);
    EXPECT_EQ (all.hash, 0xe766c67du);
}

TEST (ParamTable, ChannelTablesDrawPlainNamesAndOnChannelOneTheRightValues)
{
    ParamTable ranges;
    for (const char* n : { "width", "movement", "movement_rate", "width@1", "haas_amount", "movement@1", "@1" })
        ranges[n] = { 0, 1 };
    ranges["width@1"] = { 5, 5 };

    // Orders recorded from the engine's draws before the table kept its own.
    EXPECT_EQ (namesOf (channelTable (ranges, 0)),
               (std::vector<std::string> { "width", "movement", "movement_rate", "haas_amount" }));
    const auto right = channelTable (ranges, 1);
    EXPECT_EQ (namesOf (right), (std::vector<std::string> { "", "width", "movement", "movement_rate", "haas_amount" }));
    EXPECT_EQ (right.at ("width").min, 5.0f);
    EXPECT_TRUE (channelTable ({}, 1).empty());
}
