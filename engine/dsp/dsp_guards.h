#pragma once
// The guards every module family shares. What comes in may hold NaNs or infinities (a
// broken earlier stage) and stored parameters may hold any float (pasted chain codes,
// edited preset files, raw float bits); what goes out must stay finite and below its
// ceiling. Each helper is exact: finite in-range values pass through unchanged.

#include "core/module_base.h"
#include "dsp/sample_peak.h"
#include "vantelo/saturate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo
{
//==============================================================================
// Input samples

/** An input sample as the modules read it: a NaN or infinity would poison every
    recursive filter and interpolation behind it, so it reads as silence. */
inline float finiteSample (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** Replaces every non-finite sample by silence, in place. */
inline void zeroNonFinite (float* samples, int64_t numSamples) noexcept
{
    // A float is not finite exactly when all its exponent bits are set; sixteen samples
    // are looked at together and only a group holding such a sample is gone through.
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    const auto nonFinite = [&exponent] (const float* at) noexcept {
        const __m128i bits = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at)), exponent);
        return _mm_cmpeq_epi32 (bits, exponent);
    };
    int64_t i = 0;
    for (; i + 16 <= numSamples; i += 16)
    {
        const __m128i any = _mm_or_si128 (_mm_or_si128 (nonFinite (samples + i), nonFinite (samples + i + 4)),
                                          _mm_or_si128 (nonFinite (samples + i + 8), nonFinite (samples + i + 12)));
        if (_mm_movemask_epi8 (any) != 0)
            for (int64_t k = i; k < i + 16; ++k)
                if (! std::isfinite (samples[k]))
                    samples[k] = 0.0f;
    }
    for (; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

/** A view of an input channel in which every non-finite sample reads as silence.

    When the channel is clean (the usual case) the view points at the caller's samples
    and costs one scan; otherwise it holds a cleaned copy in a page mapping of its own. A
    null channel reads as silence. Should the mapping fail, a channel is read as it is
    (and a null one stays null). Finite samples are never changed. */
class FiniteInput
{
public:
    FiniteInput (const float* in, int numSamples) : samples (in)
    {
        if (numSamples <= 0)
            return;

        if (in != nullptr)
        {
            int firstBad = 0;
            while (firstBad < numSamples && std::isfinite (in[firstBad]))
                ++firstBad;
            if (firstBad == numSamples)
                return;
        }

        copy.allocate (numSamples); // zeroed, which is all a null channel needs
        if (copy.data == nullptr)
            return;
        if (in != nullptr)
            for (int i = 0; i < numSamples; ++i)
                copy.data[i] = finiteSample (in[i]);
        samples = copy.data;
    }

    const float* data() const noexcept { return samples; }

private:
    const float* samples = nullptr;
    MmapVector copy;
};

/** A new output mapping holding the input, non-finite samples read as silence; its data
    stays null when the mapping cannot be made (the caller then returns an empty result). */
inline MmapVector finiteCopy (const float* in, int n)
{
    MmapVector copy (n);
    if (copy.data != nullptr)
        for (int i = 0; i < n; ++i)
            copy[(size_t) i] = finiteSample (in[i]);
    return copy;
}

//==============================================================================
// Output level

/** Replaces non-finite samples by silence and returns the largest absolute value left. */
inline float zeroNonFiniteAndPeak (float* samples, int64_t numSamples) noexcept
{
    float peak = 0.0f;
    for (int64_t i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
        peak = std::max (peak, std::fabs (samples[i]));
    }
    return peak;
}

/** What the peak guard does with samples that are not finite. */
enum class NonFinite
{
    keep, // left as they are; they do not count towards the peak
    silence // set to 0 first, so that one overflowed sample cannot hide the others
};

/** Peak guard: when the largest absolute sample exceeds threshold, scales the whole
    buffer so that the peak becomes target. */
inline void peakGuard (float* samples, int64_t numSamples, float threshold, float target, NonFinite nonFinite) noexcept
{
    const float peak = nonFinite == NonFinite::silence ? zeroNonFiniteAndPeak (samples, numSamples) : peakOf (samples, numSamples);
    if (peak > threshold)
    {
        const float gain = target / peak;
        for (int64_t i = 0; i < numSamples; ++i)
            samples[i] *= gain;
    }
}

//==============================================================================
// Stored parameters

/** Limits a stored parameter to [lo, hi]; NaN gives lo. The bounds sit outside every
    drawn and catalog range, so in-range values pass unchanged. */
inline float boundedParam (float v, float lo, float hi) noexcept
{
    if (std::isnan (v) || v < lo)
        return lo;
    return v > hi ? hi : v;
}

/** A parameter taken as a count, switch, shape or index: the nearest integer, halves
    away from zero, saturated to the int range (NaN gives 0). */
inline int roundedParam (float v) noexcept
{
    return saturateToInt (std::round (static_cast<double> (v)));
}

/** The same, saturated to the int64 range, for sample counts. */
inline int64_t roundedParam64 (float v) noexcept
{
    return saturateToInt64 (std::round (static_cast<double> (v)));
}

/** A parameter taken as a count with its fraction cut off, saturated (NaN gives 0). */
inline int truncatedParam (float v) noexcept
{
    return saturateToInt (static_cast<double> (v));
}
} // namespace vantelo
