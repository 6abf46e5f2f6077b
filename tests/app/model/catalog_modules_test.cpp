// The module catalog, its parameter table and the display texts of parameter values.

#include "model/catalog_tables.h"
#include "model/data_models.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace vantelo;

namespace
{
// Finds a parameter by a linear search and returns a reference into the catalog itself, so callers
// can read several fields without a copy.
const ModuleParameterDef& paramOf (const std::string& moduleId, const std::string& paramId)
{
    const auto* module = Models::findModule (moduleId);
    EXPECT_NE (module, nullptr) << moduleId;
    for (const auto& p : module->params)
        if (p.id == paramId)
            return p;
    // This function returns a value, so a fatal ASSERT cannot be used here. The failure is
    // recorded and the test carries on with an empty definition.
    ADD_FAILURE() << moduleId << "." << paramId << " missing";
    // Static, so that the returned reference stays valid after the call.
    static const ModuleParameterDef none;
    return none;
}
} // namespace

// Pins the catalog's order as well as its contents, comparing row i with module i. Adding, moving
// or removing a module means changing this table, the totals and the indices used below.
TEST (ModuleCatalog, HoldsTheModulesInCodeOrderWithTheirShapes)
{
    struct Row
    {
        const char* id;
        ModuleCategory category;
        ChainTier tier;
        int weight;
        size_t params;
    };
    using C = ModuleCategory;
    using T = ChainTier;
    // Category and tier are separate: "chorus" sits in the spatial category but in the color tier,
    // and "breathing" the other way about, a modulation module in the spatial tier.
    const Row rows[] = {
        { "paulstretch", C::timeStretch, T::source, 3, 3 },
        { "spectral_freeze", C::timeStretch, T::source, 1, 12 },
        { "lowpass", C::filter, T::shape, 2, 7 },
        { "highpass", C::filter, T::shape, 1, 6 },
        { "eq_parametric", C::filter, T::shape, 1, 10 },
        { "reverb", C::spatial, T::spatial, 3, 7 },
        { "shimmer_reverb", C::spatial, T::spatial, 3, 7 },
        { "delay", C::spatial, T::spatial, 2, 7 },
        { "stereo_width", C::spatial, T::spatial, 2, 4 },
        { "chorus", C::spatial, T::color, 3, 4 },
        { "phaser", C::spatial, T::color, 2, 6 },
        { "spectral_blur", C::spectral, T::shape, 2, 3 },
        { "spectral_morph", C::spectral, T::shape, 2, 6 },
        { "spectral_gate", C::spectral, T::shape, 1, 7 },
        { "spectral_crosssynth", C::spectral, T::color, 1, 9 },
        { "tremolo", C::modulation, T::color, 1, 3 },
        { "harmonic_tremolo", C::modulation, T::color, 1, 7 },
        { "polyrhythm_tremolo", C::modulation, T::color, 2, 4 },
        { "breathing", C::modulation, T::spatial, 2, 6 },
        { "micro_drift", C::modulation, T::master, 1, 4 },
        { "temporal_evolution", C::modulation, T::shape, 3, 4 },
        { "ring_mod", C::modulation, T::color, 1, 7 },
        { "pitch", C::pitch, T::shape, 1, 1 },
        { "pitch_drift", C::pitch, T::color, 2, 4 },
        { "harmonic_shift", C::pitch, T::shape, 2, 3 },
        { "frequency_shifter", C::pitch, T::shape, 1, 3 },
        { "chord_layer", C::pitch, T::color, 2, 3 },
        { "resonator", C::pitch, T::color, 1, 6 },
        { "formant", C::pitch, T::color, 1, 4 },
        { "tape_saturation", C::distortion, T::shape, 3, 7 },
        { "bitcrush", C::distortion, T::shape, 1, 5 },
        { "stutter", C::distortion, T::color, 1, 6 },
        { "glitch", C::distortion, T::color, 1, 8 },
        { "compressor", C::dynamics, T::master, 2, 6 },
        { "normalize", C::dynamics, T::master, 1, 1 },
        { "fade", C::utility, T::master, 1, 3 },
        { "reverse", C::utility, T::color, 1, 1 },
    };

    const auto& modules = Models::allModules();
    // Fatal on purpose: with a different size, the loop below could read past the end of rows.
    ASSERT_EQ (modules.size(), std::size (rows));
    size_t totalParams = 0;
    for (size_t i = 0; i < modules.size(); ++i)
    {
        SCOPED_TRACE (rows[i].id);
        EXPECT_EQ (modules[i].id, rows[i].id);
        EXPECT_EQ (modules[i].category, rows[i].category);
        EXPECT_EQ (modules[i].tier, rows[i].tier);
        EXPECT_EQ (modules[i].weight, rows[i].weight);
        EXPECT_EQ (modules[i].params.size(), rows[i].params);
        EXPECT_FALSE (modules[i].description.empty());
        totalParams += modules[i].params.size();
    }
    // The sum of the params column above. It must be updated together with any row whose count
    // changes.
    EXPECT_EQ (totalParams, 194u);
    EXPECT_EQ (modules[0].description, "Extreme time-stretching (12-100x) via FFT phase randomization");
    EXPECT_EQ (modules[22].description, "Pitch shifting (Rubber Band)");
    EXPECT_EQ (modules[36].description, "Time reversal");
}

