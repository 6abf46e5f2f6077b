#pragma once
// Sample peaks four samples a step, shared by the module guards and the mastering units.

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo
{
/** |v| in each lane (the sign bit cleared; a NaN stays a NaN). */
inline __m128 magnitudeOf (__m128 v) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
}

/** The largest of peak and the four lanes of best. */
inline float maxWithLanes (float peak, __m128 best) noexcept
{
    float lanes[4];
    _mm_storeu_ps (lanes, best);
    return std::max ({ peak, lanes[0], lanes[1], lanes[2], lanes[3] });
}

/** The largest of peak and every absolute sample (0 for no samples and no peak given); a
    NaN never raises it. Four samples a step: _mm_max_ps (candidate, best) keeps best when
    the candidate is NaN, as std::max (best, candidate) does, and a maximum does not depend
    on the order it is taken in, so the result is the scalar loop's. */
inline float peakOf (const float* samples, int64_t numSamples, float peak = 0.0f) noexcept
{
    __m128 best = _mm_set1_ps (peak);
    int64_t i = 0;
    for (; i + 4 <= numSamples; i += 4)
        best = _mm_max_ps (magnitudeOf (_mm_loadu_ps (samples + i)), best);
    for (; i < numSamples; ++i)
        peak = std::max (peak, std::fabs (samples[i]));
    return maxWithLanes (peak, best);
}
} // namespace vantelo
