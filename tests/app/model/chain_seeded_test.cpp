// Chains drawn from a seed, and chains rebuilt from older Ambient seeds.

#include "model/data_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vantelo;

namespace
{
// Compares chains rebuilt from a seed with fixed expectations and with the rules they must obey. A
// plain seed determines the modules, their order and their values; an older Ambient seed adds a
// style that selects the modules and a slider that sets one parameter directly, and it falls back
// to the plain seed when the style is random or unknown. The helpers here reduce chains to module
// names, compare them exactly and test whether a value lies on its parameter's step grid. Stored
// seeds must keep giving the same sound settings, so a change in the number or order of random
// draws shows up as a failure.
std::vector<std::string> modulesOf (const std::vector<ChainItem>& chain)
{
    std::vector<std::string> ids;
    for (const auto& item : chain)
        ids.push_back (item.module);
    return ids;
}

// Compares ids, modules and parameters; the bypassed and expanded flags and the spread are left
// out. Floats must match exactly, while the order inside the parameter maps does not matter.
bool sameChain (const std::vector<ChainItem>& a, const std::vector<ChainItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].module != b[i].module || a[i].params != b[i].params)
            return false;
    return true;
}

// The module must be in the catalog, since the lookup result is used without a null check. An
// unknown parameter gives a null pointer; otherwise the pointer refers to the catalog's own entry.
const ModuleParameterDef* findParam (const std::string& module, const std::string& param)
{
    for (const auto& p : Models::findModule (module)->params)
        if (p.id == param)
            return &p;
    return nullptr;
}
/** A drawn value is the parameter's minimum plus a whole number of steps, or its maximum. */
bool onStepGrid (float value, const ModuleParameterDef& def)
{
    // The maximum need not be a whole number of steps above the minimum, so it is accepted first.
    // A fixed parameter, with equal bounds, also ends here.
    if (value == def.maxValue)
        return true;
    // The nearest step count is turned back into a value in double precision and rounded to float
    // once, then compared without tolerance. With minimum 0.2 and step 0.01, 0.58 gives 38 steps
    // and returns to 0.58.
    const double steps = std::round ((static_cast<double> (value) - def.minValue) / def.step);
    return static_cast<float> (def.step * steps + def.minValue) == value;
}
} // namespace

TEST (SeededChains, KnownSeedsGiveKnownChains)
{
    const auto one = Models::generateChainFromSeed (1);
    EXPECT_EQ (modulesOf (one), (std::vector<std::string> { "paulstretch", "highpass", "spectral_blur", "shimmer_reverb" }));
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ (one[i].id, static_cast<int> (i));
    // These values pin the random sequence itself, not just the choice of modules.
    EXPECT_EQ (one[0].params.at ("stretch_factor"), 64.0f);
    EXPECT_EQ (one[0].params.at ("window_size_sec"), 0.8f);
    EXPECT_EQ (one[0].params.at ("phase_seed"), 590113.0f);

    EXPECT_EQ (modulesOf (Models::generateChainFromSeed (2)),
               (std::vector<std::string> { "paulstretch", "lowpass", "tremolo", "reverb", "stereo_width" }));
    EXPECT_EQ (modulesOf (Models::generateChainFromSeed (42)),
               (std::vector<std::string> { "paulstretch", "lowpass", "tape_saturation", "pitch_drift", "reverb" }));

    // Seed 0 stands for seed 1.
    EXPECT_TRUE (sameChain (Models::generateChainFromSeed (0), one));
    EXPECT_TRUE (sameChain (Models::generateChainFromSeed (12345), Models::generateChainFromSeed (12345)));
}

