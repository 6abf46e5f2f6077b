/*
 * Turns a module id into a freshly built modulation module by comparing it with fixed strings in
 * turn, and passes sole ownership to the caller, who gets a null pointer when no string matches.
 */
#include "modules/modulation/breathing.h"
#include "modules/modulation/chorus.h"
#include "modules/modulation/harmonic_tremolo.h"
#include "modules/modulation/micro_drift.h"
#include "modules/modulation/phaser.h"
#include "modules/modulation/polyrhythm_tremolo.h"
#include "modules/modulation/ring_mod.h"
#include "modules/modulation/temporal_evolution.h"
#include "modules/modulation/tremolo.h"
#include "core/module_registry.h"

namespace vantelo
{
// Ids of this family: micro_drift, chorus, tremolo, breathing, ring_mod, phaser, harmonic_tremolo, polyrhythm_tremolo, temporal_evolution.
std::unique_ptr<ModuleBase> createModulationModule (std::string_view id)
{
    // The comparison is exact and case-sensitive, so "Phaser" would not find the phaser. A new
    // module needs its header included above and a branch of its own before the final return.
    if (id == "micro_drift")
        return std::make_unique<MicroDriftModule>();
    if (id == "chorus")
        return std::make_unique<ChorusModule>();
    if (id == "tremolo")
        return std::make_unique<TremoloModule>();
    if (id == "breathing")
        return std::make_unique<BreathingModule>();
    if (id == "ring_mod")
        return std::make_unique<RingModModule>();
    if (id == "phaser")
        return std::make_unique<PhaserModule>();
    if (id == "harmonic_tremolo")
        return std::make_unique<HarmonicTremoloModule>();
    if (id == "polyrhythm_tremolo")
        return std::make_unique<PolyrhythmTremoloModule>();
    if (id == "temporal_evolution")
        return std::make_unique<TemporalEvolutionModule>();
    return nullptr;
}
} // namespace vantelo
