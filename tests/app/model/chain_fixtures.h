#pragma once
// Chains with random in-range values for round-trip tests.

#include "model/data_models.h"

#include "vantelo/random_draws.h"

namespace vantelo::fixtures
{
/** An item of the module with every catalog parameter drawn inside its range (spatial
    modules also get right-channel values), a random bypass flag and, for spatial
    modules, a random stereo spread. */
inline ChainItem randomItem (const EffectModuleDef& module, Rng& rng, int id)
{
    ChainItem item;
    item.id = id;
    item.module = module.id;
    item.bypassed = (rng() & 1u) != 0;
    for (const auto& def : module.params)
    {
        item.params[def.id] = def.minValue + (def.maxValue - def.minValue) * uniformFloat (rng);
        if (Models::isSpatialModule (module.id))
            item.params[def.id + "@1"] = def.minValue + (def.maxValue - def.minValue) * uniformFloat (rng);
    }
    if (Models::isSpatialModule (module.id))
        item.stereoSpread = uniformFloat (rng);
    return item;
}
} // namespace vantelo::fixtures
