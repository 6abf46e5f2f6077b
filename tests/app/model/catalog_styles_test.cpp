// The Dreamscape styles and factory presets as the user sees them.

#include "generation/dreamscape_plan.h"
#include "generation/style_tables.h"
#include "pages/dreamscape_choice.h"
#include "model/data_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vantelo;

// Position matters as well as content: PreviewOfEveryStyleIsTheChainTheEngineRuns hands a list
// index to dreamscape::previewModules, so a reordered catalog would make a grid position stand for
// another style.
TEST (StyleCatalog, ListsTheStylesInGridOrder)
{
    const auto& styles = Models::allStyles();
    // Must stop the test on a mismatch, because the loop below indexes ids by the catalog's size
    // and a 23rd style would read past the end of the array.
    ASSERT_EQ (styles.size(), 22u);
    const char* ids[] = { "random",    "lumineux",  "sombre",        "chaud",      "spatial", "vintage", "choral",  "minimal",
                          "aquatique", "spectral",  "evolutif",      "resonant",   "retro",   "brumeux", "pulsant", "alien",
                          "nuage",     "organique", "drone_profond", "cristallin", "chimera", "sacred" };
    for (size_t i = 0; i < styles.size(); ++i)
    {
        EXPECT_EQ (styles[i].id, ids[i]);
        // The flag belongs to the first entry alone, so the expected value comes straight from the
        // index.
        EXPECT_EQ (styles[i].isRandom, i == 0) << ids[i];
    }
    // Random carries no module list of its own but still names a macro module, so its slider has
    // something to describe.
    EXPECT_TRUE (styles[0].modules.empty());
    EXPECT_EQ (styles[0].name, "Random");
    EXPECT_EQ (styles[0].macroModule, "paulstretch");
    EXPECT_EQ (styles[10].modules.size(), 10u);
    EXPECT_EQ (styles[18].name, "Deep Drone");
    EXPECT_EQ (styles[21].description, "Ancient ritual drones - resonator harmonics shaped by vocal formants");
}

TEST (StyleCatalog, StretchSliderMapping)
{
    struct Case
    {
        const char* style;
        const char* module;
        const char* param;
        const char* label;
        // Limits in slider units, which are whole numbers. With the unit "%" they are a hundred
        // times the engine's values, so 5 to 70 stands for 0.05 to 0.70.
        int min, max;
        const char* unit;
    };
    const Case cases[] = {
        { "choral", "paulstretch", "stretch_factor", "Stretch", 3, 100, "x" },
        { "random", "paulstretch", "stretch_factor", "Stretch", 3, 100, "x" },
        { "spectral", "spectral_blur", "blur_amount", "Blur Amount", 1, 10, "" },
        { "retro", "shimmer_reverb", "shimmer_amount", "Glow", 5, 70, "%" },
        { "chimera", "spectral_crosssynth", "morph_depth", "Fusion", 0, 100, "%" },
        { "sacred", "spectral_blur", "blur_amount", "Halo", 1, 10, "" },
    };
    for (const auto& c : cases)
    {
        const auto* s = Models::findStyle (c.style);
        // Ends the test on an unknown id, since the checks below dereference the pointer.
        ASSERT_NE (s, nullptr) << c.style;
        EXPECT_EQ (s->macroModule, c.module) << c.style;
        EXPECT_EQ (s->macroParam, c.param) << c.style;
        EXPECT_EQ (s->macroLabel, c.label) << c.style;
        EXPECT_EQ (s->macroMin, c.min) << c.style;
        EXPECT_EQ (s->macroMax, c.max) << c.style;
        EXPECT_EQ (s->macroUnit, c.unit) << c.style;
    }
}

