// Chain items: a fresh item with the catalog's starting values, and the two sides of
// stereo spread: deriving a right-channel value from a left one, and measuring the
// spread that stored left/right pairs express.

#include "model/catalog_tables.h"
#include "model/data_models.h"
#include "vantelo/fnv1a.h"
#include "vantelo/random_draws.h"

#include <cmath>

namespace vantelo
{
namespace
{
/** The phase-seed generator of hand-added items: one per thread, seeded once from the
        random device, so every manually added source module sounds different. */
Rng& manualSeedGenerator()
{
    thread_local Rng rng { std::random_device {}() };
    return rng;
}

/** Midpoint of an override range, snapped to the parameter's step grid from its
        minimum and kept inside its catalog range (single precision throughout). */
float snappedMidpoint (const ParamRange& range, const ModuleParameterDef& def)
{
    const float mid = 0.5f * (range.min + range.max);
    const float value = def.minValue + def.step * std::round ((mid - def.minValue) / def.step);
    if (value < def.minValue)
        return def.minValue;
    if (value > def.maxValue)
        return def.maxValue;
    return value;
}

constexpr float fullSpreadFraction = 0.4f; // of the range: the largest left/right offset
} // namespace

ChainItem Models::makeManualChainItem (std::string_view moduleId, int id)
{
    ChainItem item;
    item.id = id;
    item.module = std::string (moduleId);

    const auto* module = findModule (moduleId);
    if (module == nullptr)
        return item;

    for (const auto& def : module->params)
    {
        if (def.id == "phase_seed")
            item.params[def.id] = static_cast<float> (uniformInt (manualSeedGenerator(), 0, 999999));
        else if (const auto* range = catalog::findRandomRange (module->id, def.id))
            item.params[def.id] = snappedMidpoint (*range, def);
        else
            item.params[def.id] = def.defaultValue;
    }
    return item;
}

float Models::inferStereoSpread (const ChainItem& item)
{
    const auto* module = findModule (item.module);
    if (module == nullptr)
        return 0.0f;

    float sum = 0.0f;
    int count = 0;
    for (const auto& def : module->params)
    {
        const auto left = item.params.find (def.id);
        const auto right = item.params.find (def.id + "@1");
        const float range = def.maxValue - def.minValue;
        if (left == item.params.end() || right == item.params.end() || ! (range > 0.0f))
            continue;

        const float e = std::fabs (right->second - left->second) / range / fullSpreadFraction;
        sum += e > 1.0f ? 1.0f : (e > 0.0f ? e : 0.0f); // NaN counts as no spread
        ++count;
    }
    return count > 0 ? sum / static_cast<float> (count) : 0.0f;
}

float Models::computeStereoR (uint64_t index, std::string_view moduleId, std::string_view paramId, float leftValue, float spread,
                              float minValue, float maxValue)
{
    // Written as "not at least" so that a NaN spread or bound leaves the value alone.
    if (! (spread >= 0.001f) || ! (minValue < maxValue))
        return leftValue;

    // The offset direction and size are fixed per module and parameter by the hash.
    Fnv1a fnv;
    fnv.addBytes (std::to_string (index));
    fnv.addBytes (":");
    fnv.addBytes (moduleId);
    fnv.addBytes (":");
    fnv.addBytes (paramId);

    uint32_t x = fnv.hash ^ (fnv.hash >> 16);
    x *= 0x045D9F3Bu;
    x ^= x >> 16;

    const float u = static_cast<float> (x & 0xFFFFu);
    const float d = (u / 65535.0f - 0.5f) * 2.0f;
    const float amplitude = spread * ((maxValue - minValue) * fullSpreadFraction);
    const float right = leftValue + d * amplitude;

    if (! (right >= minValue)) // NaN from a NaN left value lands on the minimum
        return minValue;
    if (right > maxValue)
        return maxValue;
    return right;
}
} // namespace vantelo
