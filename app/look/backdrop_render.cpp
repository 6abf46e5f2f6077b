#include "look/backdrop_render.h"

#include "threads/guarded_thread.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace vantelo
{
namespace
{
struct Rgb
{
    float r, g, b;
};

struct Stop
{
    float position;
    Rgb color;
};

constexpr Stop gradientStops[] = {
    { 0.00f, { 21 / 255.0f, 1 / 255.0f, 19 / 255.0f } },  { 0.25f, { 24 / 255.0f, 5 / 255.0f, 27 / 255.0f } },
    { 0.50f, { 22 / 255.0f, 7 / 255.0f, 29 / 255.0f } },  { 0.70f, { 20 / 255.0f, 20 / 255.0f, 37 / 255.0f } },
    { 0.90f, { 10 / 255.0f, 44 / 255.0f, 50 / 255.0f } }, { 1.00f, { 15 / 255.0f, 52 / 255.0f, 58 / 255.0f } },
};

Rgb bytes (uint32_t rgb)
{
    return { static_cast<float> ((rgb >> 16) & 0xFF) / 255.0f,
             static_cast<float> ((rgb >> 8) & 0xFF) / 255.0f,
             static_cast<float> (rgb & 0xFF) / 255.0f };
}

Rgb mix (Rgb a, Rgb b, float k)
{
    return { a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k };
}

Rgb rowBase (float t)
{
    if (t > 1.0f)
        return gradientStops[5].color;
    for (int k = 1; k <= 5; ++k)
    {
        if (t <= gradientStops[k].position)
        {
            const auto& lo = gradientStops[k - 1];
            const auto& hi = gradientStops[k];
            const float f = std::clamp ((t - lo.position) / (hi.position - lo.position), 0.0f, 1.0f);
            return mix (lo.color, hi.color, f);
        }
    }
    return gradientStops[5].color;
}

/** The distance as the C library's single-precision hypot gives it: the exact squares
        summed and rooted in double precision, rounded once to float. */
float distanceOf (double squaredSum)
{
    return static_cast<float> (std::sqrt (squaredSum));
}

/** x - floor(x) for the non-negative values of the dither. */
float fract (float x)
{
    return x - static_cast<float> (static_cast<int64_t> (x));
}

uint8_t ditheredToByte (float c)
{
    if (! (c >= 0.0f)) // a NaN too: converting it to an integer is undefined
        return 0;
    if (c > 1.0f)
        return 255;
    // Rounding half away from zero of a value in 0..255: adding 0.5 in double is exact.
    return static_cast<uint8_t> (static_cast<double> (255.0f * c) + 0.5);
}

/** One glow: its centre, radius and the squared distance beyond which it adds nothing
        (with a margin, so the exact test still decides every pixel near the edge). */
struct Glow
{
    float cx, cy, radius;
    double skipBeyond;

    Glow (float x, float y, float r) : cx (x), cy (y), radius (r)
    {
        const double margin = static_cast<double> (r) * 1.001 + 1.0;
        skipBeyond = margin * margin;
    }

    /** Distance from the centre in radii; 1 for every pixel certainly outside. */
    float relativeDistance (float x, double dySquared) const
    {
        const double dx = static_cast<double> (x - cx);
        const double sum = dx * dx + dySquared;
        return sum < skipBeyond ? distanceOf (sum) / radius : 1.0f;
    }
};

/** Everything about the picture that does not change from row to row. */
struct Backdrop
{
    explicit Backdrop (const BackdropParams& params, uint32_t width, uint32_t height)
        : w (static_cast<float> (width)),
          h (static_cast<float> (height)),
          s (params.scale),
          m (std::min (w, h)),
          big (std::max (w, h)),
          c0 (bytes (params.color0)),
          c1 (bytes (params.color1)),
          c2 (bytes (0x250827)),
          g0 (0.25f * w, 0.18f * h + 30.0f * s, std::max (1.0f, 0.35f * m)),
          g1 (0.72f * w + 35.0f * s, 0.78f * h, std::max (1.0f, 0.4f * m)),
          g2 (0.5f * w, 0.45f * h + 15.0f * s, std::max (1.0f, 0.28f * m)),
          vx (0.5f * w),
          vy (0.5f * h),
          vInner (0.3f * m),
          vSpan (std::max (1.0f, 0.7f * big - 0.3f * m)),
          // Below the inner radius the vignette leaves a pixel alone; beyond inner + span it
          // darkens by a constant. Margins keep the exact test for the pixels near both edges.
          vNoneBelow (std::max (0.0, static_cast<double> (vInner) * 0.999 - 1.0)),
          vFullBeyond ((static_cast<double> (vInner) + vSpan) * 1.001 + 1.0)
    {}

    /** Rows [first, end) into `out`, which points at row `first`. */
    void renderRows (uint32_t first, uint32_t end, uint32_t width, uint8_t* out) const
    {
        for (uint32_t yi = first; yi < end; ++yi)
        {
            const float y = static_cast<float> (yi);
            const Rgb base = rowBase (y / h);
            const double dy0 = static_cast<double> (y - g0.cy), dy1 = static_cast<double> (y - g1.cy);
            const double dy2 = static_cast<double> (y - g2.cy), dyv = static_cast<double> (y - vy);
            const double dy0s = dy0 * dy0, dy1s = dy1 * dy1, dy2s = dy2 * dy2, dyvs = dyv * dyv;
            const float ditherRow = 0.00583714992f * y;

            for (uint32_t xi = 0; xi < width; ++xi, out += 4)
            {
                const float x = static_cast<float> (xi);
                Rgb c = base;

                if (const float d = g0.relativeDistance (x, dy0s); d < 1.0f)
                    c = mix (c, c0, d < 0.5f ? 0.12f - 0.085f * (2.0f * d) : 0.035f * (2.0f - 2.0f * d));
                if (const float d = g1.relativeDistance (x, dy1s); d < 1.0f)
                    c = mix (c, c1, d < 0.5f ? 0.09f - 0.06f * (2.0f * d) : 0.03f * (2.0f - 2.0f * d));
                if (const float d = g2.relativeDistance (x, dy2s); d < 1.0f)
                    c = mix (c, c2, 0.05f * (1.0f - d));

                const double dx = static_cast<double> (x - vx);
                const double sum = dx * dx + dyvs;
                if (sum > vNoneBelow * vNoneBelow)
                {
                    float k = 0.62f;
                    if (sum < vFullBeyond * vFullBeyond)
                    {
                        const float v = (distanceOf (sum) - vInner) / vSpan;
                        k = v < 0.0f ? 1.0f : v > 1.0f ? 0.62f : 1.0f - 0.38f * v * v * (3.0f - 2.0f * v);
                    }
                    if (k != 1.0f)
                        c = { c.r * k, c.g * k, c.b * k };
                }

                const float n = (fract (52.9829178f * fract (0.0671105608f * x + ditherRow)) - 0.5f) / 255.0f;
                out[0] = ditheredToByte (c.r + n);
                out[1] = ditheredToByte (c.g + n);
                out[2] = ditheredToByte (c.b + n);
                out[3] = 255;
            }
        }
    }

    const float w, h, s, m, big;
    const Rgb c0, c1, c2;
    const Glow g0, g1, g2;
    const float vx, vy, vInner, vSpan;
    const double vNoneBelow, vFullBeyond;
};

/** Bands to split a picture into: one per core this process may use, at most four, and
        no band under 64 rows. */
uint32_t bandCount (uint32_t height)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    const int cores = sched_getaffinity (0, sizeof (set), &set) == 0 ? CPU_COUNT (&set) : 1;
    return std::clamp<uint32_t> (std::min (static_cast<uint32_t> (std::max (cores, 1)), height / 64), 1u, 4u);
}
} // namespace

