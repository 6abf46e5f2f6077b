// Chain JSON as custom presets store it.

#include "app/model/chain_fixtures.h"
#include "model/data_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vantelo;

// Turns chains into JSON text and back, and pins both the exact text and what reading does with
// damaged input. Writing leaves out the item id and the expanded flag, so reading numbers the
// items afresh from 0 and collapses them. Reading is lenient about content but strict about
// syntax: an unusable member or element is dropped alone, while a syntax error empties the whole
// chain. Counting modules looks only at the number of array elements, so it can exceed the number
// of items read.
TEST (ChainJson, WritesCompactSortedText)
{
    // In this positional form the first boolean is the expanded flag and the second is bypassed,
    // which is why the text says false here and true for the next item.
    ChainItem reverb { 4, "reverb", { { "wet", 0.5f }, { "wet@1", 0.75f } }, true, false, 0.5f };
    EXPECT_EQ (Models::serializeChain ({ reverb }),
               R"([{"bypassed":false,"module":"reverb","params":{"wet":0.5,"wet@1":0.75},"stereo_spread":0.5}])");

    // 0.3f is written as the double it widens to, 0.30000001192092896, so the same float comes
    // back on reading. A whole value keeps its ".0".
    ChainItem numbers { 0, "paulstretch", { { "window_size_sec", 0.3f }, { "stretch_factor", 30.0f } }, false, true, 0.0f };
    EXPECT_EQ (Models::serializeChain ({ numbers }),
               R"([{"bypassed":true,"module":"paulstretch","params":{"stretch_factor":30.0,)"
               R"("window_size_sec":0.30000001192092896}}])");

    EXPECT_EQ (Models::serializeChain ({}), "[]");
    ChainItem empty { 0, "fade", {}, false, false, 0.0f };
    EXPECT_EQ (Models::serializeChain ({ empty }), R"([{"bypassed":false,"module":"fade","params":{}}])");

    // JSON has no NaN or infinity, so both become null, and a null parameter is treated as absent
    // on reading.
    ChainItem odd { 0, "délai", { { "x", NAN }, { "y", INFINITY } }, false, false, 0.0f };
    EXPECT_EQ (Models::serializeChain ({ odd }), R"([{"bypassed":false,"module":"délai","params":{"x":null,"y":null}}])");

    // Bytes that are not valid UTF-8 become the replacement character U+FFFD, EF BF BD in UTF-8,
    // in keys as well as in values, instead of making the writer throw.
    ChainItem broken { 0, "bad\xff", { { "k\xfe", 1.0f } }, false, false, 0.0f };
    EXPECT_EQ (Models::serializeChain ({ broken }),
               "[{\"bypassed\":false,\"module\":\"bad\xEF\xBF\xBD\",\"params\":{\"k\xEF\xBF\xBD\":1.0}}]");
}

TEST (ChainJson, WritesTheSpreadOnlyAboveTheThreshold)
{
    // The comparison is strict: 0.001 itself is left out and reads back as 0.
    ChainItem item { 0, "delay", {}, false, false, 0.001f };
    EXPECT_EQ (Models::serializeChain ({ item }).find ("stereo_spread"), std::string::npos);
    item.stereoSpread = 0.0011f;
    EXPECT_NE (Models::serializeChain ({ item }).find ("stereo_spread"), std::string::npos);
    EXPECT_EQ (Models::deserializeChain (R"([{"module":"delay"}])")[0].stereoSpread, 0.0f);
}

TEST (ChainJson, RoundTripsEveryCatalogModuleBitForBit)
{
    Rng rng (2024);
    for (int round = 0; round < 3; ++round)
    {
        std::vector<ChainItem> chain;
        // Ids start at 100 so that they cannot be mistaken for the positions 0, 1, 2 and so on
        // that reading assigns.
        for (const auto& module : Models::allModules())
            chain.push_back (fixtures::randomItem (module, rng, 100 + static_cast<int> (chain.size())));
        chain[3].expanded = true;

        const auto back = Models::deserializeChain (Models::serializeChain (chain));
        ASSERT_EQ (back.size(), chain.size());
        for (size_t i = 0; i < chain.size(); ++i)
        {
            SCOPED_TRACE (chain[i].module);
            EXPECT_EQ (back[i].id, static_cast<int> (i));
            EXPECT_EQ (back[i].module, chain[i].module);
            EXPECT_EQ (back[i].bypassed, chain[i].bypassed);
            EXPECT_FALSE (back[i].expanded);
            EXPECT_EQ (back[i].stereoSpread, chain[i].stereoSpread > 0.001f ? chain[i].stereoSpread : 0.0f);
            ASSERT_EQ (back[i].params.size(), chain[i].params.size());
            // Comparing the bytes is stricter than comparing floats, which would accept -0 for 0.
            // The size check above rules out extra keys.
            for (const auto& [name, value] : chain[i].params)
                EXPECT_EQ (std::memcmp (&back[i].params.at (name), &value, sizeof (float)), 0) << name;
        }
    }
}

TEST (ChainJson, DropsWhatItCannotUse)
{
    // Ids count the kept items, not the array positions: delay is the fourth element but gets id
    // 1. The string "0.5" is not converted to a number.
    const char* text = R"([{"module":"reverb"},{"module":"nope"},5,)"
                       R"({"module":"delay","params":{"wet":"0.5","feedback":0.5}}])";
    const auto chain = Models::deserializeChain (text);
    ASSERT_EQ (chain.size(), 2u);
    EXPECT_EQ (chain[0].module, "reverb");
    EXPECT_EQ (chain[0].id, 0);
    EXPECT_TRUE (chain[0].params.empty());
    EXPECT_EQ (chain[1].module, "delay");
    EXPECT_EQ (chain[1].id, 1);
    EXPECT_EQ (chain[1].params, (std::unordered_map<std::string, float> { { "feedback", 0.5f } }));
    for (const auto& item : chain)
    {
        EXPECT_FALSE (item.bypassed);
        EXPECT_EQ (item.stereoSpread, 0.0f);
    }
    EXPECT_EQ (Models::countModules (text), 4);
}

