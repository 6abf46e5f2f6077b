// Chains rebuilt from a generation's resolved parameters, and the chain hash.

#include "model/data_models.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;

// The input mixes modules and repeats entries on purpose, so the test can tell grouping by module,
// tier sorting and id numbering apart.
TEST (ResolvedChain, RebuildsModulesWithDefaultsInTierOrder)
{
    const std::vector<ResolvedParam> resolved {
        { "normalize", "target_db", -4.5f },    { "reverb", "wet", 0.5f },
        { "reverb", "wet@1", 0.75f },           { "not_a_module", "x", 1.0f },
        { "paulstretch", "__present__", 0.0f }, { "compressor", "ratio", 3.0f },
        { "compressor", "ratio", 5.0f },        { "compressor", "extra", 2.0f },
        { "compressor", "ratio@1", 2.5f },
    };
    const auto chain = Models::buildChainFromResolvedParams (resolved);
    // Nine entries fold into four modules; "not_a_module" is dropped without taking an id.
    ASSERT_EQ (chain.size(), 4u);
    EXPECT_EQ (chain[0].module, "paulstretch");
    // Ids follow first appearance in the input, while positions follow the tiers: normalize was
    // seen first and keeps id 0 although it lands third.
    EXPECT_EQ (chain[0].id, 2);
    EXPECT_EQ (chain[1].module, "reverb");
    EXPECT_EQ (chain[1].id, 1);
    EXPECT_EQ (chain[2].module, "normalize");
    EXPECT_EQ (chain[2].id, 0);
    EXPECT_EQ (chain[3].module, "compressor");
    EXPECT_EQ (chain[3].id, 3);

    // "__present__" only says that the module ran. It creates the item, which is then filled with
    // catalog defaults such as the stretch factor of 30 below.
    EXPECT_EQ (chain[0].params.size(), 3u); // all defaults, no marker
    EXPECT_EQ (chain[0].params.at ("stretch_factor"), 30.0f);
    EXPECT_EQ (chain[0].params.count ("__present__"), 0u);
    EXPECT_EQ (chain[2].params.at ("target_db"), -4.5f);
    EXPECT_EQ (chain[3].params.at ("ratio"), 5.0f); // the later entry wins
    EXPECT_EQ (chain[3].params.at ("extra"), 2.0f);
    // Not named in the input, so the catalog default fills it in.
    EXPECT_EQ (chain[3].params.at ("attack_ms"), 20.0f);

    // Only spatial modules infer a spread.
    EXPECT_NEAR (chain[1].stereoSpread, 0.25f / 0.72f / 0.4f, 1e-6f);
    // The compressor's channels differ as well, 5.0 against 2.5, so a zero here comes from the
    // module's kind and not from equal values.
    EXPECT_EQ (chain[3].stereoSpread, 0.0f);
}

TEST (ResolvedChain, EqualTiersKeepFirstSeenOrderAtAnyLength)
{
    // Twenty Color/Shape modules: longer than any sort's insertion-sort cut-off.
    std::vector<ResolvedParam> resolved;
    std::vector<std::string> colors;
    for (const auto& m : Models::allModules())
        if (m.tier == ChainTier::color || m.tier == ChainTier::shape)
            resolved.push_back ({ m.id, "__present__", 0.0f });
    // Reversing sets the input order against the catalog order, so a result that falls back to
    // catalog order fails.
    std::reverse (resolved.begin(), resolved.end());
    for (const auto& r : resolved)
        if (Models::findModule (r.module)->tier == ChainTier::color)
            colors.push_back (r.module);
    // A short list could keep its ties in order by luck even under an unstable sort, and the test
    // would then prove nothing.
    ASSERT_GT (resolved.size(), 16u);

    const auto chain = Models::buildChainFromResolvedParams (resolved);
    std::vector<std::string> seenColors;
    for (const auto& item : chain)
        if (Models::findModule (item.module)->tier == ChainTier::color)
            seenColors.push_back (item.module);
    EXPECT_EQ (seenColors, colors);
}

