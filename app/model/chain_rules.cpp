// Which modules may share a chain: sources, spatial modules, conflicting pairs, and the
// groups and exclusions that shape seeded random chains.

#include "model/catalog_tables.h"
#include "model/data_models.h"

#include <algorithm>
#include <cctype>

namespace vantelo
{
namespace
{
using IdSet = std::unordered_set<std::string>;

// Builds a std::string for the lookup because the set's default hash and equality take only that
// key type, not a string_view.
bool contains (const IdSet& set, std::string_view id)
{
    return set.find (std::string (id)) != set.end();
}

// Null means the id has no listed conflicts, which also covers an unknown id. The pointer leads
// into the static map, so it stays valid after the call.
const std::vector<std::string>* conflictsOf (std::string_view id)
{
    const auto& map = catalog::conflictMap();
    const auto it = map.find (std::string (id));
    return it != map.end() ? &it->second : nullptr;
}
} // namespace

const catalog::ConflictMap& catalog::conflictMap()
{
    // Symmetric: every pair is listed under both ids. Each list is in the order in which
    // cannotAddReason tests it, so the one module it names is stable.
    static const ConflictMap map {
        { "paulstretch", { "spectral_freeze" } },
        { "spectral_freeze", { "spectral_gate", "paulstretch" } },
        { "spectral_gate", { "spectral_freeze" } },
        { "lowpass", { "highpass" } },
        { "highpass", { "lowpass" } },
        { "bitcrush", { "tape_saturation" } },
        { "tape_saturation", { "bitcrush" } },
        { "pitch", { "chord_layer", "pitch_drift", "harmonic_shift" } },
        { "pitch_drift", { "harmonic_shift", "pitch" } },
        { "harmonic_shift", { "pitch_drift", "pitch" } },
        { "chord_layer", { "pitch" } },
        { "tremolo", { "harmonic_tremolo", "polyrhythm_tremolo" } },
        { "harmonic_tremolo", { "polyrhythm_tremolo", "tremolo" } },
        { "polyrhythm_tremolo", { "harmonic_tremolo", "tremolo" } },
        { "spectral_blur", { "spectral_morph" } },
        { "spectral_morph", { "spectral_blur" } },
        { "ring_mod", { "frequency_shifter" } },
        { "frequency_shifter", { "ring_mod" } },
        { "formant", { "resonator" } },
        { "resonator", { "formant" } },
    };
    return map;
}

// The members of the first group conflict with each other in conflictMap, and so do those of the
// third, so a conflict-free chain can take just one from either; the three in the second group may
// coexist.
const std::vector<std::vector<std::string>>& catalog::requiredOneOf()
{
    static const std::vector<std::vector<std::string>> groups {
        { "paulstretch", "spectral_freeze" },
        { "reverb", "shimmer_reverb", "delay" },
        { "lowpass", "highpass" },
    };
    return groups;
}

const std::vector<std::string>& catalog::excludedFromGeneration()
{
    static const std::vector<std::string> ids { "normalize",         "fade",    "reverse", "stutter", "glitch",
                                                "frequency_shifter", "ring_mod" };
    return ids;
}

bool Models::isSourceModule (std::string_view id)
{
    static const IdSet sources { "paulstretch", "spectral_freeze" };
    return contains (sources, id);
}

// buildChainFromResolvedParams infers a stereo spread only for the ids in this list; a module left
// out keeps the default spread of 0 there.
bool Models::isSpatialModule (std::string_view id)
{
    static const IdSet spatial { "reverb", "shimmer_reverb", "delay", "chorus", "stereo_width", "phaser", "micro_drift" };
    return contains (spatial, id);
}

// Looks only in the id's own list, which is enough because conflictMap holds each pair under both
// ids; a pair entered once would be caught in one direction only. The id itself being in chainIds
// does not count as a conflict here.
bool Models::hasConflict (std::string_view id, const IdSet& chainIds)
{
    const auto* conflicts = conflictsOf (id);
    return conflicts != nullptr && std::any_of (conflicts->begin(), conflicts->end(), [&] (const std::string& other) {
               return chainIds.count (other) != 0;
           });
}

std::string Models::cannotAddReason (std::string_view id, const IdSet& chainIds)
{
    // No id appears in its own conflict list, so a duplicate needs this separate test.
    if (contains (chainIds, id))
        return "Already in chain";

    if (const auto* conflicts = conflictsOf (id))
    {
        // The first match wins: for pitch_drift with both pitch and harmonic_shift in the chain,
        // harmonic_shift is listed first, so the text is "Conflicts with Harmonic Shift".
        for (const auto& other : *conflicts)
        {
            if (chainIds.count (other) != 0)
                return "Conflicts with " + moduleDisplayName (other);
        }
    }
    return {};
}

std::string Models::moduleDisplayName (std::string_view id)
{
    if (id == "paulstretch")
        return "Dizizezid";
    std::string name (id);
    // Set while the next letter found starts a word. A digit leaves it set, so "8bit_echo" would
    // become "8Bit Echo".
    bool pending = true;
    for (auto& c : name)
    {
        if (c == '_')
            c = ' ';
        if (c == ' ')
            pending = true;
        else if (pending && std::isalpha (static_cast<unsigned char> (c)))
        {
            c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
            pending = false;
        }
    }
    return name;
}
} // namespace vantelo
