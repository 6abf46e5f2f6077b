#include "module_registry.h"

namespace vantelo
{
// Ids of this family: stutter, glitch, chord_layer, resonator, formant, pitch, pitch_drift, harmonic_shift.
std::unique_ptr<ModuleBase> createPitchModule (std::string_view id)
{
    (void) id;
    return nullptr;
}
} // namespace vantelo
