#pragma once
// The application's model of modules and chains: the module catalog a user picks from,
// the Dreamscape styles and factory presets as shown, the rules on which modules may
// share a chain, seeded random chains, and the stored forms of a chain (chain JSON and
// the chain hash). Pure data and functions: no UI, no engine calls. Every table is built
// once on first use (thread-safe static initialisation) and only read afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantelo
{
/** How the module picker groups modules. */
enum class ModuleCategory : int32_t
{
    timeStretch = 0,
    filter = 1,
    spatial = 2,
    spectral = 3,
    modulation = 4,
    pitch = 5,
    distortion = 6,
    dynamics = 7,
    utility = 8
};

/** Where a module belongs in a chain: a lower tier comes earlier. */
enum class ChainTier : int32_t
{
    source = -1,
    shape = 0,
    color = 1,
    spatial = 2,
    master = 3
};

/** One editable parameter of a catalog module. Values are stored in the parameter's own
    units; unit and displayScale only shape the displayed text. */
struct ModuleParameterDef
{
    std::string id;
    std::string label;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    std::string unit;
    float step = 1.0f;
    std::vector<std::string> options; // option k stands for minValue + k
    float displayScale = 1.0f;
};

/** One module of the catalog. The display name is derived from the id by the caller. */
struct EffectModuleDef
{
    std::string id;
    std::string description;
    ModuleCategory category = ModuleCategory::utility;
    ChainTier tier = ChainTier::shape;
    std::vector<ModuleParameterDef> params;
    std::unordered_set<std::string> conflicts;
    int32_t weight = 1; // entries in the draw pool of seeded random chains
};

/** One Dreamscape style as the user sees it. The stretch-intensity slider position v
    (0..100) stands for v / 100 * (macroMax - macroMin) + macroMin of macroParam. */
struct StyleDef
{
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> modules;
    bool isRandom = false;
    std::string macroModule;
    std::string macroParam;
    std::string macroLabel;
    int32_t macroMin = 0;
    int32_t macroMax = 0;
    std::string macroUnit;
};

/** The style a choice takes when it names none the catalog has: a stored preset without
    one, an older preset's unknown style, a save with no style selected. */
inline constexpr const char* kFallbackStyleId = "lumineux";

/** One factory preset: a style and the four slider values choosing it sets. */
struct FactoryPresetDef
{
    std::string id;
    std::string name;
    std::string description;
    std::string styleId;
    int32_t chaos = 0;
    int32_t brightness = 0;
    int32_t stretchIntensity = 0;
    float targetDuration = 0.0f; // minutes
};

/** One module instance of a chain. A key "<param>@1" in params holds that parameter's
    right-channel value. */
struct ChainItem
{
    int32_t id = 0;
    std::string module;
    std::unordered_map<std::string, float> params;
    bool expanded = false; // UI state only; never stored
    bool bypassed = false;
    float stereoSpread = 0.0f; // 0 (none) to 1 (full)
};

/** One parameter value a generation actually used. The name "__present__" only marks
    that the module ran. */
struct ResolvedParam
{
    std::string module;
    std::string param;
    float value = 0.0f;
};

std::string categoryName (ModuleCategory category);
std::string categorySubtitle (ModuleCategory category);
std::string tierName (ChainTier tier);

/** The short text shown beside a parameter's editor for a value (locale-independent). */
std::string formatParamDisplay (float value, const ModuleParameterDef& def);

namespace Models
{
// Module catalog
const std::vector<EffectModuleDef>& allModules();
const EffectModuleDef* findModule (std::string_view id);
/** The name a module goes by on screen: "spectral_freeze" -> "Spectral Freeze". */
std::string moduleDisplayName (std::string_view id);

// Styles and factory presets
const std::vector<StyleDef>& allStyles();
const StyleDef* findStyle (std::string_view id);
const std::vector<FactoryPresetDef>& allPresets();
const FactoryPresetDef* findPreset (std::string_view id);

// Chain rules
bool isSourceModule (std::string_view id);
bool isSpatialModule (std::string_view id);
bool hasConflict (std::string_view id, const std::unordered_set<std::string>& chainIds);
/** Why the module may not join a chain of these module ids, or "" when it may. */
std::string cannotAddReason (std::string_view id, const std::unordered_set<std::string>& chainIds);

// Seeded random chains
std::vector<ChainItem> generateChainFromSeed (uint32_t seed);
std::vector<ChainItem> generateFromLegacySeed (int chaos, uint32_t seed, std::string_view styleId, int intensity, int brightness);

// Chain items and stereo spread
ChainItem makeManualChainItem (std::string_view moduleId, int id);
float inferStereoSpread (const ChainItem& item);
float computeStereoR (uint64_t index, std::string_view moduleId, std::string_view paramId, float leftValue, float spread,
                      float minValue, float maxValue);

// Chain JSON
std::string serializeChain (const std::vector<ChainItem>& chain);
std::vector<ChainItem> deserializeChain (std::string_view text);
int countModules (std::string_view text);

// Resolved parameters and chain hash
std::vector<ChainItem> buildChainFromResolvedParams (const std::vector<ResolvedParam>& resolved);
/** 0 when there is nothing to hash; a non-empty chain never hashes to 0. */
uint32_t computeChainHash (const std::vector<ResolvedParam>& resolved);
} // namespace Models
} // namespace vantelo
