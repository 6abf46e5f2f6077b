// The built-in style, factory-preset and brightness tables: ids, lookups, counts, the
// fallback record, and the order the chain runner draws a plan's parameters in.

#include "generation/dreamscape_plan.h"
#include "generation/style_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vantelo;

namespace
{
// Adds up the parameters inside each module's table, so the result is the number of single ranges.
// Calling size() on the map itself counts modules instead, as the synthwave_dreams check does.
int rangeCount (const ParamRangeMap& map)
{
    int n = 0;
    for (const auto& [module, params] : map)
        n += static_cast<int> (params.size());
    return n;
}

// Compares whole ids, so a module counts as present only on an exact match.
bool inChain (const std::vector<std::string>& chain, const std::string& id)
{
    return std::find (chain.begin(), chain.end(), id) != chain.end();
}

// Checks one stored range at both ends with exact float equality, so callers must write the same
// literal as the table, such as 0.1f. A failed ASSERT leaves only this helper: the calling test
// carries on with its next check.
void expectRange (const ParamRangeMap& map, const char* module, const char* param, float lo, float hi)
{
    // Both presence checks must come before the at() calls below, which would throw on a missing
    // key and hide which module or parameter was absent.
    ASSERT_TRUE (map.count (module)) << module;
    ASSERT_TRUE (map.at (module).count (param)) << module << "." << param;
    EXPECT_EQ (map.at (module).at (param).min, lo) << module << "." << param;
    EXPECT_EQ (map.at (module).at (param).max, hi) << module << "." << param;
}

// Returns the parameter names in the order the table iterates, without sorting, because that order
// is itself what the plan test compares.
std::vector<std::string> namesOf (const ParamTable& params)
{
    std::vector<std::string> order;
    for (const auto& [n, r] : params)
        order.push_back (n);
    return order;
}
} // namespace

TEST (StyleTable, ListsTwentyTwoStylesInTableOrderOnce)
{
    const auto& names = getAllStyleNames();
    // Stops the test on a wrong size, since front(), back() and the fixed indexes up to 9 need a
    // list at least that long.
    ASSERT_EQ (names.size(), 22u);
    EXPECT_EQ (names.front(), "random");
    EXPECT_EQ (names[1], "lumineux");
    EXPECT_EQ (names[9], "spectral");
    EXPECT_EQ (names.back(), "sacred");
    // A set drops repeats, so it keeps 22 entries only if no name is listed twice.
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()).size(), 22u);
}

// The random record names a knob module although its chain is empty. It therefore breaks the rule
// that a knob's module is in the chain, and the per-style test leaves it out.
TEST (StyleTable, RandomStyleHasNoChainAndTheDefaultKnob)
{
    const auto s = getStyleData ("random");
    EXPECT_TRUE (s.isRandom);
    EXPECT_TRUE (s.moduleChain.empty());
    EXPECT_TRUE (s.paramRanges.empty());
    EXPECT_EQ (s.intensityModule, "paulstretch");
    EXPECT_EQ (s.intensityParam, "stretch_factor");
    EXPECT_EQ (s.intensityMin, 3.0f);
    EXPECT_EQ (s.intensityMax, 100.0f);
}

TEST (StyleTable, UnknownIdsGetTheFallbackRecord)
{
    // The near misses show that ids match exactly: a capital letter or a trailing space is enough
    // to miss, and "RANDOM" does not count as the random style.
    for (const char* id : { "", "nope", "Lumineux", "lumineux ", "RANDOM" })
    {
        const auto s = getStyleData (id);
        EXPECT_FALSE (s.isRandom) << id;
        EXPECT_EQ (s.moduleChain, (std::vector<std::string> { "paulstretch", "lowpass", "reverb" })) << id;
        // The three lowpass ranges checked below use up this whole count, so paulstretch and
        // reverb are in the fallback chain without any range of their own.
        EXPECT_EQ (rangeCount (s.paramRanges), 3) << id;
        expectRange (s.paramRanges, "lowpass", "cutoff", 2000, 5000);
        expectRange (s.paramRanges, "lowpass", "resonance", 0, 0.1f);
        // Equal ends leave a single possible value, here an order of 2.
        expectRange (s.paramRanges, "lowpass", "order", 2, 2);
        EXPECT_EQ (s.intensityParam, "stretch_factor") << id;
    }
}

