/*
 * Looks up style colours in a fixed table and computes other colours from lightness, chroma and
 * hue. The style functions all go through lookup(), which answers an unknown id with a fallback
 * row, so they return a colour for any id. The seed functions turn a seed into a hue and pass it
 * to oklchColor(), which converts through Oklab to encoded sRGB and reduces chroma until the
 * result fits. Nothing here keeps mutable state.
 */
#include "look/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace vantelo::theme
{
namespace
{
// The card gradient (top, bottom), the accent (icons, first wave colour, and the tint of
// a style's backdrop and results) and the second wave colour, as the views paint them.
struct CardColors
{
    // The table fills these by position, so their order must match its rows.
    uint32_t top, bottom, accent, wave;
};
struct StyleColors
{
    std::string_view id;
    uint32_t color0, color1; // the backdrop's two colours
    std::optional<CardColors> card; // none: the style shows lumineux's card
};

// clang-format off
    constexpr std::array<StyleColors, 22> styleTable { {
        { "random", 0x38B2AC, 0x4FD1C5, {} },
        { "lumineux", 0x4FD1C5, 0x805AD5, CardColors { 0x00615B, 0x00998F, 0x00C7A1, 0x00F1FB } },
        { "sombre", 0x171923, 0x2D3748, CardColors { 0x26456F, 0x4C74A8, 0x6FB2E7, 0xC5D3FF } },
        { "chaud", 0xC05621, 0x9B2C2C, CardColors { 0x9F3112, 0xE45C38, 0xFF7D7D, 0xFFC6A7 } },
        { "minimal", 0x4A5568, 0x2D3748, CardColors { 0x3A5E6E, 0x6E97AB, 0x90AFC7, 0xC7D4F5 } },
        { "vintage", 0x975A16, 0x553C9A, CardColors { 0x7E4A0B, 0xBA7833, 0xF88943, 0xFFCB76 } },
        { "nuage", 0x4A5568, 0x38B2AC, CardColors { 0x005F6D, 0x0095AB, 0x00C2C8, 0x97E0FF } },
        { "cristallin", 0x57828C, 0x805AD5, CardColors { 0x665400, 0x9F8400, 0xDD9E00, 0xE1DC00 } },
        { "aquatique", 0x2B6CB0, 0x38B2AC, CardColors { 0x32529C, 0x5983E1, 0x61B0FF, 0xCAD1FF } },
        { "spatial", 0x2D3748, 0x6B46C1, CardColors { 0x5944B0, 0x8872F9, 0x8FA4FF, 0xDCC9FF } },
        { "organique", 0x2F855A, 0x38B2AC, CardColors { 0x006336, 0x009D58, 0x43CB20, 0x00F8BF } },
        { "drone_profond", 0x1A202C, 0x553C9A, CardColors { 0x773AA0, 0xB065E5, 0xB296FF, 0xF8BCFF } },
        { "evolutif", 0x276749, 0x2B6CB0, CardColors { 0x00614E, 0x00997C, 0x00CA81, 0x00F4E4 } },
        { "choral", 0x5A67D8, 0x6B46C1, CardColors { 0x4149B7, 0x6A79FF, 0x79AAFF, 0xD2CEFF } },
        { "spectral", 0x805AD5, 0xD53F8C, CardColors { 0x663CB5, 0x996AFF, 0x9BA0FF, 0xE4C6FF } },
        { "brumeux", 0x4A5568, 0x1A202C, CardColors { 0x4E4968, 0x7F7AA0, 0xA2ABBC, 0xD4D2E5 } },
        { "pulsant", 0xC53030, 0x9B2C2C, CardColors { 0x8C4200, 0xD56800, 0xFF815A, 0xFFC892 } },
        { "resonant", 0xC53030, 0x6B46C1, CardColors { 0xB0151E, 0xFA4342, 0xFF7A90, 0xFFC5B1 } },
        { "retro", 0xD53F8C, 0x805AD5, CardColors { 0xAA0468, 0xF3399C, 0xFF67D7, 0xFFC1CC } },
        { "alien", 0x276749, 0x38A169, CardColors { 0x005B8B, 0x218ED0, 0x00BBF2, 0xB9D7FF } },
        { "chimera", 0x38A169, 0x805AD5, CardColors { 0x326100, 0x5A962B, 0x9DBA00, 0x5EF882 } },
        { "sacred", 0xB7791F, 0x742A2A, CardColors { 0x734F00, 0xB27C00, 0xF19000, 0xFDCF00 } },
    } };
// clang-format on
constexpr StyleColors fallback { "", 0x38B2AC, 0x4FD1C5, {} };

// Matches the id exactly, first row first. The reference points to a constant with static
// lifetime, so callers may keep it.
const StyleColors& lookup (std::string_view id)
{
    for (const auto& row : styleTable)
        if (row.id == id)
            return row;
    return fallback;
}

// Linear light to encoded sRGB. Negative input takes the straight segment and stays negative,
// which is how oklchColor() can still see that a colour is out of range.
double encodeSrgb (double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow (std::max (0.0, x), 1.0 / 2.4) - 0.055;
}

double decodeSrgb (double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

uint8_t encodedToByte (double x)
{
    // Written as a negation so that NaN also ends up as 0.
    if (! (x >= 0.0))
        return 0;
    if (x > 1.0)
        return 255;
    return static_cast<uint8_t> (std::round (255.0 * x)); // halves away from zero
}

// Turns chroma and hue into the a and b axes, then into cone responses, cubes those and mixes them
// into linear RGB before encoding. The result is not clamped. With chroma 0 all three responses
// equal the lightness: 0.5 cubes to 0.125 and encodes to about 0.389, a grey of byte 99.
std::array<double, 3> oklabToEncodedSrgb (double lightness, double chroma, double hueDegrees)
{
    const double h = hueDegrees * std::numbers::pi / 180.0;
    const double a = chroma * std::cos (h);
    const double b = chroma * std::sin (h);
    const double l1 = lightness + 0.3963377774 * a + 0.2158037573 * b;
    const double m1 = lightness - 0.1055613458 * a - 0.0638541728 * b;
    const double s1 = lightness - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
    return { encodeSrgb (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
             encodeSrgb (-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
             encodeSrgb (-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s) };
}
} // namespace

StyleCardColors styleCardColors (std::string_view id)
{
    const auto& row = lookup (id);
    // The lumineux row must keep its card, since it is dereferenced without a test. An unknown id
    // thus gets lumineux's card but the fallback row's backdrop colours.
    const CardColors c = row.card ? *row.card : *lookup ("lumineux").card;
    return { Color::fromRgb (c.top), Color::fromRgb (c.bottom), Color::fromRgb (c.accent), Color::fromRgb (c.wave) };
}

// The views refer to string literals in the table, so they outlive the vector.
std::vector<std::string_view> cardStyleIds()
{
    std::vector<std::string_view> ids;
    for (const auto& row : styleTable)
        if (row.card)
            ids.push_back (row.id);
    return ids;
}

Color styleAccent (std::string_view id)
{
    return styleCardColors (id).accent;
}
Color styleColor0 (std::string_view id)
{
    return Color::fromRgb (lookup (id).color0);
}
Color styleColor1 (std::string_view id)
{
    return Color::fromRgb (lookup (id).color1);
}

Color oklchColor (double lightness, double chroma, double hueDegrees)
{
    auto rgb = oklabToEncodedSrgb (lightness, chroma, hueDegrees);
    const auto outside = [] (const std::array<double, 3>& c) {
        for (double x : c)
            if (! (x >= -0.0001 && x <= 1.0001))
                return true;
        return false;
    };
    // Lightness and hue stay fixed while chroma loses 8% a round. After 40 rounds about 3.6% of it
    // is left, and encodedToByte() clamps whatever is still out of range.
    for (int i = 0; i < 40 && outside (rgb); ++i)
    {
        chroma *= 0.92;
        rgb = oklabToEncodedSrgb (lightness, chroma, hueDegrees);
    }
    return { encodedToByte (rgb[0]), encodedToByte (rgb[1]), encodedToByte (rgb[2]), 255 };
}

Color legibleControlAccent (Color color)
{
    // Luminance is a weighted sum of linear light, so the channels are decoded before weighting.
    const double r = decodeSrgb (color.r / 255.0);
    const double g = decodeSrgb (color.g / 255.0);
    const double b = decodeSrgb (color.b / 255.0);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (y >= 0.4)
        return color;
    // Mixing a share k of white into linear light gives luminance y + (1 - y) * k, solved here for
    // 0.4. Black has y = 0 and k = 0.4, so each channel encodes to about 0.665, byte 170.
    const double k = (0.4 - y) / (1.0 - y);
    const auto lift = [k] (double c) { return encodedToByte (std::clamp (encodeSrgb (c + (1.0 - c) * k), 0.0, 1.0)); };
    return { lift (r), lift (g), lift (b), color.a };
}

double seedHue (uint64_t seed)
{
    // The xor shifts below would leave 0 at 0 for good, so seed 0 shares the hue of seed 1.
    uint64_t x = seed != 0 ? seed : 1;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The remainder counts tenths of a degree: seed 1 mixes to 1082269761, whose remainder 1761
    // gives 176.1.
    return static_cast<double> (x % 3600) / 10.0;
}

ColorPair seedFillColors (uint64_t seed)
{
    const double hue = seedHue (seed);
    // One hue at two lightnesses, the darker first; each colour has its chroma reduced on its own.
    return { oklchColor (0.48, 0.115, hue), oklchColor (0.65, 0.135, hue) };
}

ColorPair seedWaveformColors (uint64_t seed)
{
    const double hue = seedHue (seed);
    // The hues lie 28 degrees apart around the seed's, 162.1 and 190.1 for seed 1. They may drop
    // below 0 or pass 360, which is harmless because only their sine and cosine are used.
    return { oklchColor (0.74, 0.17, hue - 14.0), oklchColor (0.87, 0.15, hue + 14.0) };
}
} // namespace vantelo::theme
