#include "chord_layer.h"
#include "formant.h"
#include "glitch.h"
#include "harmonic_shift.h"
#include "module_registry.h"
#include "pitch.h"
#include "pitch_drift.h"
#include "resonator.h"
#include "stutter.h"

namespace vantelo
{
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
    return nullptr;
}
} // namespace vantelo
