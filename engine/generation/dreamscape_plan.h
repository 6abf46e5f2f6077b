#pragma once
// The Dreamscape generation's plan: from a style or factory preset and the four Dreamscape
// controls, the module chain and the range table the chain runner draws every parameter
// from. Pure apart from its log lines; the engine runs the plan.

#include "core/engine_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantelo
{
/** What the plan needs of the input's tone profile. The defaults are those of an input
    too short to measure. */
struct InputTone
{
    bool dark = false; ///< classified DARK
    float centroidHz = 1000.0f; ///< spectral centroid
    float hfEdgeHz = 0.0f; ///< highest frequency within 50 dB of the spectrum's peak
};

struct DreamscapePlan
{
    std::vector<std::string> chain;
    ParamRangeMap ranges;
};

/** The intensity control (clamped to 0..100) mapped linearly onto low..high. */
float mapStretchIntensity (int intensity, float low, float high);

/** The rules that follow the table lookup, in their fixed order: the freeze length from the
    duration, brightness ranges where the table left gaps, a low-pass for a chain without
    a filter, and the filter cutoffs rescaled by brightness, chaos and the input's tone. */
void applyDreamscapeRules (DreamscapePlan& plan, int chaos, int brightness, float minutes, const InputTone& tone);

/** Builds the chain and ranges. styleId null means "lumineux"; presetId null or "" means
    no preset, and a known preset decides the style. generatorSeed seeds the generator the
    random style draws its chain from. */
DreamscapePlan planDreamscape (const char* styleId, const char* presetId, int chaos, int brightness, int intensity, float minutes,
                               uint32_t generatorSeed, const InputTone& tone);
} // namespace vantelo
