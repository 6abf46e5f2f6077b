// The module registry as the self-test and the module index functions see it: the id list in
// its fixed order, one module per id that answers to that id, nothing for near misses.

#include "core/module_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantelo::ModuleRegistry;

TEST (ModuleRegistry, ListsIdsInIndexOrderAndEachCreatesItsOwnModule)
{
    // The index order the engine's module queries and the self-test report follow.
    const std::vector<std::string> expected = {
        "paulstretch",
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
        "harmonic_shift",
    };
    EXPECT_EQ (ModuleRegistry::allModuleNames(), expected);

    for (const auto& id : expected)
    {
        SCOPED_TRACE (id);
        const auto module = ModuleRegistry::create (id);
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (std::string (module->name()), id); // a mix-up of classes between ids shows here
        EXPECT_NE (ModuleRegistry::create (id), module); // a new object on every call
    }

    for (const char* nearMiss : { "Paulstretch", "", "bitcrusher", "stretch ", "STRETCH", "pitch_shift" })
        EXPECT_EQ (ModuleRegistry::create (nearMiss), nullptr) << '"' << nearMiss << '"';
}