TEST (StyleTable, EveryStyleHoldsItsRangeCountAndRangesOnlyItsOwnModules)
{
    // Twenty-one rows: the 22 listed styles less "random". No row expects 3, the fallback's count,
    // so an id that stopped resolving would fail here rather than pass as the fallback.
    const std::pair<const char*, int> counts[] = {
        { "lumineux", 19 }, { "sombre", 12 },    { "chaud", 20 },         { "spatial", 23 },    { "vintage", 20 },
        { "choral", 18 },   { "minimal", 17 },   { "aquatique", 9 },      { "spectral", 16 },   { "evolutif", 20 },
        { "resonant", 14 }, { "retro", 44 },     { "brumeux", 24 },       { "pulsant", 17 },    { "alien", 33 },
        { "nuage", 16 },    { "organique", 13 }, { "drone_profond", 13 }, { "cristallin", 11 }, { "chimera", 30 },
        { "sacred", 34 },
    };
    for (const auto& [id, count] : counts)
    {
        const auto s = getStyleData (id);
        EXPECT_FALSE (s.isRandom) << id;
        EXPECT_EQ (rangeCount (s.paramRanges), count) << id;
        // This goes one way only: a range must belong to a chained module, but a chained module
        // may have no ranges.
        for (const auto& [module, params] : s.paramRanges)
            EXPECT_TRUE (inChain (s.moduleChain, module)) << id << ": " << module;
        // Ranges are keyed by module name, so two uses of one module in a chain could not have
        // separate ranges.
        EXPECT_EQ (std::set<std::string> (s.moduleChain.begin(), s.moduleChain.end()).size(), s.moduleChain.size()) << id;
        EXPECT_TRUE (inChain (s.moduleChain, s.intensityModule)) << id;

        // Four styles start from a freeze and move another parameter with the knob.
        const bool freezeStyle = s.moduleChain.front() == "spectral_freeze";
        // Comparing the two booleans tests both directions: a freeze style must not use
        // stretch_factor, and any other style must use it.
        EXPECT_EQ (freezeStyle, s.intensityParam != "stretch_factor") << id;
        EXPECT_TRUE (freezeStyle || s.moduleChain.front() == "paulstretch") << id;
    }
}

// Samples actual values, which the counts above cannot see. The three knobs read here differ from
// stretch_factor, so by the previous test these are freeze styles.
TEST (StyleTable, StyleRecordsHoldTheirChainsKnobsAndValues)
{
    const auto sacred = getStyleData ("sacred");
    EXPECT_EQ (sacred.moduleChain,
               (std::vector<std::string> {
                   "spectral_freeze", "resonator", "formant", "spectral_blur", "reverb", "breathing", "stereo_width" }));
    EXPECT_EQ (sacred.intensityModule, "spectral_blur");
    EXPECT_EQ (sacred.intensityParam, "blur_amount");
    EXPECT_EQ (sacred.intensityMin, 1.0f);
    EXPECT_EQ (sacred.intensityMax, 10.0f);
    expectRange (sacred.paramRanges, "formant", "formant_shift", -30, 30);

    const auto retro = getStyleData ("retro");
    EXPECT_EQ (retro.intensityParam, "shimmer_amount");
    EXPECT_EQ (retro.intensityMin, 0.05f);
    EXPECT_EQ (retro.intensityMax, 0.7f);
    expectRange (retro.paramRanges, "tape_saturation", "flutter_depth", 0.0003f, 0.0006f);

    const auto chimera = getStyleData ("chimera");
    EXPECT_EQ (chimera.intensityModule, "spectral_crosssynth");
    EXPECT_EQ (chimera.intensityParam, "morph_depth");
    EXPECT_EQ (chimera.intensityMax, 1.0f);

    // Counting on the outer map asks whether the module has any entry at all, so an empty table
    // left under that name would fail too.
    EXPECT_FALSE (getStyleData ("spectral").paramRanges.count ("stereo_width"));
    EXPECT_FALSE (getStyleData ("evolutif").paramRanges.count ("reverb"));
    expectRange (getStyleData ("cristallin").paramRanges, "highpass", "cutoff", 60, 400);
    expectRange (getStyleData ("lumineux").paramRanges, "lowpass", "lfo_enabled", 0, 0);
}

