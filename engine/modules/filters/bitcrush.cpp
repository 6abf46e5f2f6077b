#include "modules/filters/bitcrush.h"

#include "dsp/biquad_chain.h"
#include "dsp/dsp_guards.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kBitcrushParams[] = {
    ParamSpec::number ("bits", "Bit Depth", 6, 2, 16, "bit", 1).drawnFrom (6, 16).randomFrom (6, 14),
    ParamSpec::number ("sample_hold", "Sample Hold", 8, 1, 64, "x", 1).drawnFrom (1, 4).randomFrom (1, 24),
    ParamSpec::number ("wet", "Wet", 0.5f, 0.1f, 1, "%", 0.01f).drawnFrom (0.1f, 0.7f).randomFrom (0.15f, 0.6f),
    ParamSpec::number ("analog_filter", "Analog Filter", 0.5f, 0.1f, 0.95f, "%", 0.01f),
    ParamSpec::number ("dither", "Dither", 0.1f, 0, 0.5f, "%", 0.01f),
};
} // namespace

std::span<const ParamSpec> BitcrushModule::parameters() const
{
    return kBitcrushParams;
}

ModuleResult BitcrushModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                      const ModuleProgressFn& progress)
{
    if (numSamples <= 0 || input == nullptr || sampleRate <= 0)
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kBitcrushParams, params, rng);
    // Resolution order is part of the sound: each unset parameter takes two draws.
    const int bitsRounded = roundedParam (param ("bits"));
    const int hold = roundedParam (param ("sample_hold"));
    const float wetStored = param ("wet");
    const float analog = param ("analog_filter");
    const float ditherStored = param ("dither");

    // Stored values only: 2^31 and beyond overflows the level count into infinities and
    // NaNs; a share beyond +-1e6 would overflow the mix (a NaN share plays the dry
    // signal); a dither of a thousand steps is already pure noise, and far more would
    // overflow. A share a little outside 0..1 is used as stored.
    const int bits = std::clamp (bitsRounded, 0, 30);
    const float wet = std::isnan (wetStored) ? 0.0f : std::clamp (wetStored, -1.0e6f, 1.0e6f);
    const float dither = std::min (ditherStored, 1000.0f);

    const float sr = static_cast<float> (sampleRate);
    const float levels = std::ldexp (1.0f, bits);
    const int64_t n = numSamples;

    std::vector<float> w ((size_t) n);
    for (int64_t i = 0; i < n; ++i)
        w[(size_t) i] = finiteSample (input[i]);

    // Band-limit before the hold: two sections sharing one design, a fourth-order slope.
    if (hold > 1)
        if (const float f1 = std::min (0.475f * sr, sr / (2.0f * static_cast<float> (hold))); f1 > 20.0f)
            makeBiquadChain (iir::lowPass (sampleRate, f1, 0.707f), 2).process (w.data(), n, params.cancel);

    if (dither > 0.01f)
    {
        // Triangular noise of +-2 quantisation steps x "dither". Two draws per sample, in
        // sample order: part of the sound.
        const float d = dither / levels;
        const float twoD = 2.0f * d;
        for (int64_t i = 0; i < n; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            const float u1 = uniformFloat (rng);
            const float u2 = uniformFloat (rng);
            w[(size_t) i] = (u1 * twoD - d) + (u2 * twoD - d) + w[(size_t) i];
        }
    }

    if (cancelRequested (params)) // between passes over the whole channel
        return ModuleResult::empty (sampleRate);
    for (auto& v : w)
        v = std::round (levels * v) / levels;

    if (hold > 1)
    {
        for (int64_t start = 0; start < n; start += hold)
            std::fill (w.begin() + start, w.begin() + std::min (start + hold, n), w[(size_t) start]);

        if (const float f2 = std::min (0.475f * sr, (sr / (2.0f * static_cast<float> (hold))) * 0.8f); f2 > 20.0f)
            makeBiquadChain (iir::lowPass (sampleRate, f2, 0.707f)).process (w.data(), n, params.cancel);
    }

    if (analog > 0.1f)
        if (const float f3 = std::min (0.5f * sr * 0.95f, 8000.0f - 5000.0f * analog); f3 > 20.0f)
            makeBiquadChain (iir::lowPass (sampleRate, f3)).process (w.data(), n, params.cancel);

    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    MmapVector out (numSamples);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    for (int64_t i = 0; i < n; ++i)
        out[(size_t) i] = wet * w[(size_t) i] + (1.0f - wet) * finiteSample (input[i]);

    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "Bitcrush: complete");
    return out.release (numSamples, sampleRate);
}
} // namespace vantelo
