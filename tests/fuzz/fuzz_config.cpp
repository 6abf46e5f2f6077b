// The configuration files a user (or anything else) may have edited: the settings, the
// presets and the older preset file that is migrated once. The first byte picks the file.

#include "fuzz_scratch.h"
#include "store/app_settings.h"
#include "store/preset_manager.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    namespace fs = std::filesystem;
    const fs::path root = fuzz::scratchFolder();
    const fs::path config = root / "config", home = root / "home";
    std::error_code ec;
    fs::remove_all (config, ec);
    fs::remove_all (home, ec);
    fs::create_directories (config);
    fs::create_directories (home / ".vantelo");

    switch (data[0] % 3)
    {
        case 0:
        {
            fuzz::writeFile ((config / "app-settings.json").string(), data + 1, size - 1);
            AppSettings settings (config.string());
            settings.load();
            settings.save();
            break;
        }
        case 1:
        {
            fuzz::writeFile ((config / "custom-presets-native.json").string(), data + 1, size - 1);
            PresetManager presets (config.string(), home.string());
            presets.loadCustomPresets();
            break;
        }
        default:
        {
            fuzz::writeFile ((home / ".vantelo" / "custom-presets.json").string(), data + 1, size - 1);
            PresetManager presets (config.string(), home.string());
            presets.migrateLegacyPresetsIfNeeded();
            presets.loadCustomPresets();
            break;
        }
    }
    return 0;
}