// Literal results catch a change in the hash itself, which the tests that compare two computed
// hashes would miss.
TEST (ChainHash, MatchesKnownValues)
{
    EXPECT_EQ (Models::computeChainHash ({ { "normalize", "__present__", 0.0f } }), 0xD6D641DCu);
    EXPECT_EQ (Models::computeChainHash ({ { "normalize", "__present__", 0.0f }, { "normalize", "target_db", -4.5f } }),
               0xB2CC9730u);
}

// Zero stands for an empty chain. Entries whose modules are all unknown count as empty too, and
// "Reverb" is unknown because ids are case-sensitive.
TEST (ChainHash, IsZeroOnlyWhenThereIsNothingToHash)
{
    EXPECT_EQ (Models::computeChainHash ({}), 0u);
    EXPECT_EQ (Models::computeChainHash ({ { "stretch", "x", 1.0f }, { "Reverb", "wet", 0.5f } }), 0u);
    EXPECT_TRUE (Models::buildChainFromResolvedParams ({}).empty());
}

TEST (ChainHash, CoversOrderValuesAndRightChannels)
{
    const auto hash = [] (std::vector<ResolvedParam> r) { return Models::computeChainHash (r); };

    // Modules of different tiers land in tier order whichever comes first.
    EXPECT_EQ (hash ({ { "normalize", "target_db", -3.0f }, { "paulstretch", "stretch_factor", 40.0f } }),
               hash ({ { "paulstretch", "stretch_factor", 40.0f }, { "normalize", "target_db", -3.0f } }));
    // Equal tiers keep their order, and the order counts.
    EXPECT_NE (hash ({ { "chorus", "__present__", 0.0f }, { "tremolo", "__present__", 0.0f } }),
               hash ({ { "tremolo", "__present__", 0.0f }, { "chorus", "__present__", 0.0f } }));

    // Thousandths, truncated: 0.5 and 0.5004 agree; 0.0015 and -0.0015 differ.
    EXPECT_EQ (hash ({ { "reverb", "wet", 0.5f } }), hash ({ { "reverb", "wet", 0.5004f } }));
    EXPECT_NE (hash ({ { "reverb", "wet", 0.5f } }), hash ({ { "reverb", "wet", 0.501f } }));
    // In thousandths these are 1.5 and -1.5, cut toward zero to 1 and -1. Rounding down would give
    // -2 for the second, and the 0.0 in the next check stays 0.
    EXPECT_NE (hash ({ { "reverb", "x", 0.0015f } }), hash ({ { "reverb", "x", -0.0015f } }));
    EXPECT_NE (hash ({ { "reverb", "x", 0.0015f } }), hash ({ { "reverb", "x", 0.0f } }));

    // The later of two entries wins; right-channel values count; the spread does not.
    EXPECT_EQ (hash ({ { "reverb", "wet", 0.3f }, { "reverb", "wet", 0.6f } }), hash ({ { "reverb", "wet", 0.6f } }));
    // A right value without a left one still counts, although the module is otherwise at its
    // defaults.
    EXPECT_NE (hash ({ { "reverb", "wet@1", 0.6f } }), hash ({ { "reverb", "__present__", 0.0f } }));
}

// Values become thousandths in a 32-bit integer, so the range ends near 2147483.647 either way.
// Converting a larger value or a NaN directly would be undefined in C++, so they are pinned to an
// end: -3e6 would be -3000000000 and becomes the lowest value.
TEST (ChainHash, SaturatesHugeAndNanValues)
{
    const auto hash = [] (float v) { return Models::computeChainHash ({ { "reverb", "wet", v } }); };
    EXPECT_EQ (hash (NAN), hash (-1e30f)); // both the lowest value
    EXPECT_EQ (hash (-INFINITY), hash (-3e6f));
    EXPECT_EQ (hash (INFINITY), hash (3e6f));
    // The added 1.0 puts the argument clearly past the upper limit, since floats of this size are
    // 0.25 apart and cannot hold .647 exactly.
    EXPECT_EQ (hash (1e30f), hash (2147483.647f + 1.0f));
    // The two ends must stay distinct, or the equalities above would also hold for a hash that
    // ignores the value.
    EXPECT_NE (hash (1e30f), hash (-1e30f));
}
