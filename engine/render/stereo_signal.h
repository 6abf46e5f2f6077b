#pragma once
// The two channels the mastering works on, and the small sample loops its units share:
// visiting the channels, sample peaks, scaling to the ceiling, splitting work in two.

#include "core/stereo_concurrency.h"
#include "dsp/sample_peak.h"
#include "dsp/signal_analysis.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vantelo
{
/** The two output channels the stages work on. A null channel is skipped by the stages
    that visit channels one by one; the stages that combine both need both. */
struct StereoSignal
{
    float* left = nullptr;
    float* right = nullptr;
    int numSamples = 0;
    int sampleRate = 0;
};

namespace stereo
{
inline bool present (const StereoSignal& s) noexcept
{
    return s.numSamples > 0 && (s.left != nullptr || s.right != nullptr);
}

inline bool bothPresent (const StereoSignal& s) noexcept
{
    return s.numSamples > 0 && s.left != nullptr && s.right != nullptr;
}

/** Calls f on each channel that is present. */
template <typename F>
void forEachChannel (const StereoSignal& s, F&& f)
{
    for (float* x : { s.left, s.right })
        if (x != nullptr)
            f (x);
}

/** Runs f on both channels at the same time, for the stages whose channels never meet. */
template <typename F>
void forEachChannelConcurrently (const StereoSignal& s, F&& f)
{
    forBothChannels (s.left, s.right, s.numSamples, f);
}

/** x *= gain (each product exactly the scalar one), returning peakOf the result. */
inline float scaleAndPeak (float* x, int n, float gain, float peak) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    __m128 best = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (x + i), g);
        _mm_storeu_ps (x + i, v);
        best = _mm_max_ps (magnitudeOf (v), best);
    }
    for (; i < n; ++i)
    {
        x[i] *= gain;
        peak = std::max (peak, std::abs (x[i]));
    }
    return maxWithLanes (peak, best);
}

/** Scales every present channel (both at once) and returns the sample peak of the result. */
inline float scaleAndPeak (const StereoSignal& s, float gain)
{
    float peaks[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = scaleAndPeak (x, s.numSamples, gain, 0.0f); });
    return std::max (peaks[0], peaks[1]);
}

inline void scale (const StereoSignal& s, float gain)
{
    scaleAndPeak (s, gain);
}

/** ceiling / peak, lowered by an ulp where rounding would leave peak x gain above the
    ceiling: callers promise that no sample ends above it. */
inline float gainToCeiling (float peak, float ceiling = kCeiling) noexcept
{
    float g = ceiling / peak;
    while (peak * g > ceiling)
        g = std::nextafter (g, 0.0f);
    return g;
}

/** Calls f (0, half) on a helper thread and f (half, count) here (both here when the
    work is small or no thread can be started). */
template <typename F>
void splitInTwo (int count, bool worthIt, F&& f)
{
    const int half = count / 2;
    bothAtOnce (
        worthIt, [&f, half] { f (0, half); }, [&f, half, count] { f (half, count); });
}

/** For the readings that only take maxima, whose result does not depend on how the work
    is split: calls f (x, part, from, to) for the first and second half of 0 .. count of
    each present channel x, part 0 and 1 for the left channel's halves and 2 and 3 for the
    right's; all at once where there are cores and samples enough, else in turn here. */
template <typename F>
void forChannelHalves (const StereoSignal& s, int count, F&& f)
{
    const bool worthIt = count >= 2 && s.numSamples >= kSplitMinSamples && availableCores() > 2;
    forEachChannelConcurrently (s, [&] (float* x) {
        const int part = x == s.left ? 0 : 2;
        const int half = count / 2;
        bothAtOnce (
            worthIt, [&] { f (x, part, 0, half); }, [&] { f (x, part + 1, half, count); });
    });
}

/** The largest of four parts' maxima, none of them NaN. */
inline float largestOf (const float (&parts)[4]) noexcept
{
    return std::max ({ parts[0], parts[1], parts[2], parts[3] });
}

/** The largest magnitude of every present channel, read in halves at once (a maximum
    does not depend on how its samples are split; NaN samples count for nothing). */
inline float samplePeak (const StereoSignal& s)
{
    float parts[4] = {};
    forChannelHalves (
        s, s.numSamples, [&] (const float* x, int part, int from, int to) { parts[part] = peakOf (x + from, to - from, 0.0f); });
    return largestOf (parts);
}

/** For printf, which takes floats as doubles. */
inline double dbl (float v) noexcept
{
    return static_cast<double> (v);
}
} // namespace stereo
} // namespace vantelo