// Each case plans with its own style, preset and brightness while the other arguments stay fixed,
// then reads one module's table back. For example, spectral_floor is ninth for plain retro but
// last for sacred at brightness -80.
TEST (StyleTable, PlansDrawInTheRecordedOrder)
{
    // Draw orders recorded from the engine before the tables kept their own order. The
    // same eleven freeze parameters draw in three orders: each table's order follows the
    // order its entries arrived in, so a reordered table entry or merge moves a seed.
    using Names = std::vector<std::string>;
    const InputTone tone;
    const struct
    {
        const char* style;
        const char* preset;
        int brightness;
        const char* module;
        Names order;
    } cases[] = {
        { "retro",
          "",
          0,
          "spectral_freeze",
          { "freeze_duration",
            "organic",
            "freeze_position",
            "capture_width",
            "spectral_smoothing",
            "spectral_tilt",
            "phase_smoothing",
            "magnitude_drift",
            "spectral_floor",
            "drift_speed",
            "breathe_depth" } },
        { "sacred",
          "",
          -80,
          "spectral_freeze",
          { "freeze_duration",
            "organic",
            "freeze_position",
            "capture_width",
            "spectral_smoothing",
            "spectral_tilt",
            "phase_smoothing",
            "magnitude_drift",
            "drift_speed",
            "breathe_depth",
            "spectral_floor" } },
        { "lumineux",
          "frozen_time",
          60,
          "spectral_freeze",
          { "freeze_duration",
            "organic",
            "spectral_smoothing",
            "spectral_tilt",
            "phase_smoothing",
            "spectral_floor",
            "drift_speed",
            "breathe_depth",
            "magnitude_drift",
            "capture_width",
            "freeze_position" } },
        { "sacred", "", -80, "reverb", { "room_size", "damping", "wet" } },
        { "chaud", "", 0, "breathing", { "breath_rate", "depth", "asymmetry", "drift", "humanize", "warmth" } },
    };
    for (const auto& c : cases)
    {
        const auto plan = planDreamscape (c.style, c.preset, 50, c.brightness, 50, 5.0f, 1, tone);
        // Vector equality covers both length and order, so an extra, lost or moved parameter
        // fails. Both channels must give the same order.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (namesOf (channelTable (plan.ranges.at (c.module), ch)), c.order) << c.style << " " << c.module;
    }
}

TEST (FactoryPresets, ListsFifteenIdsAndTheirStyles)
{
    const auto& ids = getAllFactoryPresetIds();
    ASSERT_EQ (ids.size(), 15u);
    EXPECT_EQ (ids.front(), "dreamy_voice");
    EXPECT_EQ (ids.back(), "cosmic_pulse");

    const std::pair<const char*, const char*> styles[] = {
        { "dreamy_voice", "choral" },     { "deep_space", "spatial" },    { "tape_memories", "vintage" },
        { "cathedral", "lumineux" },      { "abyss", "sombre" },          { "pure_silence", "minimal" },
        { "warm_embrace", "chaud" },      { "infinite_drone", "sombre" }, { "frozen_time", "spectral" },
        { "deep_ocean", "aquatique" },    { "dense_fog", "brumeux" },     { "synthwave_dreams", "retro" },
        { "sound_mutation", "evolutif" }, { "alien_contact", "alien" },   { "cosmic_pulse", "pulsant" },
    };
    // The rows stand in list order, so this checks position as well as style. The size assertion
    // above keeps ids[i] in range for all 15 rows.
    for (size_t i = 0; i < std::size (styles); ++i)
    {
        EXPECT_EQ (ids[i], styles[i].first);
        ASSERT_NE (getFactoryPresetStyle (styles[i].first), nullptr);
        // Compares the text of the two C strings; a plain equality check would compare their
        // addresses.
        EXPECT_STREQ (getFactoryPresetStyle (styles[i].first), styles[i].second);
    }
    // A null style is how an unknown preset id is told apart. An empty override map cannot do
    // that, because deep_space is a known preset and has one too.
    EXPECT_EQ (getFactoryPresetStyle ("starlight"), nullptr);
    EXPECT_EQ (getFactoryPresetStyle (""), nullptr);
}

// Entries less added gives how many of the style's own ranges a preset replaces. For deep_ocean
// that is 31 - 22 = 9, all of aquatique's 9; for pure_silence 16 - 3 = 13 of minimal's 17.
TEST (FactoryPresets, OverridesCountAndStayInsideTheirStylesChain)
{
    // preset, entries, entries the style does not range itself
    const std::tuple<const char*, int, int> cases[] = {
        { "dreamy_voice", 1, 0 },    { "deep_space", 0, 0 },     { "tape_memories", 1, 0 }, { "cathedral", 1, 0 },
        { "abyss", 1, 0 },           { "pure_silence", 16, 3 },  { "warm_embrace", 21, 3 }, { "infinite_drone", 10, 3 },
        { "frozen_time", 28, 12 },   { "deep_ocean", 31, 22 },   { "dense_fog", 20, 0 },    { "synthwave_dreams", 44, 0 },
        { "sound_mutation", 13, 4 }, { "alien_contact", 19, 1 }, { "cosmic_pulse", 14, 4 },
    };
    for (const auto& [id, entries, added] : cases)
    {
        const auto overrides = getFactoryPresetOverrides (id);
        const auto style = getStyleData (getFactoryPresetStyle (id));
        EXPECT_EQ (rangeCount (overrides), entries) << id;
        int newToStyle = 0;
        for (const auto& [module, params] : overrides)
        {
            EXPECT_TRUE (inChain (style.moduleChain, module)) << id << ": " << module;
            for (const auto& [param, range] : params)
            {
                // Equality is allowed because a preset may pin a parameter to one value, as
                // warm_embrace does with vowel_index at 4.
                EXPECT_LE (range.min, range.max) << id << ": " << module << "." << param;
                const auto m = style.paramRanges.find (module);
                // The end() test must come first, since m cannot be read when the style has no
                // table for that module. In that case each of the module's parameters counts as
                // new.
                newToStyle += (m == style.paramRanges.end() || m->second.count (param) == 0) ? 1 : 0;
            }
        }
        EXPECT_EQ (newToStyle, added) << id;
    }
}

