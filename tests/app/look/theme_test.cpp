// The style table, the OKLCH constructor, the legibility lift and the seed colours.

#include "look/theme.h"

#include <gtest/gtest.h>

namespace theme = vantelo::theme;
using theme::Color;

namespace
{
uint32_t rgb (Color c)
{
    return c.rgb();
}
} // namespace

// Looks up three colours per style id. Matching is exact: the empty id, another letter case and a
// trailing space are all treated as unknown.
TEST (Theme, StyleTableMatchesIdsExactly)
{
    struct Row
    {
        const char* id;
        uint32_t accent, c0, c1;
    };
    // The unknown ids expect the same three colours as "random", which is therefore also the
    // fallback. "Lumineux" gets 0x38B2AC as its first colour, not the 0x4FD1C5 of "lumineux".
    const Row rows[] = {
        { "random", 0x00C7A1, 0x38B2AC, 0x4FD1C5 },        { "lumineux", 0x00C7A1, 0x4FD1C5, 0x805AD5 },
        { "choral", 0x79AAFF, 0x5A67D8, 0x6B46C1 },        { "sacred", 0xF19000, 0xB7791F, 0x742A2A },
        { "drone_profond", 0xB296FF, 0x1A202C, 0x553C9A }, { "", 0x00C7A1, 0x38B2AC, 0x4FD1C5 },
        { "Lumineux", 0x00C7A1, 0x38B2AC, 0x4FD1C5 },      { "lumineux ", 0x00C7A1, 0x38B2AC, 0x4FD1C5 },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (rgb (theme::styleAccent (r.id)), r.accent) << r.id;
        EXPECT_EQ (rgb (theme::styleColor0 (r.id)), r.c0) << r.id;
        EXPECT_EQ (rgb (theme::styleColor1 (r.id)), r.c1) << r.id;
        // rgb() carries no alpha, so opacity needs a check of its own.
        EXPECT_EQ (theme::styleColor0 (r.id).a, 255) << r.id;
    }
}

TEST (Theme, SeedColours)
{
    // Seeds 0 and 1 must share one hue, and so the same fill and waveform colours.
    for (uint64_t seed : { 0ull, 1ull })
    {
        EXPECT_DOUBLE_EQ (theme::seedHue (seed), 176.1);
        const auto [fill0, fill1] = theme::seedFillColors (seed);
        EXPECT_EQ (rgb (fill0), 0x006E5Cu);
        EXPECT_EQ (rgb (fill1), 0x21A58Du);
        const auto [wave0, wave1] = theme::seedWaveformColors (seed);
        EXPECT_EQ (rgb (wave0), 0x1FC88Cu);
        EXPECT_EQ (rgb (wave1), 0x02F3EAu);
    }
    // Every seed gives a hue on the tenth-degree grid below 360.
    for (uint64_t seed : { 2ull, 42ull, 0xFFFFFFFFFFFFFFFFull, 1ull << 63 })
    {
        // The seeds include the largest uint64_t and one with just the top bit set. Treated as
        // signed they would be negative, which could give a hue below 0.
        const double hue = theme::seedHue (seed);
        EXPECT_GE (hue, 0.0);
        EXPECT_LT (hue, 360.0);
    }
}

TEST (Theme, OklchGreysAndGamutFit)
{
    // No chroma: a grey, never reduced.
    const auto grey = theme::oklchColor (0.5, 0.0, 123.0);
    EXPECT_EQ (grey.r, grey.g);
    EXPECT_EQ (grey.g, grey.b);
    // With zero chroma, lightness 1 and 0 must land exactly on white and black, with no rounding
    // loss at either end.
    EXPECT_EQ (theme::oklchColor (1.0, 0.0, 0.0), (Color { 255, 255, 255, 255 }));
    EXPECT_EQ (theme::oklchColor (0.0, 0.0, 0.0), (Color { 0, 0, 0, 255 }));
    // An impossible chroma ends inside the byte range after the reductions.
    const auto loud = theme::oklchColor (0.7, 5.0, 40.0);
    EXPECT_EQ (loud.a, 255);
}

// Dark colours are lifted towards light until they can be read as a control accent, and light ones
// pass through untouched.
TEST (Theme, LegibleControlAccent)
{
    EXPECT_EQ (theme::legibleControlAccent ({ 255, 255, 255, 255 }), (Color { 255, 255, 255, 255 }));
    // Black rises to 0xAA equally in all three channels, so the lift adds no tint.
    EXPECT_EQ (theme::legibleControlAccent ({ 0, 0, 0, 255 }), (Color { 0xAA, 0xAA, 0xAA, 255 }));
    // Alpha is kept; a light enough colour is returned unchanged.
    EXPECT_EQ (theme::legibleControlAccent ({ 0, 0, 0, 40 }).a, 40);
    EXPECT_EQ (theme::legibleControlAccent ({ 0x4F, 0xD1, 0xC5, 200 }), (Color { 0x4F, 0xD1, 0xC5, 200 }));
    // This accent is too dark and must be lifted. The checks ask only that red and green rise,
    // leaving the exact amount open.
    const auto lifted = theme::legibleControlAccent ({ 0x55, 0x3C, 0x9A, 255 });
    EXPECT_GT (lifted.r, 0x55);
    EXPECT_GT (lifted.g, 0x3C);
}
