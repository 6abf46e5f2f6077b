// Chains of the "random" style: their guaranteed shape over many seeds, the length bands,
// the tier order and the additions, the weight rule, determinism, and the exact chains of
// a few seeds.

#include "generation/random_chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using namespace vantelo;

namespace
{
// Each call seeds its own generator, so a chain depends only on the three arguments and not on the
// order in which tests or loops run.
std::vector<std::string> chainFor (uint32_t seed, int chaos, int brightness)
{
    Rng rng (seed);
    return buildRandomChain (chaos, brightness, rng);
}

// Adds up occurrences over the whole group, repeats included. A result of at most 1 therefore
// rules out two conflicting modules as well as the same module twice.
int countOf (const std::vector<std::string>& chain, std::initializer_list<const char*> ids)
{
    int n = 0;
    for (const char* id : ids)
        n += static_cast<int> (std::count (chain.begin(), chain.end(), id));
    return n;
}

// Position of the first match. The signed return type leaves room for -1 when the module is
// absent, so callers must test for that before comparing positions.
ptrdiff_t indexOf (const std::vector<std::string>& chain, const char* id)
{
    const auto it = std::find (chain.begin(), chain.end(), id);
    return it == chain.end() ? -1 : it - chain.begin();
}
} // namespace

TEST (RandomChain, EveryChainHasTheGuaranteedShape)
{
    // 9 chaos values, 5 brightness values and 40 seeds give 1800 chains. The chaos values -10 and
    // 150 lie outside the knob's usual 0..100 and must keep the same shape.
    for (int chaos : { -10, 0, 25, 35, 50, 65, 75, 100, 150 })
        for (int brightness : { -100, -30, 0, 30, 100 })
            for (uint32_t seed = 1; seed <= 40; ++seed)
            {
                const auto chain = chainFor (seed * 7919u, chaos, brightness);
                SCOPED_TRACE (testing::Message() << "seed " << seed * 7919u << " chaos " << chaos << " brightness " << brightness);
                // The size checks are fatal because the lines below read front() and index into
                // the chain. The upper bound of 13 is ten attempts plus paulstretch, an added
                // filter and an added reverb.
                ASSERT_GE (chain.size(), 3u);
                ASSERT_LE (chain.size(), 13u);
                EXPECT_EQ (chain.front(), "paulstretch");
                EXPECT_EQ (countOf (chain, { "stretch" }), 0);
                // Exactly one, not at least one: the two filters exclude each other as picks, and
                // a low-pass is added when neither was picked.
                EXPECT_EQ (countOf (chain, { "lowpass", "highpass" }), 1);
                EXPECT_GE (countOf (chain, { "reverb", "shimmer_reverb", "delay" }), 1);
                EXPECT_LE (countOf (chain, { "tremolo", "harmonic_tremolo", "polyrhythm_tremolo" }), 1);
                EXPECT_LE (countOf (chain, { "bitcrush", "tape_saturation" }), 1);
                EXPECT_LE (countOf (chain, { "ring_mod", "frequency_shifter" }), 1);
                EXPECT_LE (countOf (chain, { "spectral_freeze", "spectral_morph" }), 1);
                EXPECT_LE (countOf (chain, { "harmonic_shift", "pitch" }), 1);
                // A set drops repeats, so equal sizes mean that no module appears twice.
                EXPECT_EQ (std::set<std::string> (chain.begin(), chain.end()).size(), chain.size());

                // "chord_layer" avoids a chosen "pitch" but not the other way round; both
                // are tier 0, so the stable sort keeps their pick order.
                if (indexOf (chain, "chord_layer") >= 0 && indexOf (chain, "pitch") >= 0)
                {
                    EXPECT_LT (indexOf (chain, "chord_layer"), indexOf (chain, "pitch"));
                }

                // Tiers never fall, apart from the low-pass added right after paulstretch.
                for (size_t i = 2; i < chain.size(); ++i)
                {
                    // An added low-pass is tier 1 but may be followed by a tier 0 module, as in
                    // paulstretch, lowpass, reverse. Only that one step is exempt.
                    if (! (i == 2 && chain[1] == "lowpass"))
                    {
                        EXPECT_LE (getModuleTier (chain[i - 1]), getModuleTier (chain[i])) << chain[i - 1] << " " << chain[i];
                    }
                }
            }
}

TEST (RandomChain, LengthGrowsWithChaos)
{
    // The starting values lie beyond any length a chain can have, so the first seed replaces both.
    size_t lowMax = 0, highMin = 100;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        lowMax = std::max (lowMax, chainFor (seed, 0, 0).size());
        highMin = std::min (highMin, chainFor (seed, 100, 0).size());
    }
    // Chaos 0: two or three attempts -> 3..6 modules; chaos 100: seven to ten attempts.
    EXPECT_LE (lowMax, 6u);
    // Seven attempts do not ensure seven picks, since conflicting ones are dropped; the bound
    // leaves room for that.
    EXPECT_GE (highMin, 6u);
}

