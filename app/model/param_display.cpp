// The display text of a parameter value: the option label of an enumerated parameter,
// nothing for a switch, else the scaled value snapped to the editor's grain with as
// many decimals as that grain needs, followed by the unit.

#include "model/data_models.h"

#include <charconv>
#include <cmath>

namespace vantelo
{
namespace
{
/** Fixed-point text of v. std::to_chars ignores the process locale (the UI toolkit
        sets one), so "0.35 s" never turns into "0,35 s". */
std::string fixedText (double v, int decimals)
{
    char buffer[64]; // the largest float with 3 decimals needs 44 characters
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string (buffer, result.ptr);
}

constexpr size_t maxNumberChars = 31;

bool unitFollowsDirectly (const std::string& unit)
{
    return unit == "%" || unit == "°" || unit == ":1" || unit == "x";
}
} // namespace

std::string formatParamDisplay (float value, const ModuleParameterDef& def)
{
    if (! def.options.empty())
    {
        // Truncation toward zero maps (-1, n) onto the indexes 0..n-1; the comparisons
        // also turn away NaN before any conversion to int.
        const float k = value - def.minValue + 0.5f;
        if (k > -1.0f && k < static_cast<float> (def.options.size()))
            return def.options[static_cast<size_t> (static_cast<int> (k))];
        return {};
    }

    if (def.minValue == 0.0f && def.maxValue == 1.0f && def.step == 1.0f)
        return {}; // a switch shows its state, not a number

    const float scale = def.displayScale != 0.0f ? def.displayScale : 1.0f;
    float v = value * scale;
    const float grain = std::fabs (def.step) * scale;

    int decimals = 3;
    if (grain >= 1.0f)
        decimals = 0;
    else if (grain >= 0.1f)
        decimals = 1;
    else if (grain >= 0.01f)
        decimals = 2;

    if (grain > 0.0f)
        v = std::round (v / grain) * grain;

    std::string text;
    if (v == 0.0f)
        text = fixedText (0.0, decimals); // a value snapped to -0 shows no minus sign
    else if (v > 0.0f && (def.id == "semitones" || def.id == "octave_shift"))
        text = "+" + fixedText (v, decimals);
    else
        text = fixedText (v, decimals);
    // The number field holds at most 31 characters (sign included): a value far beyond
    // the editor's range shows its leading digits only, as it always has.
    if (text.size() > maxNumberChars)
        text.resize (maxNumberChars);

    if (! def.unit.empty())
        text += unitFollowsDirectly (def.unit) ? def.unit : " " + def.unit;
    else if (def.id == "octave_shift")
        text += " oct";
    return text;
}
} // namespace vantelo
