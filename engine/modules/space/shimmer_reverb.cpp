#include "modules/space/shimmer_reverb.h"

#include "dsp/biquad_chain.h"
#include "modules/space/dattorro_plate.h"
#include "dsp/delay_lines.h"
#include "modules/space/space_common.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kShimmerReverbParams[] = {
    ParamSpec::number ("decay", "Decay", 0.85f, 0.7f, 0.96f, "%", 0.01f).drawnFrom (0.7f, 0.92f).randomFrom (0.78f, 0.93f),
    ParamSpec::number ("shimmer_amount", "Shimmer", 0.5f, 0.15f, 0.7f, "%", 0.01f).drawnFrom (0.3f, 0.7f).randomFrom (0.2f, 0.45f),
    ParamSpec::number ("damping", "Damping", 0.5f, 0.3f, 0.7f, "%", 0.01f),
    ParamSpec::number ("wet", "Wet", 0.7f, 0.5f, 0.9f, "%", 0.01f).randomFrom (0.5f, 0.75f),
    ParamSpec::number ("pre_delay_ms", "Pre-Delay", 40, 20, 100, "ms", 1).drawnFrom (20, 80),
    ParamSpec::number ("modulation_rate", "Mod Rate", 0.15f, 0.05f, 0.3f, "Hz", 0.01f),
    ParamSpec::number ("modulation_depth", "Mod Depth", 0.05f, 0, 0.18f, "%", 0.01f).drawnFrom (0, 0.15f),
};
} // namespace

std::span<const ParamSpec> ShimmerReverbModule::parameters() const
{
    return kShimmerReverbParams;
}

namespace
{
constexpr const char* progressStage = "shimmer_reverb";

/** Writes the mono fold of a fresh plate's output for every input sample. */
void processThroughPlate (const float* input, int n, float* output, int sampleRate, float size, float damping, float preDelayMs,
                          CancelFlag cancel)
{
    if (n <= 0)
        return;
    DattorroPlate plate;
    plate.init (sampleRate, size, damping, preDelayMs);
    constexpr int chunk = 256;
    float left[chunk], right[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        if (cancelRequestedAt (start, cancel)) // chunk divides the interval
            return;
        const int count = std::min (chunk, n - start);
        plate.process (input + start, left, right, count);
        for (int j = 0; j < count; ++j)
            output[start + j] = (left[j] + right[j]) * 0.5f;
    }
}

/** The low-pass below the Nyquist rate of the input decimated by factor. */
BiquadChain bandLowPass (int sampleRate, int factor)
{
    const float rate = static_cast<float> (sampleRate);
    float cutoff = std::min (0.49f * rate, rate / static_cast<float> (2 * factor) * 0.9f);
    cutoff = std::max (cutoff, 200.0f);
    return makeBiquadChain (iir::lowPass (sampleRate, cutoff), 2);
}

/** The input low-passed for the half and the quarter band. The two cascades are run in
    one pass: each is a chain of dependent steps, and side by side they overlap. Inputs
    shorter than four samples stay unfiltered. */
void lowPassBands (const float* input, int n, int sampleRate, std::vector<float>& half, std::vector<float>& quarter,
                   CancelFlag cancel)
{
    half.assign (input, input + std::max (n, 0));
    quarter.assign (input, input + std::max (n, 0));
    if (n < 4)
        return;
    BiquadChain halfFilter = bandLowPass (sampleRate, 2), quarterFilter = bandLowPass (sampleRate, 4);
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        if (cancelRequestedAt (static_cast<int64_t> (i), cancel))
            return;
        half[i] = halfFilter.processSample (half[i]);
        quarter[i] = quarterFilter.processSample (quarter[i]);
    }
}

/** A band low-passed for factor (lowPassBands), sampled down by factor and interpolated
    back to n samples in place (decimated is scratch). Despite the name it keeps the pitch
    and the length: the layers it feeds differ from the first in bandwidth, not in pitch. */
