// A generation's chain rebuilt from the parameters the engine actually used, and the
// chain hash kept with every result.

#include "model/data_models.h"
#include "vantelo/fnv1a.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace vantelo
{
namespace
{
int tierOf (const ChainItem& item)
{
    const auto* module = Models::findModule (item.module);
    return module != nullptr ? static_cast<int> (module->tier) : 0;
}
} // namespace

std::vector<ChainItem> Models::buildChainFromResolvedParams (const std::vector<ResolvedParam>& resolved)
{
    // Group by module in first-seen order; every entry but the marker is a (name, value).
    std::vector<std::pair<std::string, std::vector<const ResolvedParam*>>> groups;
    for (const auto& entry : resolved)
    {
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.first == entry.module; });
        if (group == groups.end())
            group = groups.insert (groups.end(), { entry.module, {} });
        if (entry.param != "__present__")
            group->second.push_back (&entry);
    }

    std::vector<ChainItem> chain;
    for (const auto& [moduleId, entries] : groups)
    {
        const auto* module = findModule (moduleId);
        if (module == nullptr)
            continue;

        ChainItem item;
        item.id = static_cast<int> (chain.size());
        item.module = moduleId;
        for (const auto& def : module->params)
            item.params[def.id] = def.defaultValue;
        for (const auto* entry : entries)
            item.params[entry->param] = entry->value; // a later entry overrides
        if (isSpatialModule (moduleId))
            item.stereoSpread = inferStereoSpread (item);
        chain.push_back (std::move (item));
    }

    // Equal tiers keep their first-seen order at any length, so the hash of a long chain
    // is as reproducible as that of a short one.
    std::stable_sort (chain.begin(), chain.end(), [] (const ChainItem& a, const ChainItem& b) { return tierOf (a) < tierOf (b); });
    return chain;
}

uint32_t Models::computeChainHash (const std::vector<ResolvedParam>& resolved)
{
    if (resolved.empty())
        return 0;
    const auto chain = buildChainFromResolvedParams (resolved);
    if (chain.empty())
        return 0;

    Fnv1a fnv;
    for (const auto& item : chain)
    {
        fnv.addBytes (item.module);
        fnv.addByte (0); // separates the module id from its parameters

        std::vector<const std::pair<const std::string, float>*> entries;
        for (const auto& entry : item.params)
            entries.push_back (&entry);
        std::sort (entries.begin(), entries.end(), [] (const auto* a, const auto* b) { return a->first < b->first; });

        for (const auto* entry : entries)
        {
            fnv.addBytes (entry->first);
            fnv.addWord (static_cast<uint32_t> (saturatedThousandths (entry->second)));
        }
    }
    return fnv.hash != 0 ? fnv.hash : 1u;
}
} // namespace vantelo
