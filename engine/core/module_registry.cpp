/*
 * Turns a module id into a new module by asking each family's factory in turn, and reads a
 * module's parameter declarations through such a temporary object. The list of names stands apart
 * from the factories, and creation never consults it.
 */
#include "core/module_registry.h"

namespace vantelo
{
std::unique_ptr<ModuleBase> ModuleRegistry::create (std::string_view id)
{
    // The first family that returns a module wins, so an id known to two families would go to the
    // earlier one.
    for (auto* family :
         { &createFilterModule, &createSpaceModule, &createModulationModule, &createSpectralModule, &createPitchModule })
        if (auto module = family (id))
            return module;
    return nullptr;
}

std::span<const ParamSpec> moduleParameters (std::string_view moduleId)
{
    // Modules hold no state: a new one only hands out its static declaration.
    const auto module = ModuleRegistry::create (moduleId);
    // The module is destroyed on return, so the span must view storage that outlives it. An
    // unknown id gives an empty span.
    return module != nullptr ? module->parameters() : std::span<const ParamSpec> {};
}

std::vector<std::string> ModuleRegistry::allModuleNames()
{
    // Kept by hand: a new module needs its id here as well as in a factory.
    return { "paulstretch",
             "reverse",
             "fade",
             "normalize",
             "lowpass",
             "highpass",
             "eq_parametric",
             "reverb",
             "shimmer_reverb",
             "delay",
             "chorus",
             "stereo_width",
             "phaser",
             "frequency_shifter",
             "tremolo",
             "harmonic_tremolo",
             "polyrhythm_tremolo",
             "breathing",
             "micro_drift",
             "ring_mod",
             "spectral_blur",
             "spectral_freeze",
             "spectral_gate",
             "spectral_morph",
             "spectral_crosssynth",
             "tape_saturation",
             "bitcrush",
             "compressor",
             "stutter",
             "glitch",
             "temporal_evolution",
             "chord_layer",
             "resonator",
             "formant",
             "stretch",
             "pitch",
             "pitch_drift",
             "harmonic_shift" };
}
} // namespace vantelo
