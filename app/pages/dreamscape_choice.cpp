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
    while (i < text.size() && std::isspace (static_cast<unsigned char> (text[i])))
        ++i;
    if (i >= text.size() || ! std::isdigit (static_cast<unsigned char> (text[i])))
        return 0;
    errno = 0;
    const unsigned long long value = std::strtoull (text.c_str() + i, nullptr, 10);
    if (errno == ERANGE)
        return 0;
    return static_cast<uint32_t> (value);
}

uint64_t drawDreamscapeSeed (std::random_device& device)
{
    std::mt19937_64 generator (device());
    std::uniform_int_distribution<uint64_t> range (1, std::numeric_limits<uint64_t>::max());
    return range (generator);
}

float clampMinutes (double minutes, float lo, float hi)
{
    if (! (minutes == minutes))
        return lo;
    return static_cast<float> (std::clamp (minutes, static_cast<double> (lo), static_cast<double> (hi)));
}

double shownMinutes (double minutes)
{
    if (! std::isfinite (minutes))
        return minutes;
    // The slider holds a float; its readout rounds that float's tenths (as this does).
    const float tenths = std::fabs (static_cast<float> (minutes)) * 10.0f;
    return std::copysign (std::floor (static_cast<double> (tenths) + 0.5) / 10.0, minutes);
}

float runMinutes (double minutes)
{
    const double shown = shownMinutes (minutes);
    float f = static_cast<float> (shown);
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

CustomPresetDef dreamscapePreset (const DreamscapeSaveInputs& in)
{
    CustomPresetDef p;
    p.targetDuration = shownMinutes (in.targetDuration);
    if (in.chainPreset != nullptr)
    {
        p.styleId = "custom";
        p.chainJSON = Models::serializeChain (in.chainPreset->chain);
        p.proSeed = in.chainPreset->seed;
        return p;
    }
    const StyleDef* style = styleAt (in.styleIndex);
    p.styleId = style != nullptr ? style->id : "lumineux";
    p.chaos = saturateToInt (in.chaos);
    p.brightness = saturateToInt (in.brightness);
    p.stretchIntensity = saturateToInt (in.stretchIntensity);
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
    vantelo_decode_seed (preset.legacySeed56, &chaos, &brightness, &intensity, &seed);
    return Models::generateFromLegacySeed (chaos, seed, preset.styleId, preset.stretchIntensity, preset.brightness);
}
} // namespace vantelo::dreamscape
