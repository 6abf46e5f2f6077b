#include "modules/pitch/pitch.h"
#include "dsp/biquad_chain.h"
#include "modules/pitch/pitch_helpers.h"
#include "modules/pitch/pitch_shift_core.h"

#include <limits>

namespace vantelo
{
namespace
{
constexpr ParamSpec kPitchParams[] = {
    ParamSpec::number ("semitones", "Semitones", 0, -12, 12, "st", 1).randomFrom (-12, 12),
};
} // namespace

std::span<const ParamSpec> PitchModule::parameters() const
{
    return kPitchParams;
}

namespace
{
// A stored shift far past the parameter range stops at four octaves down: the
// intermediate buffer holds n / ratio samples.
constexpr int64_t kLowestShift = -48;

/** Resamples src onto outLen points, first on first and last on last. */
MmapVector resampleCubic (const float* src, int inLen, int outLen)
{
    MmapVector out;
    if (outLen < 1 || inLen < 1)
        return out;
    out.allocate (outLen);
    if (out.data == nullptr)
        return out;
    // A single output point has no step; it sits on the first input sample.
    if (outLen == 1)
    {
        out[0] = src[0];
        return out;
    }

    const double step = static_cast<double> (inLen - 1) / static_cast<double> (outLen - 1);
    const int lastStart = inLen - 2;
    for (int i = 0; i < outLen; ++i)
    {
        const double pos = static_cast<double> (i) * step;
        int i0 = saturateToInt (pos);
        if (i0 > lastStart)
            i0 = lastStart;
        if (i0 < 0)
            i0 = 0;
        const auto t = static_cast<float> (pos - i0);
        const float p0 = src[std::max (i0 - 1, 0)];
        const float p1 = src[i0];
        const float p2 = src[std::min (i0 + 1, inLen - 1)];
        const float p3 = src[std::min (i0 + 2, inLen - 1)];
        out[(size_t) i] = catmullRom (p0, p1, p2, p3, t);
    }
    return out;
}

/** Two biquads of one design in cascade, run forward, then from clean state backward. */
void zeroPhaseLowPass (float* data, int n, int sampleRate, float cutoff, CancelFlag cancel)
{
    auto chain = makeBiquadChain (iir::lowPass (sampleRate, cutoff, 0.707f), 2);
    if (! chain.process (data, n, cancel))
        return;
    chain.reset();
    for (int j = n - 1; j >= 0; --j)
    {
        if (cancelRequestedAt (j, cancel))
            return;
        data[j] = chain.processSample (data[j]);
    }
}
} // namespace

ModuleResult PitchModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                   const ModuleProgressFn& progress)
{
    const ParamReader param (kPitchParams, params, rng);
    const int64_t semitones = std::max (roundedParam64 (param ("semitones")), kLowestShift);
    report (progress, 0.0f, "pitch");

    const int n = std::max (0, numSamples);
    const FiniteInput in (input, numSamples);
    const float ratio = std::pow (2.0f, static_cast<float> (semitones) / 12.0f);
    const int64_t m = saturateToInt64 (static_cast<float> (n) / ratio);

    if (semitones == 0 || m <= 0)
    {
        report (progress, 1.0f, "pitch");
        return copyToResult (in.data(), numSamples, sampleRate);
    }
    // Past the int range no mapping can describe the intermediate buffer.
    if (m > std::numeric_limits<int>::max())
        return ModuleResult::empty (sampleRate);

    report (progress, 0.3f, "pitch");
    MmapVector shifted = resampleCubic (in.data(), n, static_cast<int> (m));
    if (shifted.data == nullptr || cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    report (progress, 0.5f, "pitch");

    float cutoff = 0.45f * static_cast<float> (sampleRate);
    if (ratio > 1.0f)
        cutoff = std::min (cutoff, cutoff / ratio);
    if (! (cutoff > 100.0f))
        cutoff = 100.0f;
    // Sample rates of 200 Hz and below leave no valid cutoff under Nyquist.
    if (cutoff < 0.5f * static_cast<float> (sampleRate))
        zeroPhaseLowPass (shifted.data, shifted.size, sampleRate, cutoff, params.cancel);
    if (cancelRequested (params)) // between passes over the whole channel
        return ModuleResult::empty (sampleRate);

    report (progress, 0.7f, "pitch");
    MmapVector out = resampleCubic (shifted.data, shifted.size, n);
    shifted.reset();
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    peakGuard (out.data, n, 0.95f, 0.95f, NonFinite::keep);
    report (progress, 1.0f, "pitch");
    return out.release (n, sampleRate);
}
} // namespace vantelo