void resamplePitchShift (std::vector<float>& filtered, int n, int factor, std::vector<float>& decimated, CancelFlag cancel)
{
    if (n < 4)
        return;

    const int m = n / factor;
    if (m == 1)
    {
        std::fill (filtered.begin(), filtered.end(), 0.0f);
        return;
    }

    decimated.resize ((size_t) m);
    for (int k = 0; k < m; ++k)
        decimated[(size_t) k] = filtered[(size_t) k * (size_t) factor];

    // The step stays in single precision; the position is formed in double so that late
    // samples of a long input still get a fine interpolation fraction.
    const float ratio = static_cast<float> (m - 1) / static_cast<float> (n - 1);
    const auto at = [&] (int64_t k) { return decimated[(size_t) std::clamp<int64_t> (k, 0, m - 1)]; };
    // The output overwrites the filtered copy, which the decimated points no longer need.
    float* out = filtered.data();
    const auto points = [&] (int i, float& t, float& p0, float& p1, float& p2, float& p3) {
        const double p = static_cast<double> (i) * static_cast<double> (ratio);
        const auto l = static_cast<int64_t> (p);
        t = static_cast<float> (p - static_cast<double> (l));
        p0 = at (l - 1);
        p1 = at (l);
        p2 = at (l + 1);
        p3 = at (l + 2);
    };
    const float* points4 = decimated.data();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        if (cancelRequestedAt (i, cancel)) // steps of four meet every interval's start
            return;
        int64_t l[4];
        Float4 t;
        for (int q = 0; q < 4; ++q)
        {
            const double p = static_cast<double> (i + q) * static_cast<double> (ratio);
            l[q] = static_cast<int64_t> (p);
            t[q] = static_cast<float> (p - static_cast<double> (l[q]));
        }
        Float4 v;
        if (l[0] >= 1 && l[3] + 2 <= m - 1) // positions only grow: no lane needs a clamp
        {
            // Rows of four neighbours, one per sample, turned into one vector per point.
            __m128 r0 = _mm_loadu_ps (points4 + l[0] - 1), r1 = _mm_loadu_ps (points4 + l[1] - 1);
            __m128 r2 = _mm_loadu_ps (points4 + l[2] - 1), r3 = _mm_loadu_ps (points4 + l[3] - 1);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            v = catmullRom ((Float4) r0, (Float4) r1, (Float4) r2, (Float4) r3, t);
        }
        else
        {
            Float4 p0, p1, p2, p3;
            for (int q = 0; q < 4; ++q)
            {
                p0[q] = at (l[q] - 1);
                p1[q] = at (l[q]);
                p2[q] = at (l[q] + 1);
                p3[q] = at (l[q] + 2);
            }
            v = catmullRom (p0, p1, p2, p3, t);
        }
        std::memcpy (out + i, &v, sizeof (v));
    }
    for (; i < n; ++i)
    {
        float t, p0, p1, p2, p3;
        points (i, t, p0, p1, p2, p3);
        out[i] = catmullRom (p0, p1, p2, p3, t);
    }
}

/** Where a layer delayed by d samples starts: what passes the end is dropped, and a
    delay of the whole length or more leaves the layer in place. */
int64_t layerStart (int64_t d, int64_t n) noexcept
{
    return d <= 0 || d >= n ? 0 : d;
}
} // namespace