TEST (RandomChain, SameSeedGivesTheSameChain)
{
    for (uint32_t seed : { 1u, 12345u, 0xdeadbeefu })
    {
        EXPECT_EQ (chainFor (seed, 60, 20), chainFor (seed, 60, 20));
        EXPECT_EQ (chainFor (seed, 60, -70), chainFor (seed, 60, -70));
    }
    // Brightness moves the weights while the draws stay the same, so some chain changes.
    int differs = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed)
        differs += chainFor (seed, 60, 100) != chainFor (seed, 60, -100) ? 1 : 0;
    // One differing chain is enough, as a shift in the weights does not have to change every pick.
    EXPECT_GT (differs, 0);
}

TEST (RandomChain, PicksAreOrderedByTierWithTheFilterAndSpaceAdded)
{
    using Picks = std::vector<std::string>;
    // Each pair is the picks in drawn order and the finished chain. Modules of one tier keep their
    // pick order, as compressor and normalize do. An added reverb goes behind the tier 2 modules
    // but ahead of tier 3, so micro_drift stays last. A picked delay or shimmer_reverb already
    // serves as the space module, and no reverb is added.
    const std::pair<Picks, Picks> cases[] = {
        { { "reverse", "glitch" }, { "paulstretch", "lowpass", "reverse", "glitch", "reverb" } },
        { { "micro_drift", "glitch" }, { "paulstretch", "lowpass", "glitch", "reverb", "micro_drift" } },
        { { "compressor", "chorus", "normalize" }, { "paulstretch", "lowpass", "chorus", "reverb", "compressor", "normalize" } },
        { { "delay", "highpass", "pitch" }, { "paulstretch", "pitch", "highpass", "delay" } },
        { { "stereo_width", "lowpass", "chord_layer", "reverse" },
          { "paulstretch", "chord_layer", "reverse", "lowpass", "stereo_width", "reverb" } },
        { { "shimmer_reverb" }, { "paulstretch", "lowpass", "shimmer_reverb" } },
    };
    for (const auto& [picks, expected] : cases)
        EXPECT_EQ (orderRandomPicks (picks), expected);
}

TEST (RandomChain, WeightsRoundToTheNearestWholeNumberAndNeverReachZero)
{
    // Columns are weight, factor and result. 3 x 2.5 = 7.5 rounds up to 8, while 2 x 0.2 = 0.4
    // would round to 0 and is raised to 1, so a module always stays possible to pick.
    const std::tuple<float, float, float> cases[] = {
        { 3, 0.2f, 1 }, { 2, 0.2f, 1 }, { 1, 0.5f, 1 }, { 3, 0.3f, 1 }, { 1, 0.2f, 1 },
        { 3, 2.5f, 8 }, { 2, 1.5f, 3 }, { 1, 1.3f, 1 }, { 3, 0.6f, 2 }, { 2, 2.0f, 4 },
    };
    for (const auto& [weight, factor, expected] : cases)
        EXPECT_EQ (adjustedWeight (weight, factor), expected) << weight << " x " << factor;
}

TEST (RandomChain, TiersFollowTheProcessingOrder)
{
    // An id the function does not know lands in tier 1, between the sources and the spaces.
    const std::pair<const char*, int> cases[] = {
        { "paulstretch", 0 }, { "reverse", 0 },    { "chord_layer", 0 }, { "eq_parametric", 0 }, { "lowpass", 1 },
        { "glitch", 1 },      { "formant", 1 },    { "unknown", 1 },     { "reverb", 2 },        { "spectral_blur", 2 },
        { "delay", 2 },       { "compressor", 3 }, { "fade", 3 },        { "micro_drift", 3 },
    };
    for (const auto& [id, tier] : cases)
        EXPECT_EQ (getModuleTier (id), tier) << id;
}