TEST (SeededChains, EveryChainKeepsTheRules)
{
    const auto& excluded = std::vector<std::string> { "normalize",         "fade",    "reverse", "stutter", "glitch",
                                                      "frequency_shifter", "ring_mod" };
    for (uint32_t seed : { 0u, 1u, 2u, 3u, 7u, 42u, 99u, 1000u, 65535u, 123456789u, 0xFFFFFFFFu, 0x80000000u })
    {
        for (uint32_t offset = 0; offset < 40; ++offset)
        {
            // Unsigned addition wraps around, so 0xFFFFFFFF plus 7919 becomes 7918 and the large
            // seeds are valid starting points too.
            const uint32_t s = seed + offset * 7919u;
            SCOPED_TRACE (s);
            const auto chain = Models::generateChainFromSeed (s);
            ASSERT_GE (chain.size(), 3u);
            ASSERT_LE (chain.size(), 6u);
            EXPECT_TRUE (Models::isSourceModule (chain[0].module));

            std::unordered_set<std::string> ids;
            int sources = 0, filters = 0, spaces = 0;
            for (const auto& item : chain)
            {
                // The set holds only the earlier items at this point. As conflicts hold both ways,
                // checking each item against its predecessors covers every pair. A module does not
                // conflict with itself, so the insertion below is what detects repeats.
                EXPECT_FALSE (Models::hasConflict (item.module, ids)) << item.module;
                EXPECT_TRUE (ids.insert (item.module).second) << "twice: " << item.module;
                EXPECT_EQ (std::count (excluded.begin(), excluded.end(), item.module), 0) << item.module;
                sources += Models::isSourceModule (item.module);
                filters += item.module == "lowpass" || item.module == "highpass";
                spaces += item.module == "reverb" || item.module == "shimmer_reverb" || item.module == "delay";
                EXPECT_FALSE (item.bypassed);
                EXPECT_EQ (item.stereoSpread, 0.0f);

                const auto* module = Models::findModule (item.module);
                // Equal sizes together with a lookup of each catalog id show that the item has
                // exactly the catalog's parameters, with no right-channel keys.
                ASSERT_EQ (item.params.size(), module->params.size());
                for (const auto& def : module->params)
                {
                    const float v = item.params.at (def.id);
                    EXPECT_GE (v, def.minValue) << item.module << "." << def.id;
                    EXPECT_LE (v, def.maxValue) << item.module << "." << def.id;
                    EXPECT_TRUE (onStepGrid (v, def)) << item.module << "." << def.id << " = " << v;
                }
                if (item.module == "spectral_gate")
                {
                    // Drawn chains must leave this switch at 0, although its value would otherwise
                    // come from a draw like the rest.
                    EXPECT_EQ (item.params.at ("inverse"), 0.0f);
                }
            }
            EXPECT_EQ (sources, 1);
            EXPECT_EQ (filters, 1);
            EXPECT_GE (spaces, 1);
            // Tiers may repeat but not go back, judged by the numeric order of the enumerators.
            // Reordering the enumeration would therefore change what this accepts.
            for (size_t i = 1; i < chain.size(); ++i)
                EXPECT_LE (static_cast<int> (Models::findModule (chain[i - 1].module)->tier),
                           static_cast<int> (Models::findModule (chain[i].module)->tier));
        }
    }
}

TEST (LegacySeeds, RebuildTheStyleChainWithTheSliderValue)
{
    // The arguments are chaos, seed, style, slider position and brightness.
    const auto chain = Models::generateFromLegacySeed (40, 1, "choral", 20, 0);
    EXPECT_EQ (modulesOf (chain),
               (std::vector<std::string> { "paulstretch", "lowpass", "formant", "reverb", "stereo_width", "breathing" }));
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ (chain[i].id, static_cast<int> (i));
    EXPECT_EQ (chain[0].params.at ("stretch_factor"), 22.4f); // not snapped to the step of 1

    // Brightness plays no part.
    EXPECT_TRUE (sameChain (chain, Models::generateFromLegacySeed (40, 1, "choral", 20, -77)));

    // The slider is not one straight line: positions 0 and 100 give 12 and 100, which would put
    // position 20 at 29.6, but the value above is 22.4.
    EXPECT_EQ (Models::generateFromLegacySeed (40, 1, "choral", 0, 0)[0].params.at ("stretch_factor"), 12.0f);
    EXPECT_EQ (Models::generateFromLegacySeed (40, 1, "choral", 100, 0)[0].params.at ("stretch_factor"), 100.0f);
}

