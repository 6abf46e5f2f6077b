#pragma once
// Circular delay buffers shared by the plate reverberator, the shimmer and the stereo
// width module; their interpolated reads use catmull_rom.h.

#include "catmull_rom.h"

#include <xmmintrin.h>

#include <algorithm>
#include <vector>

namespace vantelo
{
/** One all-pass step per sample over slots that do not wrap; the same single-precision
    operations four lanes at a time. */
inline void processRun (float* __restrict slots, float* __restrict x, int n, float coefficient) noexcept
{
    const __m128 g = _mm_set1_ps (coefficient);
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 v = _mm_loadu_ps (slots + k);
        const __m128 w = _mm_add_ps (_mm_loadu_ps (x + k), _mm_mul_ps (g, v));
        _mm_storeu_ps (slots + k, w);
        _mm_storeu_ps (x + k, _mm_sub_ps (v, _mm_mul_ps (g, w)));
    }
    for (; k < n; ++k)
    {
        const float v = slots[k];
        const float w = x[k] + coefficient * v;
        slots[k] = w;
        x[k] = v - coefficient * w;
    }
}

/** i mod length for i in [0, 3 length), by subtraction: a division per read would
    dominate the plate's cost. */
inline int wrapSlot (int i, int length) noexcept
{
    if (i >= length)
        i -= length;
    if (i >= length)
        i -= length;
    return i;
}

/** A circular buffer of at least one slot with a single write position. */
struct DelayLine
{
    std::vector<float> buffer;
    int writeIndex = 0;
    int length = 0;

    /** Zero-fills length slots (at least one) and rewinds the write position. */
    void reset (int newLength)
    {
        length = std::max (1, newLength);
        buffer.assign (static_cast<size_t> (length), 0.0f);
        writeIndex = 0;
    }

    void advance() noexcept { writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1; }
};

/** Schroeder all-pass over a circular buffer: the delayed value is read before writing. */
struct Allpass
{
    std::vector<float> buffer;
    int writeIndex = 0;
    int length = 0;
    float coefficient = 0.5f;
    int baseDelay = 0; // read delay of a modulated stage; its buffer is longer than this

    void reset (int newLength, float newCoefficient)
    {
        length = std::max (1, newLength);
        buffer.assign (static_cast<size_t> (length), 0.0f);
        writeIndex = 0;
        coefficient = newCoefficient;
    }

    /** Runs a block in place, exactly as one step per sample would. Between wraps of the
        write position every slot is read once and then written once, so each stretch of
        contiguous slots is worked four samples at a time. */
    void process (float* x, int count) noexcept
    {
        float* b = buffer.data();
        int index = writeIndex;
        for (int done = 0; done < count;)
        {
            const int run = std::min (count - done, length - index);
            processRun (b + index, x + done, run, coefficient);
            done += run;
            index += run;
            if (index == length)
                index = 0;
        }
        writeIndex = index;
    }
};
} // namespace vantelo
