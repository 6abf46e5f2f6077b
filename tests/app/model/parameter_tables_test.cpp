// A module's parameters are declared once, by the engine's module. The catalog the chain
// editor shows and the ranges seeded chains draw from must be that declaration and nothing
// else; the style, factory-preset and brightness tables keep ranges of their own, but only
// for parameters a module declares, and only within a choice's options.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include "core/module_registry.h"
#include "generation/style_tables.h"
#include "vantelo/module_parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vantelo;

// Compares two sets of app tables with the engine's parameter specs. The first test walks the
// catalog and sets each module's parameter list, position by position, beside the specs the engine
// marks as shown, then checks the random ranges by module and name. The second sends the style,
// preset and brightness tables through one shared lambda, which looks up every ranged name in the
// engine's specs and allows a short list of exceptions.
TEST (ParameterTables, TheCatalogAndRandomRangesAreTheEnginesDeclarations)
{
    const auto& modules = Models::allModules();
    // The loop visits only what the catalog returns, so this count is what notices a module
    // dropped from it. Adding a module means raising it.
    ASSERT_EQ (modules.size(), 37u);
    int modulesWithRandomRanges = 0;
    for (const auto& m : modules)
    {
        const auto specs = moduleParameters (m.id);
        ASSERT_FALSE (specs.empty()) << "the engine has no module " << m.id;
        // Holds addresses of elements in specs, so specs has to stay unchanged for the rest of the
        // iteration. Parameters that are not shown are left out, which lets index i mean the same
        // parameter in both lists.
        std::vector<const ParamSpec*> shown;
        for (const auto& spec : specs)
            if (spec.shown())
                shown.push_back (&spec);
        // An ASSERT, because the loop below indexes m.params with positions taken from shown and
        // would read past its end if it were shorter.
        ASSERT_EQ (m.params.size(), shown.size()) << m.id;

        bool anyRandomRange = false;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const ParamSpec& spec = *shown[i];
            const ModuleParameterDef& def = m.params[i];
            const std::string what = m.id + "." + def.id;
            EXPECT_EQ (def.id, spec.id) << m.id << " lists its parameters in another order";
            EXPECT_EQ (def.label, spec.label) << what;
            EXPECT_EQ (def.defaultValue, spec.defaultValue) << what;
            // Bounds are compared exactly, without a tolerance: a rounded copy of the engine's
            // number fails.
            EXPECT_EQ (def.minValue, spec.range.min) << what << ": the catalog's bound differs from the engine's";
            EXPECT_EQ (def.maxValue, spec.range.max) << what << ": the catalog's bound differs from the engine's";
            EXPECT_EQ (def.unit, spec.unit) << what;
            EXPECT_EQ (def.step, spec.step) << what;
            EXPECT_EQ (def.options, std::vector<std::string> (spec.options.begin(), spec.options.end())) << what;
            // shareOfMax is tested first and so wins over the unit. With a maximum of 4 the scale
            // is 100 / 4 = 25, which takes the maximum to 100; a plain "%" parameter gets 100, so
            // 0.5 becomes 50; the rest keep 1.
            const float scale = spec.shareOfMax ? 100.0f / spec.range.max : (spec.unit == "%" ? 100.0f : 1.0f);
            EXPECT_EQ (def.displayScale, scale) << what;

            const auto* random = catalog::findRandomRange (m.id, def.id);
            // Works in both directions: a range the engine does not declare fails, and so does a
            // declared one the table lacks.
            EXPECT_EQ (random != nullptr, spec.ownRandomRange) << what;
            if (random != nullptr)
            {
                EXPECT_EQ (*random, spec.random) << what << ": the random range differs from the engine's";
                anyRandomRange = true;
            }
        }
        modulesWithRandomRanges += anyRandomRange ? 1 : 0;
    }
    // Counts modules, not ranges: 32 of the 37, so five have none. If the flag vanished from both
    // sides at once, the comparisons above would still agree and only this number would change.
    EXPECT_EQ (modulesWithRandomRanges, 32);
    EXPECT_EQ (catalog::findRandomRange ("no_such_module", "wet"), nullptr);
}

TEST (ParameterTables, DreamscapeTablesRangeOnlyDeclaredParameters)
{
    // Drawn and recorded (their draws are part of each seed's sound) though no module
    // reads or declares them.
    const std::set<std::pair<std::string, std::string>> drawnOnly {
        { "stereo_width", "width" },
        { "stereo_width", "high_width" },
        { "formant", "brightness" },
        { "temporal_evolution", "evolution_speed" },
        { "temporal_evolution", "brightness_depth" },
        { "frequency_shifter", "lfo_enabled" },
        { "frequency_shifter", "lfo_rate" },
        { "frequency_shifter", "lfo_depth" },
        { "paulstretch", "phase_locking" },
        { "paulstretch", "phase_lock_threshold" },
        { "paulstretch", "segment_duration" },
        { "highpass", "order" },
    };
    // Keeps the exception list honest: a name the engine comes to declare must leave it, or its
    // range would look exempt while being checked.
    for (const auto& [module, name] : drawnOnly)
        EXPECT_EQ (findParameter (moduleParameters (module), name), nullptr)
            << module << "." << name << " is declared now: take it off the list";

    // Their ranges are the styles' own and may reach past an editor's; a choice's may not
    // reach past its options.
    const auto expectDeclared = [&] (const std::string& table, const ParamRangeMap& ranges) {
        for (const auto& [module, params] : ranges)
        {
            const auto specs = moduleParameters (module);
            // A failed ASSERT inside the lambda returns from the lambda alone, so the tables
            // passed in later calls are still checked.
            ASSERT_FALSE (specs.empty()) << table << ": no such module " << module;
            for (const auto& [name, range] : params)
            {
                const std::string what = table + ": " + module + "." + name;
                // Equal ends are allowed and pin the parameter to one value.
                EXPECT_LE (range.min, range.max) << what;
                const auto* spec = findParameter (specs, name);
                if (spec == nullptr)
                {
                    EXPECT_TRUE (drawnOnly.count ({ module, name })) << what << ": the module declares no such parameter";
                    continue;
                }
                if (! spec->options.empty())
                {
                    EXPECT_TRUE (spec->range.contains (range)) << what << " reaches past the options";
                }
            }
        }
    };
    for (const auto& style : getAllStyleNames())
    {
        const auto data = getStyleData (style);
        expectDeclared ("style " + style, data.paramRanges);
        // A chained module may have no entry in paramRanges, so the lambda would not notice an
        // unknown id here; the registry has to be able to create each one.
        for (const auto& module : data.moduleChain)
            EXPECT_NE (ModuleRegistry::create (module), nullptr) << "style " << style << " chains " << module;
    }
    for (const auto& preset : getAllFactoryPresetIds())
        expectDeclared ("preset " + preset, getFactoryPresetOverrides (preset));
    for (int brightness : { -100, -30, 0, 100 })
        expectDeclared ("brightness " + std::to_string (brightness), getBrightnessParamOverrides (brightness));
}