// Guards the links between tables that are held together only by strings: a misspelt module or
// parameter id would compile and show up only as a failed lookup.
TEST (StyleCatalog, EveryStyleNamesCatalogModulesAndItsOwnMacro)
{
    for (const auto& s : Models::allStyles())
    {
        SCOPED_TRACE (s.id);
        for (const auto& m : s.modules)
            EXPECT_NE (Models::findModule (m), nullptr) << m;
        const auto* macro = Models::findModule (s.macroModule);
        // An ASSERT inside the loop leaves the whole test, so the styles after the first one with
        // an unknown macro module go unchecked in that run.
        ASSERT_NE (macro, nullptr);
        EXPECT_TRUE (std::any_of (
            macro->params.begin(), macro->params.end(), [&] (const ModuleParameterDef& p) { return p.id == s.macroParam; }));
        // Random is left out because its module list is empty and its macro module could never be
        // found there. For the others, a macro outside the list would give a slider that changes
        // nothing in the chain.
        if (! s.isRandom)
        {
            EXPECT_NE (std::find (s.modules.begin(), s.modules.end(), s.macroModule), s.modules.end());
        }
    }
}

// Ids and display names are separate: "lumineux" is found and is shown as "Luminous", while the
// display name finds nothing. "Random" fails on its capital letter alone, as the id is "random".
TEST (StyleCatalog, FindsStylesOnlyByExactId)
{
    EXPECT_EQ (Models::findStyle ("Luminous"), nullptr);
    EXPECT_EQ (Models::findStyle ("Random"), nullptr);
    EXPECT_EQ (Models::findStyle (""), nullptr);
    ASSERT_NE (Models::findStyle ("lumineux"), nullptr);
    EXPECT_EQ (Models::findStyle ("lumineux")->name, "Luminous");
}

TEST (PresetCatalog, ListsThePresetsWithTheirSliderValues)
{
    const auto& presets = Models::allPresets();
    ASSERT_EQ (presets.size(), 20u);
    EXPECT_EQ (presets[0].id, "dreamy_voice");
    EXPECT_EQ (presets[19].id, "ancient_chant");

    const auto* deep = Models::findPreset ("deep_ocean");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->name, "Deep Ocean");
    EXPECT_EQ (deep->styleId, "aquatique");
    EXPECT_EQ (deep->chaos, 30);
    EXPECT_EQ (deep->brightness, -85);
    EXPECT_EQ (deep->stretchIntensity, 50);
    // Exact comparison works here, because 5.0 and the 2.5 below have exact float representations.
    EXPECT_EQ (deep->targetDuration, 5.0f);

    const auto* tape = Models::findPreset ("tape_memories");
    ASSERT_NE (tape, nullptr);
    EXPECT_EQ (tape->targetDuration, 2.5f);
    EXPECT_EQ (tape->description, "Lo-fi nostalgia and analog warmth");

    // Applies to the whole list what the two samples above cannot show: a preset's style id
    // resolves, chaos stays within 0 to 100 and brightness within -100 to 100, both ends included.
    for (const auto& p : presets)
    {
        EXPECT_NE (Models::findStyle (p.styleId), nullptr) << p.id;
        EXPECT_GE (p.chaos, 0);
        EXPECT_LE (p.chaos, 100);
        EXPECT_GE (p.brightness, -100);
        EXPECT_LE (p.brightness, 100);
    }
}

// "choral" is a style id and the style of dreamy_voice, yet it must not find a preset: the two
// lookups do not share ids.
TEST (PresetCatalog, FindsPresetsOnlyByExactId)
{
    EXPECT_EQ (Models::findPreset ("choral"), nullptr);
    EXPECT_EQ (Models::findPreset ("Dreamy Voice"), nullptr);
    ASSERT_NE (Models::findPreset ("dreamy_voice"), nullptr);
    EXPECT_EQ (Models::findPreset ("dreamy_voice")->styleId, "choral");
}

