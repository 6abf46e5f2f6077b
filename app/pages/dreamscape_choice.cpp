/*
 * Converts the style and slider choice between the forms that factory rows, saved presets and runs
 * use, through free functions that keep no state between calls. Durations pass through one
 * rounding to tenths, so a saved preset and a run start from the same value. A preset with chain
 * text, one with only a seed and one with neither are told apart by those fields, so the functions
 * that fill a preset and the one that classifies it must change together.
 */
#include "pages/dreamscape_choice.h"

#include "vantelo/saturate.h"
#include "vantelo_engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>

namespace vantelo::dreamscape
{
std::string styleIcon (std::string_view styleId)
{
    static const std::unordered_map<std::string_view, const char*> glyphs {
        { "choral", "\U0001F465" }, { "lumineux", "\u2600" },      { "sombre", "\u263D" },
        { "chaud", "\U0001F525" },  { "spatial", "\u2728" },       { "vintage", "\U0001F4FC" },
        { "minimal", "\u25CB" },    { "aquatique", "\U0001F4A7" }, { "spectral", "\u223F" },
        { "evolutif", "\u21BB" },   { "resonant", "\U0001F509" },  { "retro", "\U0001F4FA" },
        { "brumeux", "\u2601" },    { "pulsant", "\u2764" },       { "alien", "\U0001F4E1" },
        { "nuage", "\u2601" },      { "organique", "\U0001F343" }, { "cristallin", "\U0001F48E" },
        { "custom", "\u2699" },     { "random", "\U0001F3B2" },
    };
    const auto it = glyphs.find (styleId);
    return it == glyphs.end() ? std::string() : std::string (it->second);
}

std::string cardDate (const std::string& date)
{
    return date.size() > 9 ? date.substr (0, 10) : date;
}

uint32_t seed32FromText (const std::string& text)
{
    // strtoull also takes a sign, which the dialog's parse does not: "-5" reads as no number.
    size_t i = 0;
    // The cast matters because isspace and isdigit are undefined for negative char values, which
    // bytes above 127 can be.
    while (i < text.size() && std::isspace (static_cast<unsigned char> (text[i])))
        ++i;
    if (i >= text.size() || ! std::isdigit (static_cast<unsigned char> (text[i])))
        return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull (text.c_str() + i, nullptr, 10);
    if (errno == ERANGE)
        return 0;
    // Keeps the low 32 bits: 4294967297 gives 1, and 4294967296 gives 0 just like a text without a
    // number.
    return static_cast<uint32_t> (value);
}

uint64_t drawDreamscapeSeed (std::random_device& device)
{
    std::mt19937_64 generator (device());
    std::uniform_int_distribution<uint64_t> range (1, std::numeric_limits<uint64_t>::max());
    return range (generator);
}

float clampMinutes (double minutes, SliderRange range)
{
    // NaN is the one value unequal to itself; clamp would let it through, while infinities go to
    // the range's ends.
    if (! (minutes == minutes))
        return range.low;
    return static_cast<float> (std::clamp (minutes, static_cast<double> (range.low), static_cast<double> (range.high)));
}

double shownMinutes (double minutes)
{
    if (! std::isfinite (minutes))
        return minutes;
    // The slider holds a float; its readout rounds that float's tenths (as this does).
    const float tenths = std::fabs (static_cast<float> (minutes)) * 10.0f;
    // Rounding the magnitude and then restoring the sign sends halves away from zero: 1.25 becomes
    // 12.5, then 13, then 1.3, and -1.25 gives -1.3.
    return std::copysign (std::floor (static_cast<double> (tenths) + 0.5) / 10.0, minutes);
}

float runMinutes (double minutes)
{
    const double shown = shownMinutes (minutes);
    float f = static_cast<float> (shown);
    // The nearest float to 1.3 is about 1.29999995, below the shown value, so it moves up one
    // float to about 1.30000007. NaN fails the comparison and is returned unchanged.
    if (static_cast<double> (f) < shown)
        f = std::nextafter (f, std::numeric_limits<float>::infinity());
    return f;
}

namespace
{
const StyleDef* styleAt (int index)
{
    const auto& styles = Models::allStyles();
    return index >= 0 && index < static_cast<int> (styles.size()) ? &styles[static_cast<size_t> (index)] : nullptr;
}
} // namespace

std::string styleIdAt (int styleIndex)
{
    const StyleDef* style = styleAt (styleIndex);
    return style != nullptr ? style->id : kFallbackStyleId;
}

DreamscapeChoice choiceOf (const FactoryPresetDef& row)
{
    return { row.styleId,
             static_cast<float> (row.chaos),
             static_cast<float> (row.brightness),
             static_cast<float> (row.stretchIntensity),
             row.targetDuration };
}

DreamscapeChoice choiceOf (const CustomPresetDef& preset)
{
    return { preset.styleId,
             static_cast<float> (preset.chaos),
             static_cast<float> (preset.brightness),
             static_cast<float> (preset.stretchIntensity),
             clampMinutes (preset.targetDuration, kDreamscapeMinutes) };
}

DreamscapeRun runOf (const DreamscapeChoice& choice, std::string presetId)
{
    return { choice.styleId,
             std::move (presetId),
             saturateToInt (choice.chaos),
             saturateToInt (choice.brightness),
             saturateToInt (choice.stretchIntensity),
             runMinutes (choice.minutes) };
}

CustomPresetDef dreamscapePreset (const DreamscapeChoice& choice, const ActiveChainPreset* chainPreset)
{
    CustomPresetDef p;
    p.targetDuration = shownMinutes (choice.minutes);
    // The chain branch leaves chaos, brightness and stretch intensity at their defaults and takes
    // the duration from the choice, not from the chain preset's own target.
    if (chainPreset != nullptr)
    {
        p.styleId = "custom";
        p.chainJSON = Models::serializeChain (chainPreset->chain);
        p.proSeed = chainPreset->seed;
        return p;
    }
    // Cut as a run cuts them (runOf), so the preset runs what the page ran.
    const DreamscapeRun cut = runOf (choice, {});
    p.styleId = cut.styleId;
    p.chaos = cut.chaos;
    p.brightness = cut.brightness;
    p.stretchIntensity = cut.intensity;
    return p;
}

CustomPresetDef customPreset (const std::vector<ChainItem>& chain, const std::string& seedText, float duration)
{
    CustomPresetDef p;
    p.styleId = "custom";
    p.targetDuration = shownMinutes (duration);
    p.proSeed = seed32FromText (seedText);
    p.chainJSON = Models::serializeChain (chain);
    return p;
}

PreviewModules previewModules (const ActiveChainPreset* chainPreset, int styleIndex)
{
    PreviewModules out;
    if (chainPreset != nullptr)
    {
        for (const auto& item : chainPreset->chain)
        {
            out.modules.push_back (item.module);
            out.bypassed.push_back (item.bypassed);
        }
        return out;
    }
    const StyleDef* style = styleAt (styleIndex);
    if (style == nullptr)
        return out;
    // A random style returns with both lists empty, so the flag alone tells it from an index out
    // of range.
    if (style->isRandom)
    {
        out.isRandom = true;
        return out;
    }
    out.modules = style->modules;
    out.bypassed.assign (out.modules.size(), false);
    return out;
}

SavedKind savedKind (const CustomPresetDef& preset)
{
    // The chain text is tested first because a chain preset can carry a seed too, and would
    // otherwise count as seed-only.
    if (! preset.chainJSON.empty())
        return SavedKind::chain;
    return preset.proSeed == 0 ? SavedKind::dreamscape : SavedKind::seedOnly;
}

std::vector<ChainItem> chainOfSeedPreset (const CustomPresetDef& preset)
{
    if (preset.legacySeed56 == 0)
        return Models::generateChainFromSeed (preset.proSeed);
    int chaos = 0, brightness = 0, intensity = 0;
    uint32_t seed = 0;
    // Chaos and the 32-bit seed come from the decoded value, while the style, stretch intensity
    // and brightness come from the preset's own fields.
    vantelo_decode_seed (preset.legacySeed56, &chaos, &brightness, &intensity, &seed);
    return Models::generateFromLegacySeed (chaos, seed, preset.styleId, preset.stretchIntensity, preset.brightness);
}
} // namespace vantelo::dreamscape