BackdropImage renderDreamBackdrop (const BackdropParams& params)
{
    BackdropImage image;
    image.width = params.width == 0 ? 1u : params.width;
    image.height = params.height == 0 ? 1u : params.height;
    image.rgba.resize (static_cast<size_t> (image.width) * image.height * 4);
    const Backdrop backdrop (params, image.width, image.height);

    // Every pixel depends only on its own position, so bands of rows are drawn at once on
    // helper threads and the picture is the same, byte for byte, on any number of cores.
    // The first picture is drawn on the UI thread before the window's first frame.
    const uint32_t bands = bandCount (image.height);
    const auto bandStart = [&] (uint32_t band) { return static_cast<uint32_t> (uint64_t { image.height } * band / bands); };
    const auto drawBand = [&] (uint32_t band) {
        const uint32_t first = bandStart (band);
        backdrop.renderRows (first, bandStart (band + 1), image.width, image.rgba.data() + size_t { first } * image.width * 4);
    };
    std::vector<std::thread> helpers;
    helpers.reserve (bands);
    bool threadsLeft = true;
    for (uint32_t band = 1; band < bands; ++band)
    {
        std::thread helper;
        if (threadsLeft)
            helper = startGuardedThread ("backdrop renderer", [&drawBand, band] { drawBand (band); });
        threadsLeft = helper.joinable();
        if (threadsLeft)
            helpers.push_back (std::move (helper));
        else
            drawBand (band); // no thread to be had: the caller draws the band itself
    }
    drawBand (0);
    for (auto& helper : helpers)
        helper.join();
    return image;
}
} // namespace vantelo
