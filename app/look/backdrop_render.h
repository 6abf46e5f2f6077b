#pragma once
// The window's backdrop, drawn on the CPU: a dark vertical gradient with two soft glows in
// the selected style's colours, a faint third glow, a vignette and a dither.

#include <cstdint>
#include <vector>

namespace vantelo
{
struct BackdropParams
{
    uint32_t width = 0; // physical pixels
    uint32_t height = 0;
    float scale = 1.0f; // the window's scale factor
    uint32_t color0 = 0x8B5CF6; // 0xRRGGBB of the first glow
    uint32_t color1 = 0x4FD1C5; // and of the second

    bool operator== (const BackdropParams&) const = default; // a NaN scale never compares equal
};

struct BackdropImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom, R G B A per pixel, alpha 255
};

/** Renders the backdrop it describes (a 0 width or height counts as 1). Pure; any thread. */
BackdropImage renderDreamBackdrop (const BackdropParams& params);
} // namespace vantelo