// An id must match in full, with no folding of case and no trimming. Anything else gives a null
// pointer, which callers have to check before use.
TEST (ModuleCatalog, FindsModulesByExactId)
{
    EXPECT_EQ (Models::findModule ("stretch"), nullptr); // the engine knows it, the catalog does not
    EXPECT_EQ (Models::findModule ("Reverb"), nullptr);
    EXPECT_EQ (Models::findModule (""), nullptr);
    EXPECT_EQ (Models::findModule ("reverb "), nullptr);
    ASSERT_NE (Models::findModule ("reverse"), nullptr);
    // Compares addresses, not contents: the lookup hands out a pointer to the catalog's own entry.
    // "reverse" is the last of the 37, at index 36.
    EXPECT_EQ (Models::findModule ("reverse"), &Models::allModules()[36]);

    // Unordered sets compare without regard to order, so the conflicts may be listed in any
    // sequence.
    EXPECT_EQ (Models::findModule ("pitch")->conflicts,
               (std::unordered_set<std::string> { "harmonic_shift", "chord_layer", "pitch_drift" }));
    EXPECT_TRUE (Models::findModule ("eq_parametric")->conflicts.empty());
}

// If one module names another as a conflict, the other must name it back. "pitch" lists
// "chord_layer", so "chord_layer" has to list "pitch"; otherwise the answer would depend on which
// of the two was added first.
TEST (ModuleCatalog, ConflictsAreSymmetricAndMatchTheChainRules)
{
    for (const auto& module : Models::allModules())
    {
        for (const auto& other : module.conflicts)
        {
            const auto* peer = Models::findModule (other);
            // A conflict that names an unknown module stops the test here, before peer is
            // dereferenced.
            ASSERT_NE (peer, nullptr) << other;
            EXPECT_EQ (peer->conflicts.count (module.id), 1u) << module.id << " / " << other;
            // Asks the chain rule the same question with a chain of one module, so the table and
            // the rule cannot drift apart.
            EXPECT_TRUE (Models::hasConflict (module.id, { other }));
        }
    }
}

TEST (ModuleCatalog, NamesCategoriesAndTiers)
{
    EXPECT_EQ (categoryName (ModuleCategory::timeStretch), "Time Stretch");
    EXPECT_EQ (categorySubtitle (ModuleCategory::spectral), "FFT transformations");
    EXPECT_EQ (categoryName (ModuleCategory::utility), "Utility");
    EXPECT_EQ (categorySubtitle (ModuleCategory::utility), "Fade & reverse");
    // Values outside the enums are made by casts. Names fall back to "Unknown" and the subtitle to
    // empty text, so a bad value still gives something that can be shown.
    EXPECT_EQ (categoryName (static_cast<ModuleCategory> (9)), "Unknown");
    EXPECT_EQ (categorySubtitle (static_cast<ModuleCategory> (9)), "");
    EXPECT_EQ (tierName (ChainTier::source), "Source");
    EXPECT_EQ (tierName (ChainTier::master), "Master");
    EXPECT_EQ (tierName (static_cast<ChainTier> (-2)), "Unknown");
    EXPECT_EQ (tierName (static_cast<ChainTier> (4)), "Unknown");
}

