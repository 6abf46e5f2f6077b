// Which modules may share a chain.

#include "model/data_models.h"

#include <gtest/gtest.h>

using namespace vantelo;

// Decides whether a module may join a chain, given the set of module ids already in it. A refusal
// is a text for display, with a duplicate reported before a conflict, and an empty text means the
// module may be added. The conflict check itself ignores duplicates, so code that relies on it
// alone must test for them separately.
TEST (ChainRules, ExplainsWhyAModuleCannotBeAdded)
{
    struct Case
    {
        const char* id;
        std::unordered_set<std::string> chain;
        const char* reason;
    };
    // With several conflicts just one is named, and the choice must not depend on the iteration
    // order of the unordered set. It is not alphabetical either: for spectral_freeze,
    // spectral_gate wins over paulstretch, whose display name is Dizizezid. Unknown ids conflict
    // with nothing but are still refused as duplicates.
    const Case cases[] = {
        { "reverb", { "reverb" }, "Already in chain" },
        { "reverb", {}, "" },
        { "lowpass", { "highpass", "reverb" }, "Conflicts with Highpass" },
        { "pitch", { "chord_layer", "harmonic_shift" }, "Conflicts with Chord Layer" },
        { "pitch", { "harmonic_shift" }, "Conflicts with Harmonic Shift" },
        { "spectral_freeze", { "paulstretch", "spectral_gate" }, "Conflicts with Spectral Gate" },
        { "spectral_freeze", { "paulstretch" }, "Conflicts with Dizizezid" },
        { "spectral_freeze", { "spectral_freeze", "paulstretch" }, "Already in chain" },
        { "eq_parametric", { "lowpass", "highpass", "pitch", "reverb" }, "" },
        { "tremolo", { "polyrhythm_tremolo", "harmonic_tremolo" }, "Conflicts with Harmonic Tremolo" },
        { "not_a_module", { "reverb" }, "" },
        { "not_a_module", { "not_a_module" }, "Already in chain" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Models::cannotAddReason (c.id, c.chain), c.reason) << c.id;
}

TEST (ChainRules, ConflictsHoldBothWays)
{
    EXPECT_TRUE (Models::hasConflict ("paulstretch", { "spectral_freeze" }));
    EXPECT_TRUE (Models::hasConflict ("spectral_freeze", { "paulstretch" }));
    EXPECT_FALSE (Models::hasConflict ("paulstretch", {}));
    EXPECT_FALSE (Models::hasConflict ("paulstretch", { "paulstretch" })); // never with itself
    EXPECT_FALSE (Models::hasConflict ("eq_parametric", { "lowpass", "highpass" }));
    // An id outside the catalog belongs to no conflict rule, so the answer is no.
    EXPECT_FALSE (Models::hasConflict ("unknown", { "paulstretch" }));
}

TEST (ChainRules, KnowsSourcesAndSpatialModules)
{
    EXPECT_TRUE (Models::isSourceModule ("paulstretch"));
    EXPECT_TRUE (Models::isSourceModule ("spectral_freeze"));
    // Ids must match in full and in case; part of an id is not enough.
    EXPECT_FALSE (Models::isSourceModule ("stretch"));
    EXPECT_FALSE (Models::isSourceModule ("Paulstretch"));

    for (const char* id : { "reverb", "shimmer_reverb", "delay", "chorus", "stereo_width", "phaser", "micro_drift" })
        EXPECT_TRUE (Models::isSpatialModule (id)) << id;
    for (const char* id : { "compressor", "breathing", "Reverb", "" })
        EXPECT_FALSE (Models::isSpatialModule (id)) << id;

    // The catalog's Source tier is exactly the source set.
    for (const auto& m : Models::allModules())
        EXPECT_EQ (m.tier == ChainTier::source, Models::isSourceModule (m.id)) << m.id;
}
