#include "micro_drift.h"
#include "module_registry.h"

namespace vantelo
{
// Ids of this family: micro_drift, chorus, tremolo, breathing, ring_mod, phaser, harmonic_tremolo, polyrhythm_tremolo, temporal_evolution.
std::unique_ptr<ModuleBase> createModulationModule (std::string_view id)
{
    if (id == "micro_drift")
        return std::make_unique<MicroDriftModule>();
    return nullptr;
}
} // namespace vantelo
