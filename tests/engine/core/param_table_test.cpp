// The parameter table keeps its own iteration order (the chain runner's draw order): on
// libstdc++ it must equal std::unordered_map's, under every way the engine fills a table.

#include "core/param_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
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

template <typename Map>
std::vector<std::string> namesOfMap (const Map& map)
{
    std::vector<std::string> names;
    for (const auto& [name, range] : map)
        names.push_back (name);
    return names;
}
} // namespace

TEST (ParamTable, HashesStringsAsTheOrderWasRecordedWith)
{
    // Values of the 64-bit string hash the recorded orders were made with.
    EXPECT_EQ (ParamTable::hashOf (""), 0x553e93901e462a6eull);
    EXPECT_EQ (ParamTable::hashOf ("wet"), ParamTable::hashOf (std::string ("wet")));
#if defined(__GLIBCXX__) && __SIZEOF_SIZE_T__ == 8
    for (const char* name : { "", "a", "wet", "cutoff", "room_size", "freeze_duration", "feedback_lfo_enabled", "x@1",
                              "spectral_smoothing_and_more_than_sixteen" })
        EXPECT_EQ (ParamTable::hashOf (name), std::hash<std::string> {}(name)) << name;
#endif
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

#if defined(__GLIBCXX__) && __SIZEOF_SIZE_T__ == 8
TEST (ParamTable, IteratesAsTheStandardHashMapItWasRecordedFrom)
{
    // Random insertion sequences of random lengths (through every regrowth up to ~100
    // names), with repeats, built both entry by entry and from a list, then copied.
    std::mt19937 gen (20261214);
    const char* words[] = { "wet", "mix", "rate", "depth", "cutoff", "order", "room", "damp", "width", "drive", "tilt", "seed" };
    for (int round = 0; round < 400; ++round)
    {
        const int n = std::uniform_int_distribution<int> (0, round < 300 ? 20 : 120) (gen);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            names.push_back (std::string (words[gen() % std::size (words)]) + (gen() % 3 == 0 ? "@1" : "")
                             + std::to_string (gen() % 40));

        std::unordered_map<std::string, ParamRange> reference;
        ParamTable table;
        for (const auto& name : names)
        {
            reference[name] = { 1, 2 };
            table[name] = { 1, 2 };
        }
        ASSERT_EQ (namesOf (table), namesOfMap (reference)) << "round " << round;

        std::unordered_map<std::string, ParamRange> copiedReference;
        copiedReference = reference;
        ParamTable copied;
        copied = table;
        copiedReference.try_emplace ("late", ParamRange {});
        copied.try_emplace ("late", ParamRange {});
        ASSERT_EQ (namesOf (copied), namesOfMap (copiedReference)) << "round " << round;

        if (names.size() >= 3)
        {
            const std::unordered_map<std::string, ParamRange> listReference { { names[0], {} }, { names[1], {} }, { names[2], {} } };
            ParamTable listTable { { names[0], {} }, { names[1], {} }, { names[2], {} } };
            ASSERT_EQ (namesOf (listTable), namesOfMap (listReference)) << "round " << round;
        }
    }
}
#endif

TEST (ParamTable, ChannelTablesDrawPlainNamesAndOnChannelOneTheRightValues)
{
    ParamTable ranges;
    for (const char* n : { "width", "movement", "movement_rate", "width@1", "haas_amount", "movement@1", "@1" })
        ranges[n] = { 0, 1 };
    ranges["width@1"] = { 5, 5 };

    // Orders recorded from the engine's draws before the table kept its own.
    EXPECT_EQ (namesOf (channelTable (ranges, 0)), (std::vector<std::string> { "width", "movement", "movement_rate", "haas_amount" }));
    const auto right = channelTable (ranges, 1);
    EXPECT_EQ (namesOf (right), (std::vector<std::string> { "", "width", "movement", "movement_rate", "haas_amount" }));
    EXPECT_EQ (right.at ("width").min, 5.0f);
    EXPECT_TRUE (channelTable ({}, 1).empty());
}