// Several threads ask for the catalog at once and must all receive the same object, since pointers
// from findModule are compared with and kept against that single list.
TEST (ModuleCatalog, IsBuiltOnceForConcurrentFirstCallers)
{
    const std::vector<EffectModuleDef>* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes to its own slot, so no lock is needed. The capture refers to the array
    // element, not to the loop's variable, and so stays valid after the iteration ends.
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = &Models::allModules(); });
    // Joining before the slots are read makes the threads' writes visible here and keeps the array
    // alive until they have finished.
    for (auto& t : threads)
        t.join();
    for (const auto* s : seen)
        EXPECT_EQ (s, &Models::allModules());
}

// Checks the rules that hold across the whole table, where the tests of single rows would miss a
// slip: unique ids, ordered ranges, a positive step, option counts and display scales.
TEST (ParameterTable, EveryDefinitionIsConsistent)
{
    int percent = 0;
    int fullScalePercent = 0;
    for (const auto& module : Models::allModules())
    {
        // A new set for each module: an id may recur in different modules, as "wet" does in
        // "reverb" and "formant", but not within one.
        std::set<std::string> ids;
        for (const auto& p : module.params)
        {
            SCOPED_TRACE (module.id + "." + p.id);
            EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";
            EXPECT_LE (p.minValue, p.defaultValue);
            EXPECT_LE (p.defaultValue, p.maxValue);
            EXPECT_GT (p.step, 0.0f);
            // A parameter with options stores an index into them, so its range runs from 0 to the
            // count less one. The 16 entries of "chord_layer" need a maximum of 15.
            if (! p.options.empty())
            {
                EXPECT_EQ (p.minValue, 0.0f);
                EXPECT_EQ (p.maxValue + 1.0f, static_cast<float> (p.options.size()));
                EXPECT_LE (p.options.size(), 16u);
                EXPECT_GE (p.options.size(), 3u);
            }
            // Percent parameters are stored as plain fractions and multiplied for display. Most
            // use 100, so 0.5 shows as 50%.
            if (p.unit == "%")
            {
                ++percent;
                if (p.displayScale != 100.0f)
                {
                    ++fullScalePercent;
                    // The others show their maximum as 100%. "chorus" depth has the scale
                    // 3333.3335, which is 100 / 0.03, so a stored 0.01 reads as 33%. The
                    // comparison is exact, so the scale must be the float this division gives.
                    EXPECT_EQ (p.displayScale, 100.0f / p.maxValue);
                }
            }
            else
            {
                EXPECT_EQ (p.displayScale, 1.0f);
            }
        }
    }
    // The counts catch a parameter that loses its unit or gets the wrong kind of scale while still
    // passing the checks for its own row. The five below are the full-scale ones.
    EXPECT_EQ (percent, 81);
    EXPECT_EQ (fullScalePercent, 5);

    EXPECT_EQ (paramOf ("chorus", "depth").displayScale, 3333.3335f);
    EXPECT_EQ (paramOf ("micro_drift", "tremolo_depth").displayScale, 5000.0f);
    EXPECT_EQ (paramOf ("tape_saturation", "wow_depth").displayScale, 14285.714f);
    EXPECT_EQ (paramOf ("tape_saturation", "flutter_depth").displayScale, 66666.664f);
    EXPECT_EQ (paramOf ("tape_saturation", "hiss_amount").displayScale, 3333.3335f);
}

