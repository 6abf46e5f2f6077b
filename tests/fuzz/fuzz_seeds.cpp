// Writes the seed corpora of the text and configuration targets with the program's own
// writers, so fuzzing starts from valid codes, chains and files:
//   fuzz_seeds FOLDER   (makes FOLDER/fuzz_chain_code, fuzz_chain_json and fuzz_config)

#include "model/chain_codec.h"
#include "model/data_models.h"
#include "store/app_settings.h"
#include "store/preset_manager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vantelo;

namespace
{
void put (const fs::path& file, const std::string& bytes)
{
    std::ofstream (file, std::ios::binary) << bytes;
}

std::string contents (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Chains of one to four catalog modules with every parameter at its catalog default. */
std::vector<std::vector<ChainItem>> sampleChains()
{
    std::vector<std::vector<ChainItem>> chains;
    const auto& modules = Models::allModules();
    for (size_t start = 0; start < modules.size(); start += 5)
    {
        std::vector<ChainItem> chain;
        for (size_t k = start; k < modules.size() && k < start + 1 + start % 4; ++k)
        {
            ChainItem item;
            item.id = static_cast<int32_t> (chain.size() + 1);
            item.module = modules[k].id;
            item.bypassed = k % 3 == 0;
            for (const auto& p : modules[k].params)
                item.params[p.id] = p.defaultValue;
            chain.push_back (std::move (item));
        }
        chains.push_back (std::move (chain));
    }
    return chains;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* t : { "fuzz_chain_code", "fuzz_chain_json", "fuzz_config" })
        fs::create_directories (root / t);

    int n = 0;
    for (const auto& chain : sampleChains())
    {
        put (root / "fuzz_chain_code" / std::to_string (n),
             ChainCodec::encode (chain, 0x00123456789abcdeull + static_cast<uint64_t> (n)));
        put (root / "fuzz_chain_json" / std::to_string (n), Models::serializeChain (chain));
        ++n;
    }

    // The configuration target's first byte picks the file: 0 settings, 1 presets,
    // 2 the older preset file.
    const fs::path scratch = root / "scratch";
    fs::create_directories (scratch);
    AppSettings settings (scratch.string());
    settings.setLastInputDir ("/home/someone/Music");
    settings.save();
    put (root / "fuzz_config" / "settings", '\0' + contents (scratch / "app-settings.json"));

    PresetManager presets (scratch.string(), scratch.string());
    CustomPresetDef preset;
    preset.name = "Seed";
    preset.chainJSON = Models::serializeChain (sampleChains().front());
    presets.saveCustomPreset (preset);
    const std::string presetFile = contents (presets.presetsPath);
    put (root / "fuzz_config" / "presets", '\1' + presetFile);
    put (root / "fuzz_config" / "legacy", '\2' + presetFile);
    fs::remove_all (scratch);
    return 0;
}
