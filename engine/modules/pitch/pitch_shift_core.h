#pragma once
// The resampling round trip behind the chord layer and harmonic shift modules: read the
// source at steps of `ratio` into a shorter (ratio > 1) or longer (ratio < 1) intermediate
// buffer, then spread that buffer back over the source's length with a second read. Both
// reads are four-point Catmull-Rom; an upward shift low-passes its source first.

#include "dsp/catmull_rom.h"

#include <cstdint>
#include <vector>

#include "core/cancel_request.h"

namespace vantelo
{
/** Reads src (len samples, len >= 1) at pos; every neighbour index is clamped into the
    buffer and t comes from the unclamped integer part. Positions are doubles: in single
    precision, positions past 2^24 lose their fraction and the reads turn into steps. */
float readCubic (const float* src, int64_t len, double pos) noexcept;

/** Shifts src (len samples) by ratio through an intermediate buffer of m samples (m >= 1)
    and writes len samples into out. When ratio > 1 the source is first low-passed below
    the shifted Nyquist frequency. With m or len equal to 1 every output sample is the
    first intermediate sample. Stops part-way once cancel is set. */
void shiftByResampling (const float* src, int64_t len, float ratio, int64_t m, int sampleRate, float* out,
                        CancelFlag cancel = nullptr);
} // namespace vantelo
