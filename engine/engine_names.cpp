/*
 * Serves two fixed lists of id strings by const reference, so callers share one copy of each and
 * can read it from several threads without a lock.
 */
#include "engine_names.h"

namespace vantelo
{
// Function-local statics: built once, thread-safely, on first use.
const std::vector<std::string>& getAllStyleNames()
{
    // The header promises 22 ids in table order, running from index 0, "random", to index 21,
    // "sacred"; inserting one in the middle shifts every later index.
    static const std::vector<std::string> names { "random",    "lumineux", "sombre",   "chaud",     "spatial",       "vintage",
                                                  "choral",    "minimal",  "aquatique", "spectral", "evolutif",      "resonant",
                                                  "retro",     "brumeux",  "pulsant",  "alien",     "nuage",         "organique",
                                                  "drone_profond", "cristallin", "chimera", "sacred" };
    // The reference outlives the call because the vector is static; a plain local would leave it
    // dangling.
    return names;
}

const std::vector<std::string>& getAllFactoryPresetIds()
{
    static const std::vector<std::string> ids { "dreamy_voice",   "deep_space",  "tape_memories", "cathedral",
                                                "abyss",          "pure_silence", "warm_embrace", "infinite_drone",
                                                "frozen_time",    "deep_ocean",  "dense_fog",     "synthwave_dreams",
                                                "sound_mutation", "alien_contact", "cosmic_pulse" };
    return ids;
}
} // namespace vantelo
