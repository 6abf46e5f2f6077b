/*
 * Supplies the interface's colours, from a fixed table by style id or computed from a seed. A seed
 * is scrambled into a hue, and oklchColor turns lightness, chroma and hue into sRGB bytes, giving
 * up chroma where the screen's range cannot hold the colour. Nothing here keeps changing state, so
 * equal inputs give equal colours.
 */
#include "logic/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantelo::theme
{
namespace
{
    struct StyleColors
    {
        std::string_view id;
        uint32_t accent, color0, color1;
    };

    constexpr std::array<StyleColors, 22> styleTable { {
        { "random", 0x00C7A1, 0x38B2AC, 0x4FD1C5 },
        { "lumineux", 0x00C7A1, 0x4FD1C5, 0x805AD5 },
        { "sombre", 0x6FB2E7, 0x171923, 0x2D3748 },
        { "chaud", 0xFF7D7D, 0xC05621, 0x9B2C2C },
        { "minimal", 0x90AFC7, 0x4A5568, 0x2D3748 },
        { "vintage", 0xF88943, 0x975A16, 0x553C9A },
        { "nuage", 0x00C2C8, 0x4A5568, 0x38B2AC },
        { "cristallin", 0xDD9E00, 0x57828C, 0x805AD5 },
        { "aquatique", 0x61B0FF, 0x2B6CB0, 0x38B2AC },
        { "spatial", 0x8FA4FF, 0x2D3748, 0x6B46C1 },
        { "organique", 0x43CB20, 0x2F855A, 0x38B2AC },
        { "drone_profond", 0xB296FF, 0x1A202C, 0x553C9A },
        { "evolutif", 0x00CA81, 0x276749, 0x2B6CB0 },
        { "choral", 0x79AAFF, 0x5A67D8, 0x6B46C1 },
        { "spectral", 0x9BA0FF, 0x805AD5, 0xD53F8C },
        { "brumeux", 0xA2ABBC, 0x4A5568, 0x1A202C },
        { "pulsant", 0xFF815A, 0xC53030, 0x9B2C2C },
        { "resonant", 0xFF7A90, 0xC53030, 0x6B46C1 },
        { "retro", 0xFF67D7, 0xD53F8C, 0x805AD5 },
        { "alien", 0x00BBF2, 0x276749, 0x38A169 },
        { "chimera", 0x9DBA00, 0x38A169, 0x805AD5 },
        { "sacred", 0xF19000, 0xB7791F, 0x742A2A },
    } };
    // Used for an unknown id; it has the same colours as the "random" row.
    constexpr StyleColors fallback { "", 0x00C7A1, 0x38B2AC, 0x4FD1C5 };

    const StyleColors& lookup (std::string_view id)
    {
        for (const auto& row : styleTable)
            if (row.id == id)
                return row;
        return fallback;
    }

    // Negative input takes the linear branch and stays negative, which lets oklchColor see that a
    // colour is out of range.
    double encodeSrgb (double x)
    {
        return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow (std::max (0.0, x), 1.0 / 2.4) - 0.055;
    }

    double decodeSrgb (double v)
    {
        return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    }

    uint8_t toByte (double x)
    {
        // Written as a negation so that a NaN gives 0 too; converting one to an integer is
        // undefined.
        if (! (x >= 0.0))
            return 0;
        if (x > 1.0)
            return 255;
        return static_cast<uint8_t> (std::round (255.0 * x));  // halves away from zero
    }

    std::array<double, 3> oklabToEncodedSrgb (double lightness, double chroma, double hueDegrees)
    {
        const double h = hueDegrees * std::numbers::pi / 180.0;
        const double a = chroma * std::cos (h);
        const double b = chroma * std::sin (h);
        const double l1 = lightness + 0.3963377774 * a + 0.2158037573 * b;
        const double m1 = lightness - 0.1055613458 * a - 0.0638541728 * b;
        const double s1 = lightness - 0.0894841775 * a - 1.2914855480 * b;
        // Cubing undoes the cube root in Oklab's definition; the matrix below then gives linear
        // sRGB, which is encoded but not clamped.
        const double l = l1 * l1 * l1, m = m1 * m1 * m1, s = s1 * s1 * s1;
        return { encodeSrgb (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                 encodeSrgb (-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                 encodeSrgb (-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s) };
    }
} // namespace

Color styleAccent (std::string_view id) { return Color::fromRgb (lookup (id).accent); }
Color styleColor0 (std::string_view id) { return Color::fromRgb (lookup (id).color0); }
Color styleColor1 (std::string_view id) { return Color::fromRgb (lookup (id).color1); }

Color oklchColor (double lightness, double chroma, double hueDegrees)
{
    auto rgb = oklabToEncodedSrgb (lightness, chroma, hueDegrees);
    // The small tolerance keeps rounding noise at pure black or white from costing chroma. A NaN
    // counts as outside.
    const auto outside = [] (const std::array<double, 3>& c) {
        for (double x : c)
            if (! (x >= -0.0001 && x <= 1.0001))
                return true;
        return false;
    };
    // Lightness and hue stay fixed while chroma drops 8% a step. After 40 steps under 4% of it is
    // left, and toByte clamps what still lies outside.
    for (int i = 0; i < 40 && outside (rgb); ++i)
    {
        chroma *= 0.92;
        rgb = oklabToEncodedSrgb (lightness, chroma, hueDegrees);
    }
    return { toByte (rgb[0]), toByte (rgb[1]), toByte (rgb[2]), 255 };
}

Color legibleControlAccent (Color color)
{
    const double r = decodeSrgb (color.r / 255.0);
    const double g = decodeSrgb (color.g / 255.0);
    const double b = decodeSrgb (color.b / 255.0);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (y >= 0.4)
        return color;
    // Mixing each linear channel with white by k brings the luminance to 0.4, because the weights
    // sum to 1. Black has y = 0, so k = 0.4 and each channel becomes 170. The early return keeps 1
    // - y above 0.6.
    const double k = (0.4 - y) / (1.0 - y);
    const auto lift = [k] (double c) { return toByte (std::clamp (encodeSrgb (c + (1.0 - c) * k), 0.0, 1.0)); };
    return { lift (r), lift (g), lift (b), color.a };
}

double seedHue (uint64_t seed)
{
    // Zero would stay zero through the shifts and xors, so seed 0 shares seed 1's hue, 176.1
    // degrees.
    uint64_t x = seed != 0 ? seed : 1;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Gives tenths of a degree from 0.0 to 359.9.
    return static_cast<double> (x % 3600) / 10.0;
}

ColorPair seedFillColors (uint64_t seed)
{
    const double hue = seedHue (seed);
    return { oklchColor (0.48, 0.115, hue), oklchColor (0.65, 0.135, hue) };
}

ColorPair seedWaveformColors (uint64_t seed)
{
    const double hue = seedHue (seed);
    // The hue may leave 0 to 360, as 5 - 14 = -9 does; the sine and cosine in the conversion wrap
    // it.
    return { oklchColor (0.74, 0.17, hue - 14.0), oklchColor (0.87, 0.15, hue + 14.0) };
}
} // namespace vantelo::theme