// What the window says a style will run (its pills, the Save dialog's count and summary,
// a legacy seed's chain) must be the chain the engine plans, module for module and in
// order, whatever the sliders, the input's tone or the seed. The engine's tables decide.
namespace
{
// Turns a chain into one line such as "a -> b", so a failed comparison prints both chains in full
// and shows a change of order at once. An empty chain gives an empty string.
std::string joined (const std::vector<std::string>& ids)
{
    std::string out;
    for (const auto& id : ids)
        out += (out.empty() ? "" : " -> ") + id;
    return out;
}

// Plans a run and keeps only its chain. The stretch intensity (50) and the seed (12345) are the
// same for each call, so differences between calls come from the arguments; a null presetId means
// a style chosen without a preset.
std::vector<std::string> engineChain (const std::string& styleId, const char* presetId, int chaos, int brightness, float minutes,
                                      const InputTone& tone)
{
    return planDreamscape (styleId.c_str(), presetId, chaos, brightness, 50, minutes, 12345u, tone).chain;
}

struct RunCase
{
    int chaos, brightness;
    float minutes;
    InputTone tone;
};

// One neutral case with a default tone, then two that push the sliders and the duration far apart
// with contrasting tones. The chain has to come out the same for all three.
const RunCase runCases[] = {
    { 0, 0, 3.0f, {} },
    { 100, 100, 0.5f, { false, 6000.0f, 18000.0f } },
    { 50, -100, 30.0f, { true, 200.0f, 900.0f } },
};
} // namespace

TEST (StyleCatalog, PreviewOfEveryStyleIsTheChainTheEngineRuns)
{
    const auto& styles = Models::allStyles();
    for (int i = 0; i < static_cast<int> (styles.size()); ++i)
    {
        const auto& style = styles[static_cast<size_t> (i)];
        SCOPED_TRACE (style.id);
        const auto preview = dreamscape::previewModules (nullptr, i);
        EXPECT_EQ (preview.isRandom, getStyleData (style.id).isRandom);
        // Random has no fixed chain to compare, so only its flag is checked.
        if (style.isRandom)
            continue;
        // Together with the loop below this ties three sources to each other: the preview, the
        // catalog's list and the engine's plan.
        EXPECT_EQ (preview.modules, style.modules);
        for (const auto& c : runCases)
            EXPECT_EQ (joined (preview.modules), joined (engineChain (style.id, nullptr, c.chaos, c.brightness, c.minutes, c.tone)))
                << "chaos " << c.chaos << " brightness " << c.brightness;
    }
}

TEST (PresetCatalog, EveryFactoryPresetPreviewsTheChainTheEngineRunsForIt)
{
    // Choosing a preset selects its style; the run passes both ids and the engine may let
    // its own preset table decide the style.
    for (const auto& preset : Models::allPresets())
    {
        SCOPED_TRACE (preset.id);
        const auto* style = Models::findStyle (preset.styleId);
        ASSERT_NE (style, nullptr);
        // A null result means the engine's table names no style for this preset, and there is then
        // nothing to compare.
        if (const char* engineStyle = getFactoryPresetStyle (preset.id))
        {
            EXPECT_EQ (preset.styleId, engineStyle);
        }
        for (const auto& c : runCases)
            EXPECT_EQ (joined (style->modules),
                       joined (engineChain (style->id, preset.id.c_str(), c.chaos, c.brightness, c.minutes, c.tone)));
    }
    // Every preset the engine knows is offered, so none of its overrides goes unused.
    for (const auto& id : getAllFactoryPresetIds())
        EXPECT_NE (Models::findPreset (id), nullptr) << id;
}

// The catalog repeats the engine's module, parameter and limits for the slider, so an edit to
// either table alone fails here.
TEST (StyleCatalog, StretchSliderDrivesTheParameterTheEngineSets)
{
    for (const auto& style : Models::allStyles())
    {
        SCOPED_TRACE (style.id);
        const auto engine = getStyleData (style.id);
        EXPECT_EQ (style.macroModule, engine.intensityModule);
        EXPECT_EQ (style.macroParam, engine.intensityParam);
        // A percent slider shows a parameter stored as a fraction.
        const float scale = style.macroUnit == "%" ? 100.0f : 1.0f;
        // Scaling a fraction such as 0.7 by 100 need not give exactly 70 in float, hence a
        // comparison that tolerates rounding.
        EXPECT_FLOAT_EQ (static_cast<float> (style.macroMin), engine.intensityMin * scale);
        EXPECT_FLOAT_EQ (static_cast<float> (style.macroMax), engine.intensityMax * scale);
    }
    // Covers the opposite direction: a style known to the engine but absent from the catalog would
    // not be noticed by the loop above.
    for (const auto& id : getAllStyleNames())
        EXPECT_NE (Models::findStyle (id), nullptr) << id;
}
