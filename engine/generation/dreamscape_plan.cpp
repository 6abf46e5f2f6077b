#include "generation/dreamscape_plan.h"

#include "generation/random_chains.h"
#include "generation/style_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantelo
{
namespace
{
constexpr float kBaseLowpassFloorHz = 60.0f;
constexpr float kDarkInputFloorCapHz = 2500.0f;
constexpr float kDarkChainMaxCutoffHz = 2000.0f;
constexpr float kLowpassCeilingHz = 20000.0f;
constexpr float kHighpassMinHz = 10.0f;
constexpr float kHighpassMaxHz = 4000.0f;
constexpr float kFreezeCapSec = 600.0f;

ParamRange* findRange (ParamRangeMap& ranges, const char* module, const char* param)
{
    const auto m = ranges.find (module);
    if (m == ranges.end())
        return nullptr;
    const auto p = m->second.find (param);
    return p != m->second.end() ? &p->second : nullptr;
}

/** Puts a low-pass right after the chain's source (paulstretch or spectral_freeze), or at
    the front when it has none, with default ranges wherever the table has none. */
void addLowpass (DreamscapePlan& plan)
{
    auto& chain = plan.chain;
    const auto source = std::find_if (
        chain.begin(), chain.end(), [] (const std::string& id) { return id == "paulstretch" || id == "spectral_freeze"; });
    chain.insert (source == chain.end() ? chain.begin() : source + 1, "lowpass");

    auto& lowpass = plan.ranges["lowpass"];
    lowpass.try_emplace ("cutoff", ParamRange { 2000.0f, 5000.0f });
    lowpass.try_emplace ("resonance", ParamRange { 0.0f, 0.1f });
    lowpass.try_emplace ("order", ParamRange { 2.0f, 2.0f });
}

/** The lowest low-pass cutoff the input's tone and the brightness allow. */
float lowpassFloor (bool darkChain, int brightness, const InputTone& tone)
{
    float floor = kBaseLowpassFloorHz;
    if (darkChain)
    {
        // A chain dark by design keeps its character even on a dark input.
        if (tone.dark)
            std::fprintf (stderr,
                          "[Vantelo:Adaptive] DARK input + dark-by-design chain (LP max ≤ 2 kHz) — adaptive floor SKIPPED\n");
    }
    else if (tone.dark && tone.centroidHz > 100.0f)
    {
        floor = std::min (1.5f * tone.centroidHz, kDarkInputFloorCapHz);
        std::fprintf (stderr,
                      "[Vantelo:Adaptive] DARK input (centroid %.0f Hz) — LP cutoff floor raised to %.0f Hz\n",
                      static_cast<double> (tone.centroidHz),
                      static_cast<double> (floor));
    }

    if (brightness > 0 && tone.hfEdgeHz > floor)
    {
        const float brightFrac = static_cast<float> (brightness) / 100.0f;
        floor = std::max (floor, std::min (kLowpassCeilingHz, floor + (tone.hfEdgeHz - floor) * brightFrac));
        std::fprintf (
            stderr,
            "[Vantelo:Brightness] +%d → LP cutoff floor raised to %.0f Hz (source HF edge %.0f Hz) to preserve source highs\n",
            brightness,
            static_cast<double> (floor),
            static_cast<double> (tone.hfEdgeHz));
    }
    return floor;
}
} // namespace

float mapStretchIntensity (int intensity, float low, float high)
{
    const float t = static_cast<float> (std::clamp (intensity, 0, 100)) / 100.0f;
    return low + (high - low) * t;
}

void applyDreamscapeRules (DreamscapePlan& plan, int chaos, int brightness, float minutes, const InputTone& tone)
{
    auto& ranges = plan.ranges;
    // The freeze is the whole piece: it must last the target duration.
    const float targetSec = 60.0f * minutes;
    if (targetSec > 0.0f && chainContains (plan.chain, "spectral_freeze"))
    {
        const float d = std::min (targetSec, kFreezeCapSec);
        ranges["spectral_freeze"]["freeze_duration"] = ParamRange { d, d };
        std::fprintf (stderr,
                      "[Vantelo] Duration: set spectral_freeze.freeze_duration = %.0fs (target=%.0fs)\n",
                      static_cast<double> (d),
                      static_cast<double> (targetSec));
    }

    for (const auto& [module, params] : getBrightnessParamOverrides (brightness))
    {
        if (! chainContains (plan.chain, module.c_str()))
            continue;
        auto& target = ranges[module];
        for (const auto& [param, range] : params)
            target.try_emplace (param, range);
    }

    const bool hasHighpass = chainContains (plan.chain, "highpass");
    bool hasLowpass = chainContains (plan.chain, "lowpass");
    if (! hasLowpass && ! hasHighpass)
    {
        addLowpass (plan);
        hasLowpass = true;
    }

    const float brightFrac = static_cast<float> (brightness) / 100.0f;
    const float brightFactor = std::pow (3.0f, brightFrac);
    // A negative chaos (possible through the C interface) would make the spread negative
    // and invert the high-pass range, down to negative cutoffs; it spreads like chaos 0.
    // Chaos above 100 only widens the ranges, which stay ordered and positive.
    const float spread = static_cast<float> (std::max (chaos, 0)) / 100.0f * 0.2f;

    ParamRange* lowCut = hasLowpass ? findRange (ranges, "lowpass", "cutoff") : nullptr;
    const bool darkChain = lowCut != nullptr && lowCut->max <= kDarkChainMaxCutoffHz;
    const float floor = lowpassFloor (darkChain, brightness, tone);

    // Cutoffs move around the range's geometric centre: brightness scales it, chaos widens it.
    if (lowCut != nullptr)
    {
        auto& r = *lowCut;
        const float centre = std::max (floor, std::min (kLowpassCeilingHz, brightFactor * std::sqrt (r.min * r.max)));
        r.min = std::max (floor, (1.0f - spread) * centre);
        r.max = std::min (kLowpassCeilingHz, std::max (1.1f * r.min, (1.0f + spread) * centre));
    }
    if (ParamRange* highCut = hasHighpass ? findRange (ranges, "highpass", "cutoff") : nullptr)
    {
        auto& r = *highCut;
        const float centre = std::max (kHighpassMinHz, std::min (kHighpassMaxHz, brightFactor * std::sqrt (r.min * r.max)));
        r.min = std::max (kHighpassMinHz, (1.0f - spread) * centre);
        r.max = std::min (kHighpassMaxHz, (1.0f + spread) * centre);
    }
}

DreamscapePlan planDreamscape (const char* styleIdArg, const char* presetIdArg, int chaos, int brightness, int intensity,
                               float minutes, uint32_t generatorSeed, const InputTone& tone)
{
    Rng rng (generatorSeed);

    // A preset decides the style, whatever style was passed with it.
    std::string styleId = styleIdArg != nullptr ? styleIdArg : "lumineux";
    const std::string presetId = presetIdArg != nullptr ? presetIdArg : "";
    if (! presetId.empty())
        if (const char* presetStyle = getFactoryPresetStyle (presetId))
            styleId = presetStyle;

    const EngineStyleData style = getStyleData (styleId);
    DreamscapePlan plan;
    plan.chain = style.isRandom ? buildRandomChain (chaos, brightness, rng) : style.moduleChain;
    plan.ranges = style.paramRanges;
    auto& ranges = plan.ranges;

    // The adjustments run in a fixed order; each later one wins over the earlier ones,
    // except brightness, which only fills gaps.
    const float knob = mapStretchIntensity (intensity, style.intensityMin, style.intensityMax);
    ranges[style.intensityModule][style.intensityParam] = ParamRange { knob, knob };

    if (! presetId.empty())
        for (const auto& [module, params] : getFactoryPresetOverrides (presetId))
            for (const auto& [param, range] : params)
                ranges[module][param] = range;

    applyDreamscapeRules (plan, chaos, brightness, minutes, tone);
    return plan;
}
} // namespace vantelo
