#include "modules/filters/resonant_filter.h"

#include "dsp/biquad_chain.h"
#include "dsp/dsp_guards.h"

#include <algorithm>

namespace vantelo
{
namespace
{
// More sections than this only multiply the cost; no catalog or style value comes close.
constexpr int kMaxSections = 16;

Biquad<float> designSection (const ResonantFilterDesign& design, int sampleRate, float frequency, float q)
{
    return design.response == ResonantFilterDesign::Response::lowPass ? iir::lowPass (sampleRate, frequency, q)
                                                                      : iir::highPass (sampleRate, frequency, q);
}
} // namespace

ModuleResult processResonantFilter (const ResonantFilterDesign& design, const float* input, int numSamples, int sampleRate,
                                    ModuleParams& params, Rng& rng, const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    // Resolution order is part of the sound: each unset parameter takes two draws, and the
    // low-pass's fixed "order" takes its two even though its range is a single value.
    const ParamReader param (design.parameters, params, rng);
    const float cutoff = param ("cutoff");
    const float resonance = param ("resonance");
    int sections = 1;
    if (design.readsOrder)
    {
        const int order = roundedParam (param ("order"));
        sections = order <= 3 ? 1 : std::min (order / 2, kMaxSections);
    }
    const bool lfoEnabled = roundedParam (param ("lfo_enabled")) != 0;
    const float lfoRate = param ("lfo_rate");
    const float lfoDepth = param ("lfo_depth");
    const int lfoShape = roundedParam (param ("lfo_shape"));

    const float q = boundedParam (resonance, 0.1f, 5.0f);
    const int progressInterval = numSamples >= 40 ? numSamples / 20 : 1;

    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.0f, design.filteringText);

    const float upperBound = 0.5f * static_cast<float> (sampleRate) * design.nyquistShare;
    const float lowerBound = std::min (design.lowestCutoff, upperBound);
    const auto n = static_cast<float> (numSamples);

    if (! lfoEnabled || lfoDepth < 0.01f)
    {
        // A stored cutoff at or above half the sample rate (reachable with 8 kHz inputs)
        // would give an unstable design, so the fixed filter keeps to the sweep's bounds.
        const float f = boundedParam (cutoff, lowerBound, upperBound);
        auto chain = makeBiquadChain (designSection (design, sampleRate, f, q), sections);

        for (int i = 0; i < numSamples; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            out[(size_t) i] = chain.processSample (finiteSample (input[i]));
            if (progress && i % progressInterval == 0)
                progress (static_cast<float> (i) * 0.85f / n + 0.05f, design.filteringText);
        }
    }
    else
    {
        const auto shape = static_cast<LFOShape> (std::clamp (lfoShape, 0, 3));
        // Seed 0 gives the smoothed-random curve its fixed seed: the sweep never depends on
        // the run's generator.
        const auto lfo = generateLFO (numSamples, sampleRate, lfoRate, shape, 0.0f, 0, params.cancel);
        const int block = std::max (1, saturateToInt (static_cast<float> (sampleRate) * 0.05f));

        // One coefficient set shared by every section: redesigning it per block changes
        // all sections at once while their states carry over.
        auto chain = makeBiquadChain (designSection (design, sampleRate, upperBound, q), sections);

        for (int64_t s = 0; s < numSamples; s += block)
        {
            if (cancelRequested (params)) // a block is 50 ms of audio
                return ModuleResult::empty (sampleRate);
            const int64_t e = std::min<int64_t> (s + block, numSamples);
            float sum = 0.0f;
            for (int64_t i = s; i < e; ++i)
                sum += lfo[(size_t) i];
            const float mean = sum / static_cast<float> (e - s);

            const float swept = (lfoDepth * (mean - 0.5f) * 2.0f + 1.0f) * cutoff;
            chain.setCoefficients (designSection (design, sampleRate, boundedParam (swept, lowerBound, upperBound), q));

            for (int64_t i = s; i < e; ++i)
                out[(size_t) i] = chain.processSample (finiteSample (input[i]));

            report (progress, static_cast<float> (e) * 0.85f / n + 0.05f, design.filteringText);
        }
    }

    peakGuard (out.data, numSamples, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, design.completeText);
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