// Samples single fields, picking units, small steps, large maxima and option positions, where a
// wrong figure could still satisfy the general rules above.
TEST (ParameterTable, SpotChecksTranscribedRows)
{
    const auto& window = paramOf ("paulstretch", "window_size_sec");
    EXPECT_EQ (window.label, "Window Size");
    EXPECT_EQ (window.defaultValue, 0.35f);
    EXPECT_EQ (window.minValue, 0.1f);
    EXPECT_EQ (window.maxValue, 2.0f);
    EXPECT_EQ (window.unit, "s");
    EXPECT_EQ (window.step, 0.05f);

    // Minimum and maximum are both 2, so the parameter has one possible value. The consistency
    // rules allow this because they accept equal bounds.
    const auto& order = paramOf ("lowpass", "order");
    EXPECT_EQ (order.minValue, 2.0f);
    EXPECT_EQ (order.maxValue, 2.0f);

    const auto& chord = paramOf ("chord_layer", "chord_index");
    // Fatal, because the lines below index up to 15.
    ASSERT_EQ (chord.options.size(), 16u);
    EXPECT_EQ (chord.options[2], "Oct. Down");
    EXPECT_EQ (chord.options[15], "Shimmer");

    const auto& speed = paramOf ("tape_saturation", "tape_speed");
    EXPECT_EQ (speed.defaultValue, 1.0f);
    EXPECT_EQ (speed.options, (std::vector<std::string> { "Slow", "Normal", "Fast" }));

    EXPECT_EQ (paramOf ("harmonic_tremolo", "phase_offset").unit, "°");
    EXPECT_EQ (paramOf ("compressor", "ratio").unit, ":1");
    EXPECT_EQ (paramOf ("tape_saturation", "flutter_depth").step, 0.0001f);
    EXPECT_EQ (paramOf ("spectral_freeze", "phase_seed").maxValue, 999999.0f);
    EXPECT_EQ (paramOf ("resonator", "root_index").options[1], "C#");
    EXPECT_EQ (paramOf ("harmonic_shift", "interval_index").defaultValue, 3.0f);
}

// Covers the path from a stored value to its text: scaling, snapping to the step, sign, decimals
// and unit, or the option's name where the parameter has a list.
TEST (ParamDisplay, ShowsValuesAsTheEditorDoes)
{
    struct Case
    {
        const char* module;
        const char* param;
        float value;
        const char* shown;
    };
    // Option values behave as if 0.5 were added and the fraction then cut towards zero: 3.5
    // becomes 4, "5th"; -0.6 becomes 0, "Root"; -1.6 becomes -1, which names no option and gives
    // empty text. A value past the last option, such as vowel 8, is empty too.
    const Case cases[] = {
        { "reverb", "wet", 0.5f, "50%" },
        { "spectral_freeze", "spectral_smoothing", 0.03f, "3.0%" },
        { "chorus", "depth", 0.01f, "33%" },
        { "lowpass", "cutoff", 2000.0f, "2000 Hz" },
        { "paulstretch", "window_size_sec", 0.35f, "0.35 s" },
        { "compressor", "ratio", 4.0f, "4.0:1" },
        { "paulstretch", "stretch_factor", 30.0f, "30x" },
        { "harmonic_tremolo", "phase_offset", 120.0f, "120°" },
        { "pitch", "semitones", 12.0f, "+12 st" },
        { "pitch", "semitones", -3.0f, "-3 st" },
        { "pitch", "semitones", 0.4f, "0 st" },
        { "pitch", "semitones", -0.4f, "0 st" }, // snaps to -0, shown without a minus
        { "harmonic_shift", "octave_shift", 1.0f, "+1 oct" },
        { "harmonic_shift", "octave_shift", -2.0f, "-2 oct" },
        { "harmonic_shift", "octave_shift", 0.0f, "0 oct" },
        { "harmonic_shift", "octave_shift", 2.0f, "+2 oct" },
        { "lowpass", "lfo_enabled", 1.0f, "" },
        { "harmonic_shift", "interval_index", 3.0f, "4th" },
        { "harmonic_shift", "interval_index", 3.5f, "5th" },
        { "harmonic_shift", "interval_index", -0.6f, "Root" },
        { "harmonic_shift", "interval_index", -1.6f, "" },
        { "formant", "vowel_index", 8.0f, "" },
        { "formant", "vowel_index", 7.0f, "OU" },
        { "reverb", "wet", 1.2f, "120%" }, // beyond the range: shown, not clamped
        { "tape_saturation", "flutter_depth", 0.0015f, "100%" },
        { "tape_saturation", "flutter_depth", 0.0003f, "20%" },
        { "eq_parametric", "low_gain_db", -2.5f, "-2.5 dB" },
        { "micro_drift", "tremolo_depth", 0.01f, "50%" },
        { "micro_drift", "stereo_shift_ms", 0.3f, "0.30 ms" },
        { "paulstretch", "phase_seed", 590113.0f, "590113" },
        { "lowpass", "resonance", 1.0f, "1.0" },
        // The number keeps at most 31 characters, sign included; the unit still follows.
        { "bitcrush", "bits", 1e30f, "1000000015047466219876688855040 bit" },
        { "bitcrush", "bits", 1e38f, "9999999680285692465065626076917 bit" },
        { "bitcrush", "bits", -1e38f, "-999999968028569246506562607691 bit" },
        { "pitch", "semitones", 1e38f, "+999999968028569246506562607691 st" },
    };
    // Many rows share one parameter, so the failure message carries the value as well.
    for (const auto& c : cases)
        EXPECT_EQ (formatParamDisplay (c.value, paramOf (c.module, c.param)), c.shown)
            << c.module << "." << c.param << " = " << c.value;
}

