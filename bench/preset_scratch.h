#pragma once
// The page benchmarks run in a scratch home whose presets file already holds forty saved
// presets (every third a chain preset), so the Saved grid is as full as a real user's.

#include "model/data_models.h"
#include "store/preset_manager.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace bench
{
inline CustomPresetDef savedPreset (int i)
{
    CustomPresetDef p;
    p.name = "Preset " + std::to_string (i);
    p.styleId = i % 3 == 0 ? "custom" : "nuage";
    p.chaos = 40;
    p.targetDuration = 3.0;
    if (i % 3 == 0)
    {
        p.proSeed = static_cast<uint32_t> (1000 + i);
        p.chainJSON = vantelo::Models::serializeChain (
            { vantelo::Models::makeManualChainItem ("paulstretch", 0), vantelo::Models::makeManualChainItem ("reverb", 1) });
        p.icon = "moon";
    }
    return p;
}

/** Points HOME, XDG_CONFIG_HOME and TMPDIR into a new folder named after tag and this
    process, and saves the forty presets there. */
inline std::filesystem::path scratchHomeWithPresets (const std::string& tag)
{
    const auto scratch = std::filesystem::temp_directory_path() / ("vantelo-bench-" + tag + "-" + std::to_string (getpid()));
    for (const char* sub : { "home", "config", "tmp" })
        std::filesystem::create_directories (scratch / sub);
    setenv ("HOME", (scratch / "home").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv ("TMPDIR", (scratch / "tmp").c_str(), 1);
    PresetManager store;
    for (int i = 0; i < 40; ++i)
        store.saveCustomPreset (savedPreset (i));
    return scratch;
}
} // namespace bench