TEST (FactoryPresets, UnknownIdsHaveNoOverridesAndKnownOnesTheirValues)
{
    // A known preset without overrides sits among the unknown ids on purpose: both give an empty
    // map. "Dreamy_voice" shows that case matters here as well.
    for (const char* id : { "deep_space", "", "starlight", "Dreamy_voice" })
        EXPECT_TRUE (getFactoryPresetOverrides (id).empty()) << id;

    const auto dreamy = getFactoryPresetOverrides ("dreamy_voice");
    EXPECT_EQ (rangeCount (dreamy), 1);
    expectRange (dreamy, "lowpass", "cutoff", 1200, 3200);

    // This counts modules, not ranges: the preset's 44 ranges are spread over 8 modules.
    EXPECT_EQ (getFactoryPresetOverrides ("synthwave_dreams").size(), 8u);

    const auto ocean = getFactoryPresetOverrides ("deep_ocean");
    expectRange (ocean, "lowpass", "lfo_shape", 0, 0);
    for (const char* p : { "stages", "feedback", "wet", "center_freq" })
        EXPECT_TRUE (ocean.at ("phaser").count (p)) << p;
    expectRange (getFactoryPresetOverrides ("pure_silence"), "paulstretch", "stretch_factor", 40, 60);
    expectRange (getFactoryPresetOverrides ("warm_embrace"), "formant", "vowel_index", 4, 4);
}

TEST (BrightnessTables, ParameterOverridesFollowTheirBands)
{
    // The pairs sit on both sides of each band edge: -50 still gets 14 overrides and -49 only 2,
    // while 49 gets none and 50 gets 6. Values far past 100 either way stay in the outermost band.
    const std::pair<int, int> cases[] = {
        { -1000, 14 }, { -100, 14 }, { -50, 14 }, { -49, 2 }, { -20, 2 }, { -19, 0 },
        { 0, 0 },      { 20, 0 },    { 49, 0 },   { 50, 6 },  { 100, 6 }, { 1000, 6 },
    };
    for (const auto& [brightness, count] : cases)
        EXPECT_EQ (rangeCount (getBrightnessParamOverrides (brightness)), count) << brightness;

    // One value from each band that has overrides, since two bands could swap contents of equal
    // size without changing a count.
    expectRange (getBrightnessParamOverrides (-80), "reverb", "room_size", 0.7f, 0.95f);
    expectRange (getBrightnessParamOverrides (-30), "formant", "vowel_index", 2, 4);
    expectRange (getBrightnessParamOverrides (70), "spectral_blur", "blur_amount", 0.5f, 0.85f);
}

TEST (BrightnessTables, WeightFactorsFollowTheirBands)
{
    // The dark edges match the parameter overrides, but the bright side has an extra band from 20
    // to 49. At brightness 30, five weights change while no parameter range does.
    const std::pair<int, size_t> cases[] = {
        { -1000, 12 }, { -50, 12 }, { -49, 6 }, { -20, 6 }, { -19, 0 },  { 0, 0 },
        { 19, 0 },     { 20, 5 },   { 49, 5 },  { 50, 10 }, { 100, 10 }, { 1000, 10 },
    };
    for (const auto& [brightness, count] : cases)
        EXPECT_EQ (getBrightnessWeightAdjustments (brightness).size(), count) << brightness;

    // The lowpass factor moves against brightness: 2.5 at -60 and 0.6 at 30. The lookups use at(),
    // so a module missing from its band throws instead of reading as zero.
    EXPECT_EQ (getBrightnessWeightAdjustments (50).at ("pitch"), 0.5f);
    EXPECT_EQ (getBrightnessWeightAdjustments (-60).at ("lowpass"), 2.5f);
    EXPECT_EQ (getBrightnessWeightAdjustments (30).at ("lowpass"), 0.6f);
}
