#pragma once
// The ranges of the pages' sliders, said once: the sliders read them (through
// ui/slider_ranges.h), the preset store keeps a stored value inside them, and the
// controller clamps what a preset or a reused result brings.

#include "vantelo/sound_lengths.h"

#include <algorithm>

namespace vantelo
{
struct SliderRange
{
    float low;
    float high;
};

/** The Dreamscape page's Variation, Brightness and Stretch. */
inline constexpr SliderRange kChaosRange { 0.0f, 100.0f };
inline constexpr SliderRange kBrightnessRange { -100.0f, 100.0f };
inline constexpr SliderRange kStretchRange { 3.0f, 100.0f };
/** Where a stretch intensity may stand although the slider cannot reach it: a factory row
    sets 1 (Frozen Time) and the older preset file's entries are read from 1, so a saved
    preset keeps that much to run as it was saved. */
inline constexpr SliderRange kChosenStretchRange { 1.0f, kStretchRange.high };

/** The two pages' Durations, in minutes. */
inline constexpr SliderRange kDreamscapeMinutes { 0.5f, vantelo::kLongestSoundMinutes };
inline constexpr SliderRange kCustomMinutes { 1.0f, vantelo::kLongestSoundMinutes };
/** A stored preset's Duration: the wider of the two, since either page may open it. */
inline constexpr SliderRange kPresetMinutes { std::min (kDreamscapeMinutes.low, kCustomMinutes.low),
                                              std::max (kDreamscapeMinutes.high, kCustomMinutes.high) };
} // namespace vantelo