TEST (ChainJson, ReadsAnythingButAnArrayAsEmpty)
{
    // Cut-off text, trailing content and comments are all syntax errors here; an object, null or a
    // string parses but is not an array.
    for (const char* text : { "", "[]", R"({"module":"reverb"})", "not json", "[1,2", "[] []", "/* c */ []", "null", "\"[]\"" })
    {
        EXPECT_TRUE (Models::deserializeChain (text).empty()) << text;
        EXPECT_EQ (Models::countModules (text), 0) << text;
    }
    EXPECT_EQ (Models::countModules ("[1,\"x\",null,{}]"), 4);
}

TEST (ChainJson, TreatsMembersOfTheWrongTypeAsAbsent)
{
    // An edited presets file must never throw into the controller.
    const char* text = R"([{"module":7},{"module":null},{"module":["reverb"]},)"
                       R"({"module":"reverb","bypassed":"yes","stereo_spread":"full","params":[1,2]},)"
                       R"({"module":"delay","bypassed":1,"stereo_spread":true,"params":{"wet":true,"feedback":null}},)"
                       R"({"module":"chorus","bypassed":true,"stereo_spread":{"a":1}}])";
    std::vector<ChainItem> chain;
    ASSERT_NO_THROW (chain = Models::deserializeChain (text));
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[0].module, "reverb");
    EXPECT_FALSE (chain[0].bypassed);
    EXPECT_EQ (chain[0].stereoSpread, 0.0f);
    EXPECT_TRUE (chain[0].params.empty());
    EXPECT_EQ (chain[1].module, "delay");
    // Booleans and numbers are not interchangeable everywhere: the number 1 does not set bypassed
    // and true is no parameter value, yet true does serve as a spread.
    EXPECT_FALSE (chain[1].bypassed);
    EXPECT_EQ (chain[1].stereoSpread, 1.0f); // a boolean counts as 0 or 1
    EXPECT_TRUE (chain[1].params.empty());
    EXPECT_TRUE (chain[2].bypassed);
    EXPECT_EQ (chain[2].stereoSpread, 0.0f);
    EXPECT_EQ (Models::countModules (text), 6);
}

TEST (ChainJson, KeepsValuesFiniteAndTheSpreadInRange)
{
    // 1e39 and -1e300 fit a double but not a float, so those parameters are dropped rather than
    // stored as infinity. Integers are accepted too; 18446744073709551615 rounds to the nearest
    // float, 2^64. The spread is clamped to 0..1 instead of being dropped.
    const char* text = R"([{"module":"reverb","stereo_spread":7.5,"params":{"wet":1e39,"room_size":-1e300,)"
                       R"("damping":3.4028234663852886e38,"big":18446744073709551615,"n":-3}},)"
                       R"({"module":"delay","stereo_spread":-0.5}])";
    const auto chain = Models::deserializeChain (text);
    ASSERT_EQ (chain.size(), 2u);
    EXPECT_EQ (chain[0].stereoSpread, 1.0f);
    EXPECT_EQ (chain[1].stereoSpread, 0.0f);
    const auto& p = chain[0].params;
    EXPECT_EQ (p.count ("wet"), 0u);
    EXPECT_EQ (p.count ("room_size"), 0u);
    EXPECT_EQ (p.at ("damping"), 3.4028234663852886e38f); // the largest float still reads
    EXPECT_EQ (p.at ("big"), 18446744073709551615.0f);
    EXPECT_EQ (p.at ("n"), -3.0f);
    for (const auto& [name, value] : p)
        EXPECT_TRUE (std::isfinite (value)) << name;

    // A number beyond double range is a parse error: the whole text reads as empty.
    EXPECT_TRUE (Models::deserializeChain (R"([{"module":"reverb","params":{"wet":1e400}}])").empty());
}

TEST (ChainJson, SurvivesEditedText)
{
    // Random single-character edits of a real preset chain: never a throw, and whatever
    // reads back is in range.
    Rng rng (11);
    std::vector<ChainItem> chain;
    for (const char* id : { "paulstretch", "reverb", "delay", "compressor" })
        chain.push_back (fixtures::randomItem (*Models::findModule (id), rng, 0));
    const std::string text = Models::serializeChain (chain);
    // Mostly characters with a meaning in JSON, so that edits often hit the syntax, the numbers or
    // the literals.
    const std::string replacements = "0123456789.-+eE\"{}[]:,tfnul \\x";

    for (int i = 0; i < 2000; ++i)
    {
        std::string edited = text;
        // The three positions are drawn independently and may coincide, so one to three places are
        // touched and the length stays the same.
        for (int e = 0; e < 3; ++e)
            edited[static_cast<size_t> (uniformInt (rng, 0, static_cast<int64_t> (edited.size()) - 1))] =
                replacements[static_cast<size_t> (uniformInt (rng, 0, static_cast<int64_t> (replacements.size()) - 1))];
        std::vector<ChainItem> back;
        ASSERT_NO_THROW (back = Models::deserializeChain (edited)) << edited;
        ASSERT_NO_THROW (Models::countModules (edited));
        for (const auto& item : back)
        {
            EXPECT_NE (Models::findModule (item.module), nullptr);
            EXPECT_GE (item.stereoSpread, 0.0f);
            EXPECT_LE (item.stereoSpread, 1.0f);
            for (const auto& [name, value] : item.params)
                EXPECT_TRUE (std::isfinite (value)) << name;
        }
    }
}
