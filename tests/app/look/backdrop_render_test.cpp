// The backdrop picture: known pixels of the default and a style's colours, degenerate
// sizes, and the optimised renderer (bands of rows drawn on several threads) against a plain
// per-pixel one, byte for byte.

#include "look/backdrop_render.h"
#include "look/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vantelo::BackdropImage;
using vantelo::BackdropParams;

namespace
{
// Packs one pixel as 0xRRGGBB from the row-major, four-byte RGBA buffer and leaves alpha out. x
// and y must lie inside the image, as nothing here checks them.
uint32_t pixel (const BackdropImage& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = image.rgba.data() + (static_cast<size_t> (y) * image.width + x) * 4;
    return (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
}

/** Every step as written, one pixel at a time, with the C library's hypotf. */
BackdropImage plainRender (const BackdropParams& params)
{
    struct C
    {
        float r, g, b;
    };
    // Linear blend from a to b by k. The reference is compared byte for byte, so even a rearranged
    // but equivalent formula could round differently and break the match.
    const auto mix = [] (C a, C b, float k) { return C { a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k }; };
    const auto bytes = [] (uint32_t v) {
        return C { ((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f };
    };
    // Heights of the vertical gradient's stops as fractions of the image, paired by index with the
    // colours below. They must rise strictly, because neighbouring differences are used as
    // divisors.
    const float pos[6] = { 0.0f, 0.25f, 0.5f, 0.7f, 0.9f, 1.0f };
    const uint32_t stops[6] = { 0x150113, 0x18051B, 0x16071D, 0x141425, 0x0A2C32, 0x0F343A };

    BackdropImage image;
    // The lift to 1 comes before the buffer is sized and before the divisions by w and h, so a
    // zero size still gives a valid pixel.
    image.width = std::max (1u, params.width);
    image.height = std::max (1u, params.height);
    image.rgba.resize (size_t (image.width) * image.height * 4);
    // s scales only the fixed pixel offsets of the glow centres. Radii follow the shorter side m,
    // and the vignette's outer edge follows the longer side M.
    const float w = float (image.width), h = float (image.height), s = params.scale;
    const float m = std::min (w, h), M = std::max (w, h);
    for (uint32_t yi = 0; yi < image.height; ++yi)
        for (uint32_t xi = 0; xi < image.width; ++xi)
        {
            const float x = float (xi), y = float (yi);
            // With a height of 860, row 430 gives t = 0.5. The <= test places it in the segment
            // from 0.25 to 0.5 with f = 1, so it takes the third stop, 0x16071D.
            const float t = y / h;
            C c = bytes (stops[5]);
            if (! (t > 1.0f))
                for (int k = 1; k <= 5; ++k)
                    if (t <= pos[k])
                    {
                        const float f = std::clamp ((t - pos[k - 1]) / (pos[k] - pos[k - 1]), 0.0f, 1.0f);
                        c = mix (bytes (stops[k - 1]), bytes (stops[k]), f);
                        break;
                    }
            // First glow, in color0. At 1400x860 and scale 1 its radius is 301 and its centre
            // (350, 184.8), which is why the known-pixel test reads (350, 185).
            float r = std::max (1.0f, 0.35f * m);
            float d = hypotf (x - 0.25f * w, y - (0.18f * h + 30.0f * s)) / r;
            // Two straight pieces that meet: the weight falls from 0.12 at the centre to 0.035 at
            // half the radius, then to 0 at the edge.
            float k = d >= 1.0f ? 0.0f : d < 0.5f ? 0.12f - 0.085f * (2.0f * d) : 0.035f * (2.0f - 2.0f * d);
            c = mix (c, bytes (params.color0), k);
            // Second glow, in color1, with the same two-piece falloff from 0.09 through 0.03 to 0.
            // The glows are blended one after another, so their order affects the result.
            r = std::max (1.0f, 0.4f * m);
            d = hypotf (x - (0.72f * w + 35.0f * s), y - 0.78f * h) / r;
            k = d >= 1.0f ? 0.0f : d < 0.5f ? 0.09f - 0.06f * (2.0f * d) : 0.03f * (2.0f - 2.0f * d);
            c = mix (c, bytes (params.color1), k);
            // The third glow has a fixed colour that the parameters don't change, and a single
            // ramp from 0.05 at the centre to 0 at the edge.
            r = std::max (1.0f, 0.28f * m);
            d = hypotf (x - 0.5f * w, y - (0.45f * h + 15.0f * s)) / r;
            if (d < 1.0f)
                c = mix (c, bytes (0x250827), 0.05f * (1.0f - d));
            // Vignette position: 0 at 0.3 of the shorter side from the centre, 1 at 0.7 of the
            // longer. At 1400x860 that is 258 and 980 pixels. The divisor is held at 1 or more for
            // tiny images.
            const float v = (hypotf (x - 0.5f * w, y - 0.5f * h) - 0.3f * m) / std::max (1.0f, 0.7f * M - 0.3f * m);
            if (v > 1.0f)
                c = { c.r * 0.62f, c.g * 0.62f, c.b * 0.62f };
            else if (v >= 0.0f)
            {
                // A smooth curve that leaves the colour unchanged at v = 0 and reaches 0.62 at v =
                // 1, where it meets the constant used further out. Negative v, near the centre, is
                // not darkened at all.
                const float f = 1.0f - 0.38f * v * v * (3.0f - 2.0f * v);
                c = { c.r * f, c.g * f, c.b * f };
            }
            const auto fract = [] (float a) { return a - std::floor (a); };
            // Dither of at most half a byte step either way. It depends on the pixel's coordinates
            // alone, so it comes out the same whichever thread draws the row.
            const float n = (fract (52.9829178f * fract (0.0671105608f * x + 0.00583714992f * y)) - 0.5f) / 255.0f;
            // The dither can push a near-black channel below 0. Without the clamp, a rounded -1
            // would wrap to 255 in the uint8_t cast.
            const auto byte = [] (float ch) { return ch < 0.0f ? 0 : ch > 1.0f ? 255 : int (std::round (255.0f * ch)); };
            uint8_t* p = image.rgba.data() + (size_t (yi) * image.width + xi) * 4;
            p[0] = uint8_t (byte (c.r + n));
            p[1] = uint8_t (byte (c.g + n));
            p[2] = uint8_t (byte (c.b + n));
            p[3] = 255;
        }
    return image;
}
} // namespace

TEST (BackdropRender, KnownPixelsOfTheDefaultAndAStyle)
{
    const BackdropParams plain { 1400, 860, 1.0f };
    const auto image = vantelo::renderDreamBackdrop (plain);
    ASSERT_EQ (image.width, 1400u);
    ASSERT_EQ (image.height, 860u);
    EXPECT_EQ (pixel (image, 5, 5), 0x0E010Du);
    EXPECT_EQ (pixel (image, 350, 185), 0x230E31u);

    // Only color0 can alter the pixel checked here: (350, 185) is about 846 pixels from the second
    // glow's centre, well beyond its radius of 344.
    BackdropParams choral = plain;
    choral.color0 = vantelo::theme::styleColor0 ("choral").rgb();
    choral.color1 = vantelo::theme::styleColor1 ("choral").rgb();
    EXPECT_EQ (pixel (vantelo::renderDreamBackdrop (choral), 350, 185), 0x1E0F2Eu);

    for (size_t i = 3; i < image.rgba.size(); i += 4)
        ASSERT_EQ (image.rgba[i], 255);
}

TEST (BackdropRender, EmptySizesGiveOnePixel)
{
    // Each side is raised to 1 on its own, so 0x7 becomes 1x7 and the other side is kept.
    const std::pair<BackdropParams, std::pair<uint32_t, uint32_t>> cases[] = {
        { { 0, 0, 1.0f }, { 1, 1 } },
        { { 0, 7, 1.0f }, { 1, 7 } },
        { { 9, 0, 2.0f }, { 9, 1 } },
    };
    for (const auto& [params, size] : cases)
    {
        const auto image = vantelo::renderDreamBackdrop (params);
        EXPECT_EQ (image.width, size.first);
        EXPECT_EQ (image.height, size.second);
        EXPECT_EQ (image.rgba.size(), size_t (size.first) * size.second * 4);
    }
}

TEST (BackdropRender, MatchesAPlainPerPixelRenderByteForByte)
{
    // The sets vary what the formulas depend on: other scales and colours, a tall image where
    // height is the longer side, and a 1x1 image where all three radii and the vignette divisor
    // fall to their floor of 1.
    const BackdropParams paramSets[] = {
        { 1400, 860, 1.0f }, { 700, 450, 2.0f, 0x5A67D8, 0x6B46C1 }, { 333, 1001, 1.25f, 0xD53F8C, 0x805AD5 }, { 37, 3, 1.0f },
        { 1, 1, 1.0f },
    };
    for (const auto& params : paramSets)
    {
        const auto fast = vantelo::renderDreamBackdrop (params);
        const auto plain = plainRender (params);
        ASSERT_EQ (fast.rgba.size(), plain.rgba.size());
        // Differences are counted and reported once, as a check per byte could print millions of
        // failures: 1400x860 alone holds 4,816,000 bytes.
        size_t differ = 0;
        for (size_t i = 0; i < fast.rgba.size(); ++i)
            differ += fast.rgba[i] != plain.rgba[i];
        EXPECT_EQ (differ, 0u) << params.width << "x" << params.height;
    }
}

TEST (BackdropRender, ParamsEquality)
{
    BackdropParams a { 10, 20, 1.5f };
    BackdropParams b = a;
    EXPECT_EQ (a, b);
    b.color1 = 0;
    EXPECT_NE (a, b);
    // color1 is made equal again just below, so the NaN is the only reason left for the two to
    // differ. A caller that compares parameters to detect a change would see one every time.
    a.scale = b.scale = std::nanf ("");
    b.color1 = a.color1;
    EXPECT_NE (a, b); // a NaN scale never compares equal
}
