/*
 * Builds a pitch module from its text id by comparing the id with eight fixed strings in turn and
 * returning a new object that the caller owns.
 */
#include "modules/pitch/chord_layer.h"
#include "modules/pitch/formant.h"
#include "modules/pitch/glitch.h"
#include "modules/pitch/harmonic_shift.h"
#include "core/module_registry.h"
#include "modules/pitch/pitch.h"
#include "modules/pitch/pitch_drift.h"
#include "modules/pitch/resonator.h"
#include "modules/pitch/stutter.h"

namespace vantelo
{
// Matches are exact and case-sensitive, so "Pitch" finds nothing.
std::unique_ptr<ModuleBase> createPitchModule (std::string_view id)
{
    if (id == "stutter")
        return std::make_unique<StutterModule>();
    if (id == "glitch")
        return std::make_unique<GlitchModule>();
    if (id == "chord_layer")
        return std::make_unique<ChordLayerModule>();
    if (id == "resonator")
        return std::make_unique<ResonatorModule>();
    if (id == "formant")
        return std::make_unique<FormantModule>();
    if (id == "pitch")
        return std::make_unique<PitchModule>();
    if (id == "pitch_drift")
        return std::make_unique<PitchDriftModule>();
    if (id == "harmonic_shift")
        return std::make_unique<HarmonicShiftModule>();
    // An unknown or empty id ends here, so callers must test for null.
    return nullptr;
}
} // namespace vantelo