// Switches to a locale that writes a decimal comma and repeats some texts, which would read "0,35
// s" if the formatting followed the locale.
TEST (ParamDisplay, IgnoresTheProcessNumericLocale)
{
    // The UI toolkit sets the process locale; a comma locale must not leak into the texts.
    std::optional<ScopedLocale> comma;
    // The same locale is spelled differently from system to system, so several names are tried
    // until one takes effect.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR" })
    {
        comma.emplace (name);
        if (comma->active())
            break;
        // Emptied after a failed try, so that an empty optional after the loop means no name
        // worked and the test is skipped rather than failed.
        comma.reset();
    }
    if (! comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Without this check the test could pass under a locale that uses a point and prove nothing.
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");

    EXPECT_EQ (formatParamDisplay (0.35f, paramOf ("paulstretch", "window_size_sec")), "0.35 s");
    EXPECT_EQ (formatParamDisplay (4.0f, paramOf ("compressor", "ratio")), "4.0:1");
    EXPECT_EQ (formatParamDisplay (0.03f, paramOf ("spectral_freeze", "spectral_smoothing")), "3.0%");

    // Chain JSON numbers are written and read with a decimal point as well.
    ChainItem item { 0, "reverb", { { "wet", 0.35f } }, false, false, 0.0f };
    // The float is widened to double before it is written, so 0.35f appears as 0.3499999940395355,
    // the nearest float to 0.35, and not as 0.35.
    const std::string json = Models::serializeChain ({ item });
    EXPECT_NE (json.find ("\"wet\":0.3499999940395355"), std::string::npos) << json;
    // A reader that followed the locale would stop at the point in 0.58 and return 0.
    const auto back = Models::deserializeChain (R"([{"module":"reverb","params":{"wet":0.58}}])");
    ASSERT_EQ (back.size(), 1u);
    EXPECT_EQ (back[0].params.at ("wet"), 0.58f);
}

// A null range means that a parameter has no random range at all. The five modules listed here
// must have none for any of their parameters.
TEST (RandomRanges, NameOnlyCatalogParameters)
{
    for (const char* id : { "eq_parametric", "harmonic_shift", "normalize", "fade", "reverse" })
        for (const auto& def : Models::findModule (id)->params)
            EXPECT_EQ (catalog::findRandomRange (id, def.id), nullptr) << id << "." << def.id;

    // A range from 0 to 0 differs from a null one: the entry exists, and a draw from it can give
    // nothing but 0, so "inverse" stays off.
    const auto* inverse = catalog::findRandomRange ("spectral_gate", "inverse");
    ASSERT_NE (inverse, nullptr);
    EXPECT_EQ (inverse->min, 0.0f);
    EXPECT_EQ (inverse->max, 0.0f);
    EXPECT_EQ (catalog::findRandomRange ("tape_saturation", "flutter_depth")->max, 0.0008f);
    EXPECT_EQ (catalog::findRandomRange ("compressor", "threshold_db")->min, -24.0f);
    // Having a module in the catalog is not enough: a parameter name without a range entry gives
    // null, so callers must check the result before reading min or max.
    EXPECT_EQ (catalog::findRandomRange ("reverb", "wet_lfo_rate"), nullptr);
    // A few ranges reach below their catalog minimum; the draws clamp.
    EXPECT_LT (catalog::findRandomRange ("formant", "wet")->min, paramOf ("formant", "wet").minValue);
}