TEST (LegacySeeds, ChaosChangesTheDrawsButNotTheModulesOrTheSliderValue)
{
    // Only chaos differs between the three chains, so any difference in their values comes from
    // it.
    const auto low = Models::generateFromLegacySeed (10, 9, "vintage", 50, 0);
    const auto mid = Models::generateFromLegacySeed (40, 9, "vintage", 50, 0);
    const auto high = Models::generateFromLegacySeed (80, 9, "vintage", 50, 0);
    EXPECT_EQ (modulesOf (low), modulesOf (mid));
    EXPECT_EQ (modulesOf (low), modulesOf (high));
    EXPECT_EQ (low[0].params.at ("stretch_factor"), mid[0].params.at ("stretch_factor"));
    EXPECT_EQ (low[0].params.at ("stretch_factor"), high[0].params.at ("stretch_factor"));
    // The second item is compared because the first one holds the parameter set by the slider.
    EXPECT_NE (low[1].params, mid[1].params);
    EXPECT_NE (mid[1].params, high[1].params);

    // Every drawn value lies on its grid inside the full catalog range; only the slider's
    // own parameter is set off the grid.
    for (const auto* chain : { &low, &mid, &high })
        for (const auto& item : *chain)
            for (const auto& def : Models::findModule (item.module)->params)
            {
                const float v = item.params.at (def.id);
                EXPECT_GE (v, def.minValue);
                EXPECT_LE (v, def.maxValue);
                // The slider's parameter is exempt from the grid, as a position can give 22.4
                // where the step is 1, but the bounds above still apply to it.
                if (! (item.module == "paulstretch" && def.id == "stretch_factor"))
                {
                    EXPECT_TRUE (onStepGrid (v, def)) << item.module << "." << def.id << " = " << v;
                }
            }
}

TEST (LegacySeeds, RandomOrUnknownStylesFallBackToTheSeededChain)
{
    // Chaos and slider differ between the two calls below, yet both must equal this chain, so the
    // fallback uses nothing but the seed.
    const auto expected = Models::generateChainFromSeed (77);
    EXPECT_TRUE (sameChain (Models::generateFromLegacySeed (50, 77, "random", 30, 0), expected));
    EXPECT_TRUE (sameChain (Models::generateFromLegacySeed (90, 77, "no_such_style", 80, 10), expected));
}

TEST (LegacySeeds, PercentSlidersDriveAFractionOfTheParameter)
{
    // A "%" slider used to land every value at the parameter's maximum.
    const auto retro = Models::generateFromLegacySeed (35, 5, "retro", 30, 20);
    // The item is searched for by module, so this check does not depend on its position in the
    // chain.
    const auto shimmer = std::find_if (retro.begin(), retro.end(), [] (const ChainItem& i) { return i.module == "shimmer_reverb"; });
    ASSERT_NE (shimmer, retro.end());
    EXPECT_FLOAT_EQ (shimmer->params.at ("shimmer_amount"), 0.245f); // (30% of 65 + 5) / 100

    const auto chimera = Models::generateFromLegacySeed (55, 5, "chimera", 65, 0);
    const auto cross = std::find_if (
        chimera.begin(), chimera.end(), [] (const ChainItem& i) { return i.module == "spectral_crosssynth"; });
    ASSERT_NE (cross, chimera.end());
    EXPECT_FLOAT_EQ (cross->params.at ("morph_depth"), 0.65f);
    const auto* def = findParam ("spectral_crosssynth", "morph_depth");
    // The ends of the slider must hit the catalog bounds exactly. Index 1 relies on the style
    // placing spectral_crosssynth second; for a module without this parameter the lookup would
    // throw.
    EXPECT_EQ (Models::generateFromLegacySeed (55, 5, "chimera", 0, 0)[1].params.at ("morph_depth"), def->minValue);
    EXPECT_EQ (Models::generateFromLegacySeed (55, 5, "chimera", 100, 0)[1].params.at ("morph_depth"), def->maxValue);

    // A unitless slider takes the value as it is.
    const auto spectral = Models::generateFromLegacySeed (15, 5, "spectral", 50, 0);
    EXPECT_FLOAT_EQ (spectral[2].params.at ("blur_amount"), 5.5f); // 0.5 * 9 + 1
}
