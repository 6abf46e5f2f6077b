#pragma once
// The resampling round trip behind the chord layer and harmonic shift modules: read the
// source at steps of `ratio` into a shorter (ratio > 1) or longer (ratio < 1) intermediate
// buffer, then spread that buffer back over the source's length with a second read. Both
// reads are four-point Catmull-Rom; an upward shift low-passes its source first.

#include <cstdint>
#include <vector>

namespace vantelo
{
/** Catmull-Rom through p1 (t = 0) and p2 (t = 1), in single precision. */
inline float catmullRom (float p0, float p1, float p2, float p3, float t) noexcept
{
    const float a = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
    const float b = (p2 - p0) * t + 2.0f * p1;
    const float c = 3.0f * p1 - p0 - 3.0f * p2 + p3;
    return 0.5f * (a * (t * t) + b + c * (t * t * t));
}

/** Reads src (len samples, len >= 1) at pos; every neighbour index is clamped into the
    buffer and t comes from the unclamped integer part. Positions are doubles: in single
    precision, positions past 2^24 lose their fraction and the reads turn into steps. */
float readCubic (const float* src, int64_t len, double pos) noexcept;

/** Shifts src (len samples) by ratio through an intermediate buffer of m samples (m >= 1)
    and writes len samples into out. When ratio > 1 the source is first low-passed below
    the shifted Nyquist frequency. With m or len equal to 1 every output sample is the
    first intermediate sample. */
void shiftByResampling (const float* src, int64_t len, float ratio, int64_t m, int sampleRate, float* out);
} // namespace vantelo