TEST (RandomChain, PickAttemptsFollowTheChaosBandsAndUseOneDrawEach)
{
    // chaos, fewest, most, Beta shape
    const std::tuple<int, int, int, float> bands[] = {
        { -40, 2, 3, 5.0f }, { 0, 2, 3, 5.0f },   { 19, 2, 3, 5.0f },   { 20, 3, 5, 5.0f },
        { 29, 3, 5, 5.0f },  { 30, 3, 5, 2.0f },  { 39, 3, 5, 2.0f },   { 40, 4, 6, 2.0f },
        { 59, 4, 6, 2.0f },  { 60, 5, 8, 2.0f },  { 69, 5, 8, 2.0f },   { 70, 5, 8, 0.5f },
        { 79, 5, 8, 0.5f },  { 80, 7, 10, 0.5f }, { 100, 7, 10, 0.5f }, { 400, 7, 10, 0.5f },
    };
    // The rows sit on both sides of each band edge. The attempt counts change at chaos 20, 40, 60
    // and 80, the shape at 30 and 70, so the two have to be looked up separately.
    for (const auto& [chaos, fewest, most, shape] : bands)
        for (uint32_t seed = 1; seed <= 25; ++seed)
        {
            // The length's two gamma variates come first, then one uniform per attempt,
            // whether the pick is kept or dropped for a conflict.
            Rng expected (seed * 2654435761u);
            // Two gamma variates of equal shape give a Beta value as x / (x + y). Their order
            // matters, because x is the numerator.
            const float x = gammaDraw (expected, shape);
            const float y = gammaDraw (expected, shape);
            // Both variates can come out as zero at float precision; 0.5 then avoids dividing zero
            // by zero.
            const float t = x + y == 0.0f ? 0.5f : x / (x + y);
            // Maps t from 0..1 onto the band and rounds halves upwards: with 5 to 8 attempts and t
            // = 0.5, 6.5 becomes 7.
            const int attempts = static_cast<int> (
                std::round (static_cast<float> (fewest) + static_cast<float> (most - fewest) * t));
            ASSERT_GE (attempts, fewest);
            ASSERT_LE (attempts, most);
            // Skips one generator output per attempt, which ties this test to picks that each use
            // up exactly one.
            expected.discard (static_cast<unsigned long long> (attempts));

            Rng rng (seed * 2654435761u);
            const auto chain = buildRandomChain (chaos, 0, rng);
            // Compares the whole generator state, so a single extra or missing draw inside
            // buildRandomChain fails here even if the chain looks right. Both generators must
            // start from the same seed.
            EXPECT_TRUE (rng == expected) << "chaos " << chaos << " seed " << seed * 2654435761u;
            // Kept picks plus paulstretch and at most the added filter and reverb.
            EXPECT_LE (chain.size(), static_cast<size_t> (attempts + 3)) << chaos;
        }
}

TEST (RandomChain, KnownSeedsGiveTheirChains)
{
    using Picks = std::vector<std::string>;
    // Full chains for fixed inputs. They depend on the module weights, tiers, conflict rules and
    // draw order together, so a change to any of these can alter them and with them the sound of
    // existing seeds. Some rows use chaos or brightness far outside the usual range to hold those
    // results in place too.
    struct Case
    {
        uint32_t seed;
        int chaos;
        int brightness;
        Picks chain;
    } cases[] = {
        { 1, 0, 0, { "paulstretch", "chorus", "highpass", "reverb" } },
        { 17, -10, -1000, { "paulstretch", "chord_layer", "lowpass", "reverb" } },
        // tape_saturation picked after bitcrush is dropped.
        { 42, 25, -100, { "paulstretch", "bitcrush", "highpass", "breathing", "reverb" } },
        { 777, 35, 30, { "paulstretch", "lowpass", "temporal_evolution", "bitcrush", "pitch_drift", "reverb", "compressor" } },
        { 2024, 50, -30, { "paulstretch", "harmonic_shift", "eq_parametric", "lowpass", "chorus", "reverb", "fade" } },
        { 31337,
          65,
          60,
          { "paulstretch", "spectral_freeze", "stutter", "reverse", "chorus", "breathing", "highpass", "shimmer_reverb", "fade" } },
        { 99,
          75,
          0,
          { "paulstretch", "temporal_evolution", "bitcrush", "lowpass", "shimmer_reverb", "stereo_width", "normalize", "compressor" } },
        { 123456,
          90,
          -60,
          { "paulstretch",
            "lowpass",
            "breathing",
            "pitch_drift",
            "ring_mod",
            "polyrhythm_tremolo",
            "chorus",
            "temporal_evolution",
            "stereo_width",
            "reverb" } },
        // No filter picked: the low-pass goes right after paulstretch, ahead of tier 0.
        { 0xdeadbeefu,
          100,
          100,
          { "paulstretch",
            "lowpass",
            "spectral_freeze",
            "formant",
            "breathing",
            "frequency_shifter",
            "phaser",
            "pitch_drift",
            "reverb",
            "spectral_blur",
            "compressor" } },
        { 5,
          150,
          1000,
          { "paulstretch",
            "formant",
            "phaser",
            "tape_saturation",
            "polyrhythm_tremolo",
            "chorus",
            "temporal_evolution",
            "highpass",
            "shimmer_reverb",
            "fade" } },
        // Nine attempts: highpass, drawn after lowpass, is dropped and uses its attempt up.
        { 3,
          100,
          0,
          { "paulstretch", "harmonic_shift", "stutter", "tremolo", "lowpass", "breathing", "reverb", "stereo_width", "shimmer_reverb" } },
        // Ten attempts: harmonic_shift and chord_layer, both drawn after pitch, are dropped.
        { 31,
          100,
          0,
          { "paulstretch",
            "pitch",
            "eq_parametric",
            "highpass",
            "pitch_drift",
            "tape_saturation",
            "temporal_evolution",
            "reverb",
            "shimmer_reverb" } },
    };
    // Vectors compare by length, content and order, so two swapped modules fail as surely as a
    // wrong one.
    for (const auto& c : cases)
        EXPECT_EQ (chainFor (c.seed, c.chaos, c.brightness), c.chain) << c.seed << " " << c.chaos << " " << c.brightness;
}