ModuleResult ShimmerReverbModule::process (const float* in, int n, int sampleRate, ModuleParams& params, Rng& rng,
                                           const ModuleProgressFn& progress)
{
    const ParamReader param (kShimmerReverbParams, params, rng);
    // Resolved also for an empty input: the generator advances the same either way.
    // The order of these lookups is the order of the generator's draws.
    const float decay = param ("decay");
    const float amount = param ("shimmer_amount");
    const float damping = param ("damping");
    const float wet = param ("wet");
    const float preDelayMs = param ("pre_delay_ms");
    const float modRate = param ("modulation_rate");
    const float modDepth = param ("modulation_depth");

    if (n < 0 || sampleRate <= 0 || (n > 0 && in == nullptr))
        return ModuleResult::empty (sampleRate);

    report (progress, 0.0f, progressStage);
    const auto size = static_cast<size_t> (n);
    const float rate = static_cast<float> (sampleRate);

    // A negative stored pre-delay would read before the input's start.
    const int64_t pd = std::clamp<int64_t> (saturateToInt64 (preDelayMs * rate / 1000.0f), 0, n);
    std::vector<float> pre (size, 0.0f);
    for (int64_t i = pd; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        pre[(size_t) i] = finiteSample (in[i - pd]);
    }

    // Maps decay 0.7 .. 0.92 onto plate sizes 0.55 .. 0.95.
    const float s = boundedParam ((decay - 0.7f) * 0.39999998f / 0.22000003f + 0.55f, 0.4f, 0.95f);

    std::vector<float> a (size);
    processThroughPlate (pre.data(), n, a.data(), sampleRate, s, damping, 10.0f, params.cancel);
    report (progress, 0.1f, progressStage);
    if (cancelRequested (params)) // looked at between the passes, and within the plates
        return ModuleResult::empty (sampleRate);

    // The second and third layers come out delayed; each plate writes its output where
    // the delay puts it, and the samples the delay would drop are never made.
    const auto startC = layerStart (saturateToInt64 (0.02f * rate), n);
    const auto startE = layerStart (saturateToInt64 (0.03f * rate), n);
    std::vector<float> half, quarter, decimated;
    lowPassBands (pre.data(), n, sampleRate, half, quarter, params.cancel);
    // Each finished input's memory takes a later layer: fresh pages cost more than a fill.
    std::vector<float> c = std::move (pre);
    std::fill (c.begin(), c.begin() + startC, 0.0f);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    resamplePitchShift (half, n, 2, decimated, params.cancel);
    report (progress, 0.3f, progressStage);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    processThroughPlate (half.data(),
                         static_cast<int> (n - startC),
                         c.data() + startC,
                         sampleRate,
                         std::min (s + 0.03f, 0.95f),
                         damping,
                         10.0f,
                         params.cancel);
    report (progress, 0.45f, progressStage);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    if (modDepth > 0.001f && n >= 1)
    {
        // The swell follows the layer's own time, before its delay.
        const float omega = modRate * 6.2831855f;
        float* layer = c.data() + startC;
        for (int i = 0; i < n - startC; ++i)
        {
            if (cancelRequestedAt (i, params))
                return ModuleResult::empty (sampleRate);
            layer[i] = (std::sin (static_cast<float> (i) / rate * omega) * modDepth + 1.0f) * layer[i];
        }
    }
    report (progress, 0.5f, progressStage);

    std::vector<float> e = std::move (half);
    std::fill (e.begin(), e.begin() + startE, 0.0f);
    resamplePitchShift (quarter, n, 4, decimated, params.cancel);
    report (progress, 0.7f, progressStage);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    const float s3 = boundedParam (0.85f * s, 0.4f, 0.9f);
    const float d3 = std::min (damping + 0.15f, 0.95f);
    processThroughPlate (quarter.data(), static_cast<int> (n - startE), e.data() + startE, sampleRate, s3, d3, 10.0f, params.cancel);
    report (progress, 0.85f, progressStage);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);
    quarter = {};
    decimated = {};

    if (n == 0)
    {
        report (progress, 1.0f, progressStage);
        return ModuleResult::empty (sampleRate);
    }

    MmapVector out (n);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    // The wet sum is built in the output mapping and then mixed there in place.
    const float gainC = 0.5f * amount, gainA = 1.0f - 0.7f * amount, gainE = 0.2f * amount;
    for (size_t i = 0; i < size; ++i)
    {
        if (cancelRequestedAt (static_cast<int64_t> (i), params))
            return ModuleResult::empty (sampleRate);
        out[i] = c[i] * gainC + a[i] * gainA + e[i] * gainE;
    }
    peakGuard (out.data, n, 0.95f, 0.9f, NonFinite::silence);
    if (cancelRequested (params))
        return ModuleResult::empty (sampleRate);

    for (int i = 0; i < n; ++i)
    {
        if (cancelRequestedAt (i, params))
            return ModuleResult::empty (sampleRate);
        out[(size_t) i] = out[(size_t) i] * wet + finiteSample (in[i]) * (1.0f - wet);
    }
    // Only a stored wet far outside its range can overflow here.
    zeroNonFinite (out.data, n);

    report (progress, 1.0f, progressStage);
    return out.release (n, sampleRate);
}
} // namespace vantelo
