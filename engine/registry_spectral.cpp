#include "module_registry.h"

namespace vantelo
{
// Ids of this family: stretch, frequency_shifter, spectral_freeze, spectral_blur, spectral_gate, spectral_morph, spectral_crosssynth.
std::unique_ptr<ModuleBase> createSpectralModule (std::string_view id)
{
    (void) id;
    return nullptr;
}
} // namespace vantelo
