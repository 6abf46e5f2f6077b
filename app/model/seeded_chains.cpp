// Chains drawn from a seed. The same 32-bit seed must give the same chain on every
// build and every machine, because a saved preset may store only that seed: so the draw
// uses its own xorshift generator and plain double arithmetic, never the standard
// library's distributions. The order of generator steps is part of that promise.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
/** 64-bit xorshift (13, 7, 17). */
class XorShift64
{
public:
    explicit XorShift64 (uint32_t seed) noexcept : state (seed != 0 ? seed : 1u) {}

    uint64_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }

    /** The low 32 bits of a step as a value in [0, 1], both ends included. */
    static double unit (uint64_t x) noexcept { return static_cast<double> (x & 0xFFFFFFFFu) / 4294967295.0; }

private:
    uint64_t state;
};

/** Draws a value between low and high on the parameter's step grid. The exponent p
        shapes the spread: below 1 a bell around the middle, above 1 towards the ends.
        An empty range leaves the value alone and does not step the generator. */
void drawParameter (XorShift64& gen, float& value, double low, double high, const ModuleParameterDef& def, double p)
{
    const double span = high - low;
    if (! (span > 0.0))
        return;

    const double u1 = XorShift64::unit (gen.next()); // draw order: u1 before u2
    const double u2 = XorShift64::unit (gen.next());
    const double w = std::pow (u1, p);
    const double v = std::pow (u2, p);
    const double fraction = v + w > 0.0 ? w / (v + w) : u1;

    const double minimum = def.minValue;
    const double maximum = def.maxValue;
    const double t = ((span * fraction + low) - minimum) / static_cast<double> (def.step);
    double drawn = static_cast<double> (def.step) * std::round (t) + minimum;
    if (! (drawn > minimum))
        drawn = minimum;
    value = maximum > drawn ? static_cast<float> (drawn) : def.maxValue;
}

ChainItem itemWithDefaults (const EffectModuleDef& module, int id)
{
    ChainItem item;
    item.id = id;
    item.module = module.id;
    for (const auto& def : module.params)
        item.params[def.id] = def.defaultValue;
    return item;
}

using ModuleList = std::vector<const EffectModuleDef*>;

bool listed (const ModuleList& list, const EffectModuleDef* module)
{
    return std::find (list.begin(), list.end(), module) != list.end();
}

/** Appends one module drawn from the candidates, each entered weight times in a row.
        Returns false, without stepping, when there is nothing to draw. */
bool drawWeighted (XorShift64& gen, const ModuleList& candidates, ModuleList& drawn)
{
    ModuleList weighted;
    for (const auto* module : candidates)
        weighted.insert (weighted.end(), static_cast<size_t> (std::max (module->weight, 0)), module);
    if (weighted.empty())
        return false;
    drawn.push_back (weighted[gen.next() % weighted.size()]);
    return true;
}

bool conflictsWithDrawn (const EffectModuleDef& module, const ModuleList& drawn)
{
    const auto& map = catalog::conflictMap();
    const auto it = map.find (module.id);
    if (it == map.end())
        return false;
    return std::any_of (drawn.begin(), drawn.end(), [&] (const EffectModuleDef* d) {
        return std::find (it->second.begin(), it->second.end(), d->id) != it->second.end();
    });
}

ModuleList drawModules (XorShift64& gen)
{
    const auto& excluded = catalog::excludedFromGeneration();
    ModuleList pool;
    for (const auto& module : Models::allModules())
        if (std::find (excluded.begin(), excluded.end(), module.id) == excluded.end())
            pool.push_back (&module);
    if (pool.empty())
        return {};

    // Two steps for the count: 3 to 6 modules with the full pool.
    const uint64_t d = pool.size() >= 6 ? 4u : std::max<uint64_t> (pool.size(), 3u) - 2u;
    const uint64_t a = gen.next();
    const uint64_t b = gen.next();
    const size_t target = static_cast<size_t> ((a % d + b % d) / 2 + 3);

    ModuleList drawn;
    // One step per required group that still has candidates; groups ignore conflicts.
    for (const auto& group : catalog::requiredOneOf())
    {
        ModuleList candidates;
        for (const auto* module : pool)
            if (std::find (group.begin(), group.end(), module->id) != group.end() && ! listed (drawn, module))
                candidates.push_back (module);
        drawWeighted (gen, candidates, drawn);
    }

    // Then one step per further module, never one that conflicts with a drawn one.
    while (drawn.size() < target)
    {
        ModuleList candidates;
        for (const auto* module : pool)
            if (! listed (drawn, module) && ! conflictsWithDrawn (*module, drawn))
                candidates.push_back (module);
        if (! drawWeighted (gen, candidates, drawn))
            break;
    }

    std::stable_sort (drawn.begin(), drawn.end(), [] (const EffectModuleDef* x, const EffectModuleDef* y) {
        return static_cast<int> (x->tier) < static_cast<int> (y->tier);
    });
    return drawn;
}
} // namespace

std::vector<ChainItem> Models::generateChainFromSeed (uint32_t seed)
{
    XorShift64 gen (seed);
    const auto modules = drawModules (gen);

    // Two steps per drawn parameter, item by item in chain order, parameter by
    // parameter in catalog order.
    std::vector<ChainItem> items;
    for (const auto* module : modules)
    {
        auto item = itemWithDefaults (*module, static_cast<int> (items.size()));
        for (const auto& def : module->params)
        {
            const auto* range = catalog::findRandomRange (module->id, def.id);
            const double low = range != nullptr ? range->min : def.minValue;
            const double high = range != nullptr ? range->max : def.maxValue;
            drawParameter (gen, item.params[def.id], low, high, def, 0.4);
        }
        items.push_back (std::move (item));
    }
    return items;
}

std::vector<ChainItem> Models::generateFromLegacySeed (int chaos, uint32_t seed, std::string_view styleId, int intensity,
                                                       int /*brightness*/)
{
    const auto* style = findStyle (styleId);
    if (style == nullptr || style->isRandom)
        return generateChainFromSeed (seed);

    double knob = intensity / 100.0 * static_cast<double> (style->macroMax - style->macroMin) + style->macroMin;
    if (style->macroUnit == "%")
        knob /= 100.0; // a percent slider drives a parameter stored as a fraction

    XorShift64 gen (seed);
    const double p = chaos < 30 ? 0.2 : (chaos < 70 ? 0.5 : 2.0);

    std::vector<ChainItem> items;
    for (const auto& moduleId : style->modules)
    {
        const auto* module = findModule (moduleId);
        if (module == nullptr)
            continue;

        auto item = itemWithDefaults (*module, static_cast<int> (items.size()));
        for (const auto& def : module->params)
        {
            auto& value = item.params[def.id];
            if (module->id == style->macroModule && def.id == style->macroParam)
            {
                // The slider sets this one exactly (off the step grid); its two steps are
                // still taken so that the later draws do not shift.
                if (! (knob > def.minValue))
                    value = def.minValue;
                else if (! (def.maxValue > knob))
                    value = def.maxValue;
                else
                    value = static_cast<float> (knob);
                gen.next();
                gen.next();
            }
            else
            {
                drawParameter (gen, value, def.minValue, def.maxValue, def, p);
            }
        }
        items.push_back (std::move (item));
    }
    return items;
}
} // namespace vantelo
