// The Dreamscape styles and factory presets as the user sees them.

#include "model/data_models.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantelo;

TEST (StyleCatalog, ListsTheStylesInGridOrder)
{
    const auto& styles = Models::allStyles();
    ASSERT_EQ (styles.size(), 22u);
    const char* ids[] = { "random", "lumineux", "sombre", "chaud", "spatial", "vintage", "choral", "minimal",
                          "aquatique", "spectral", "evolutif", "resonant", "retro", "brumeux", "pulsant", "alien",
                          "nuage", "organique", "drone_profond", "cristallin", "chimera", "sacred" };
    for (size_t i = 0; i < styles.size(); ++i)
    {
        EXPECT_EQ (styles[i].id, ids[i]);
        EXPECT_EQ (styles[i].isRandom, i == 0) << ids[i];
    }
    EXPECT_TRUE (styles[0].modules.empty());
    EXPECT_EQ (styles[0].name, "Random");
    EXPECT_EQ (styles[0].macroModule, "paulstretch");
    EXPECT_EQ (styles[10].modules.size(), 9u);
    EXPECT_EQ (styles[18].name, "Deep Drone");
    EXPECT_EQ (styles[21].description, "Ancient ritual drones - resonator harmonics shaped by vocal formants");
    EXPECT_EQ (&Models::allStyles(), &styles);
}

TEST (StyleCatalog, StretchSliderMapping)
{
    struct Case
    {
        const char* style;
        const char* module;
        const char* param;
        const char* label;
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
        ASSERT_NE (s, nullptr) << c.style;
        EXPECT_EQ (s->macroModule, c.module) << c.style;
        EXPECT_EQ (s->macroParam, c.param) << c.style;
        EXPECT_EQ (s->macroLabel, c.label) << c.style;
        EXPECT_EQ (s->macroMin, c.min) << c.style;
        EXPECT_EQ (s->macroMax, c.max) << c.style;
        EXPECT_EQ (s->macroUnit, c.unit) << c.style;
    }
}

TEST (StyleCatalog, EveryStyleNamesCatalogModulesAndItsOwnMacro)
{
    for (const auto& s : Models::allStyles())
    {
        SCOPED_TRACE (s.id);
        for (const auto& m : s.modules)
            EXPECT_NE (Models::findModule (m), nullptr) << m;
        const auto* macro = Models::findModule (s.macroModule);
        ASSERT_NE (macro, nullptr);
        EXPECT_TRUE (std::any_of (macro->params.begin(), macro->params.end(),
                                  [&] (const ModuleParameterDef& p) { return p.id == s.macroParam; }));
        if (! s.isRandom)
        {
            EXPECT_NE (std::find (s.modules.begin(), s.modules.end(), s.macroModule), s.modules.end());
        }
    }
}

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
    EXPECT_EQ (deep->targetDuration, 5.0f);

    const auto* tape = Models::findPreset ("tape_memories");
    ASSERT_NE (tape, nullptr);
    EXPECT_EQ (tape->targetDuration, 2.5f);
    EXPECT_EQ (tape->description, "Lo-fi nostalgia and analog warmth");

    for (const auto& p : presets)
    {
        EXPECT_NE (Models::findStyle (p.styleId), nullptr) << p.id;
        EXPECT_GE (p.chaos, 0);
        EXPECT_LE (p.chaos, 100);
        EXPECT_GE (p.brightness, -100);
        EXPECT_LE (p.brightness, 100);
    }
}

TEST (PresetCatalog, FindsPresetsOnlyByExactId)
{
    EXPECT_EQ (Models::findPreset ("choral"), nullptr);
    EXPECT_EQ (Models::findPreset ("Dreamy Voice"), nullptr);
    ASSERT_NE (Models::findPreset ("dreamy_voice"), nullptr);
    EXPECT_EQ (Models::findPreset ("dreamy_voice")->styleId, "choral");
}
