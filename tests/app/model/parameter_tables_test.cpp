// The four hand-kept parameter tables must agree: the parameters each engine module reads,
// the style, factory-preset and brightness ranges the Dreamscape plan draws from, the
// catalog the chain editor shows, and the narrower ranges seeded chains draw from. A
// parameter renamed or dropped in one of them and not the others fails here.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include "core/module_registry.h"
#include "generation/style_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
const ModuleParameterDef* catalogParam (const std::string& module, const std::string& name)
{
    const auto* m = Models::findModule (module);
    if (m == nullptr)
        return nullptr;
    for (const auto& p : m->params)
        if (p.id == name)
            return &p;
    return nullptr;
}

/** The names a module draws for itself (with the values drawn) on a second of noise. */
std::map<std::string, float> ownDraws (const std::string& id)
{
    auto module = ModuleRegistry::create (id);
    if (module == nullptr)
        return {};
    std::vector<float> input (22050);
    Rng noise (7);
    for (auto& x : input)
        x = 0.3f * (static_cast<float> (noise() % 2001) / 1000.0f - 1.0f);
    ModuleParams params;
    Rng rng (12345);
    ModuleResult out = module->process (input.data(), static_cast<int> (input.size()), 22050, params, rng, {});
    out.release();
    return { params.values.begin(), params.values.end() };
}

/** Every name the engine resolves for a module: its own draws, and the ones the chain
    runner sets before it runs (the stretch's scalars and the phase seeds). */
std::set<std::string> engineNames (const std::string& id, const std::map<std::string, float>& draws)
{
    std::set<std::string> names;
    for (const auto& [name, value] : draws)
        names.insert (name);
    if (id == "paulstretch")
        names.insert ({ "stretch_factor", "window_size_sec", "segment_duration", "phase_seed" });
    if (id == "spectral_freeze")
        names.insert ("phase_seed");
    return names;
}
} // namespace

TEST (ParameterTables, EngineCatalogAndRangeTablesAgree)
{
    const auto& modules = Models::allModules();
    ASSERT_EQ (modules.size(), 37u);
    std::map<std::string, std::set<std::string>> known;
    for (const auto& m : modules)
    {
        ASSERT_NE (ModuleRegistry::create (m.id), nullptr) << "the engine has no module " << m.id;
        const auto draws = ownDraws (m.id);
        known[m.id] = engineNames (m.id, draws);
        for (const auto& p : m.params)
        {
            EXPECT_TRUE (known[m.id].count (p.id)) << "the catalog shows " << m.id << "." << p.id << ", which the engine never reads";
            if (const auto d = draws.find (p.id); d != draws.end())
            {
                EXPECT_TRUE (d->second >= p.minValue && d->second <= p.maxValue)
                    << m.id << "." << p.id << " drew " << d->second << " outside the catalog's " << p.minValue << ".." << p.maxValue;
            }
        }
    }

    // The Dreamscape tables range parameters by their own bounds, and some the editor does
    // not show, but only ones the engine reads, apart from these: drawn and recorded
    // (their draws are part of each seed's sound) though no module reads them.
    const std::set<std::pair<std::string, std::string>> drawnOnly {
        { "stereo_width", "width" },           { "stereo_width", "high_width" },
        { "formant", "brightness" },           { "temporal_evolution", "evolution_speed" },
        { "temporal_evolution", "brightness_depth" }, { "frequency_shifter", "lfo_enabled" },
        { "frequency_shifter", "lfo_rate" },   { "frequency_shifter", "lfo_depth" },
        { "paulstretch", "phase_locking" },    { "paulstretch", "phase_lock_threshold" },
        { "highpass", "order" },
    };
    for (const auto& [module, name] : drawnOnly)
        EXPECT_FALSE (known[module].count (name)) << module << "." << name << " is read now: take it off the list";
    const auto expectKnown = [&] (const std::string& table, const ParamRangeMap& ranges)
    {
        for (const auto& [module, params] : ranges)
            for (const auto& [name, range] : params)
            {
                const std::string what = table + ": " + module + "." + name;
                ASSERT_TRUE (known.count (module)) << what << ": no such module";
                EXPECT_TRUE (known[module].count (name) || drawnOnly.count ({ module, name })) << what << ": the engine never reads it";
                EXPECT_LE (range.min, range.max) << what;
            }
    };
    for (const auto& style : getAllStyleNames())
    {
        const auto data = getStyleData (style);
        expectKnown ("style " + style, data.paramRanges);
        for (const auto& module : data.moduleChain)
            EXPECT_TRUE (known.count (module)) << "style " << style << " chains " << module;
    }
    for (const auto& preset : getAllFactoryPresetIds())
        expectKnown ("preset " + preset, getFactoryPresetOverrides (preset));
    for (int brightness : { -100, -30, 0, 100 })
        expectKnown ("brightness " + std::to_string (brightness), getBrightnessParamOverrides (brightness));

    // Seeded chains draw only parameters the editor shows, by ranges of their own.
    for (const auto& [module, params] : catalog::randomRangeOverrides())
        for (const auto& [name, range] : params)
        {
            EXPECT_NE (catalogParam (module, name), nullptr) << "random ranges: " << module << "." << name << " is not in the catalog";
            EXPECT_LE (range.first, range.second) << "random ranges: " << module << "." << name;
        }
}
