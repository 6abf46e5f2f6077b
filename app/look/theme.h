#pragma once
// The controller's colours: each Dreamscape style's accent and backdrop colours, a
// perceptual (OKLCH) colour constructor, a legibility lift for accents on controls and the
// colour pairs derived from a generation seed. Pure functions, callable on any thread.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vantelo::theme
{
struct Color
{
    uint8_t r = 0, g = 0, b = 0, a = 255;

    /** 0xRRGGBB, alpha dropped. */
    constexpr uint32_t rgb() const { return (uint32_t (r) << 16) | (uint32_t (g) << 8) | b; }
    static constexpr Color fromRgb (uint32_t rgb) { return { uint8_t (rgb >> 16), uint8_t (rgb >> 8), uint8_t (rgb), 255 }; }
    bool operator== (const Color&) const = default;
};
using ColorPair = std::pair<Color, Color>;

/** A style's card gradient (top, bottom), its accent (icons, the first wave colour, the
    tint of its backdrop and results) and its second wave colour: what the views paint and
    the controller tints with, from one table. */
struct StyleCardColors
{
    Color top, bottom, accent, wave;
};
/** An id without a card of its own ("random", or one the table does not hold) takes lumineux's. */
StyleCardColors styleCardColors (std::string_view styleId);
/** The ids of the styles that have a card of their own, in table order. */
std::vector<std::string_view> cardStyleIds();

Color styleAccent (std::string_view styleId);
Color styleColor0 (std::string_view styleId);
Color styleColor1 (std::string_view styleId);

/** Lightness 0..1, chroma, hue in degrees; chroma shrinks until the colour fits sRGB. */
Color oklchColor (double lightness, double chroma, double hueDegrees);
/** Lifts a dark accent towards white until its luminance reaches 0.4; keeps its alpha. */
Color legibleControlAccent (Color color);

ColorPair seedFillColors (uint64_t seed);
ColorPair seedWaveformColors (uint64_t seed);
/** The hue (degrees, 0.0 to 359.9) both seed pairs are built on. */
double seedHue (uint64_t seed);
} // namespace vantelo::theme
