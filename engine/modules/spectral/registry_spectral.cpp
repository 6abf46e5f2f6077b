/*
 * Turns a module id into a new instance of the matching spectral module, handed to the caller as a
 * ModuleBase it owns.
 */
#include "modules/spectral/frequency_shifter.h"
#include "core/module_registry.h"
#include "modules/spectral/paulstretch.h"
#include "modules/spectral/spectral_blur.h"
#include "modules/spectral/spectral_crosssynth.h"
#include "modules/spectral/spectral_freeze.h"
#include "modules/spectral/spectral_gate.h"
#include "modules/spectral/spectral_morph.h"
#include "modules/spectral/stretch.h"

namespace vantelo
{
// Ids of this family: paulstretch, stretch, frequency_shifter, spectral_freeze, spectral_blur, spectral_gate, spectral_morph, spectral_crosssynth.
std::unique_ptr<ModuleBase> createSpectralModule (std::string_view id)
{
    // Ids are compared exactly, case included, and each match builds a fresh object, so no state
    // is shared between two calls with the same id.
    if (id == "paulstretch")
        return std::make_unique<PaulstretchModule>();
    if (id == "stretch")
        return std::make_unique<StretchModule>();
    if (id == "frequency_shifter")
        return std::make_unique<FrequencyShifterModule>();
    if (id == "spectral_freeze")
        return std::make_unique<SpectralFreezeModule>();
    if (id == "spectral_blur")
        return std::make_unique<SpectralBlurModule>();
    if (id == "spectral_gate")
        return std::make_unique<SpectralGateModule>();
    if (id == "spectral_morph")
        return std::make_unique<SpectralMorphModule>();
    if (id == "spectral_crosssynth")
        return std::make_unique<SpectralCrosssynthModule>();
    // An unknown or empty id ends here as null rather than an exception, so the result has to be
    // tested before use.
    return nullptr;
}
} // namespace vantelo
