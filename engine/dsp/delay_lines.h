#pragma once
// Circular delay buffers shared by the plate reverberator, the shimmer and the stereo
// width module; their interpolated reads use catmull_rom.h.

#include "dsp/catmull_rom.h"

#include <emmintrin.h>

#include <cassert>
#include <algorithm>
#include <cstring>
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

/** count consecutive slots of a ring from slot start (in [0, length)), wrapping at its end. */
inline void readRing (const float* ring, int length, int start, float* out, int count) noexcept
{
    assert (length > 0 && start >= 0 && start < length && count >= 0);
    const int first = std::min (count, length - start);
    std::memcpy (out, ring + start, sizeof (float) * (size_t) first);
    for (int done = first; done < count; done += length)
        std::memcpy (out + done, ring, sizeof (float) * (size_t) std::min (length, count - done));
}

/** Writes count values into consecutive slots of a ring from slot start, wrapping at its
    end; a later value overwrites an earlier one in the same slot. */
inline void writeRing (float* ring, int length, int start, const float* in, int count) noexcept
{
    assert (length > 0 && start >= 0 && start < length && count >= 0);
    for (int done = 0; done < count;)
    {
        const int run = std::min (count - done, length - start);
        std::memcpy (ring + start, in + done, sizeof (float) * (size_t) run);
        done += run;
        start = start + run == length ? 0 : start + run;
    }
}

/** Catmull-Rom reads of a ring for a block of at most 64 samples, all taken before any of
    the block's writes. Sample j reads at delay centre + depth x sine[j] (single precision,
    whole part i, fraction t) the four consecutive slots from firstSlot + j - back - i on,
    oldest first; the newest is the first Catmull-Rom point. This equals reading sample by
    sample between the block's writes only if no read reaches a slot the block writes, so
    every i must lie in [minDelay, maxDelay], narrowed here to what a reader before each
    sample's write needs; a reader after its write narrows maxDelay by one more. Otherwise
    the result is false, nothing is promised of out, and the caller reads sample by sample. */
inline bool blockRingReads (const float* ring, int length, int firstSlot, float centre, float depth, const float* sine, int count,
                            int back, int minDelay, int maxDelay, float* out) noexcept
{
    minDelay = std::max (minDelay, count + 3 - back);
    maxDelay = std::min (maxDelay, length - back);
    const __m128 c = _mm_set1_ps (centre), g = _mm_set1_ps (depth);
    const __m128i lowest = _mm_set1_epi32 (minDelay), highest = _mm_set1_epi32 (maxDelay);
    const __m128i len = _mm_set1_epi32 (length), zero = _mm_setzero_si128(), last = _mm_set1_epi32 (length - 1);
    const __m128i lastRow = _mm_set1_epi32 (length - 4);
    for (int j = 0; j < count; j += 4)
    {
        const auto store = [out, j, count] (Float4 v) {
            if (j + 4 <= count)
                _mm_storeu_ps (out + j, (__m128) v);
            else
                for (int q = 0; q < count - j; ++q)
                    out[j + q] = v[q];
        };
        __m128 s;
        if (j + 4 <= count)
            s = _mm_loadu_ps (sine + j);
        else // a short last group repeats its last sample in the lanes past the block
            s = _mm_setr_ps (sine[j], sine[std::min (j + 1, count - 1)], sine[std::min (j + 2, count - 1)], sine[count - 1]);
        const __m128 d = _mm_add_ps (c, _mm_mul_ps (g, s));
        const __m128i whole = _mm_cvttps_epi32 (d); // NaN and overflow give INT_MIN: rejected
        if (_mm_movemask_epi8 (_mm_or_si128 (_mm_cmplt_epi32 (whole, lowest), _mm_cmpgt_epi32 (whole, highest))) != 0)
            return false;
        const __m128 t = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));

        // The delay moves slowly: mostly the four samples share one whole delay, and
        // their rows overlap, so that each point is one load of four neighbouring slots.
        const int shared = _mm_cvtsi128_si32 (whole);
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (whole, _mm_set1_epi32 (shared))) == 0xffff)
        {
            int first = firstSlot + j - back - shared;
            first += first < 0 ? length : 0;
            first -= first >= length ? length : 0;
            if (first + 6 < length)
            {
                const float* p = ring + first;
                const Float4 v = catmullRom ((Float4) _mm_loadu_ps (p + 3),
                                             (Float4) _mm_loadu_ps (p + 2),
                                             (Float4) _mm_loadu_ps (p + 1),
                                             (Float4) _mm_loadu_ps (p),
                                             (Float4) t);
                store (v);
                continue;
            }
        }

        __m128i slot = _mm_sub_epi32 (_mm_add_epi32 (_mm_set1_epi32 (firstSlot + j - back), _mm_setr_epi32 (0, 1, 2, 3)), whole);
        slot = _mm_add_epi32 (slot, _mm_and_si128 (_mm_cmplt_epi32 (slot, zero), len));
        slot = _mm_sub_epi32 (slot, _mm_and_si128 (_mm_cmpgt_epi32 (slot, last), len));
        alignas (16) int oldest[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (oldest), slot);

        // Rows of oldest .. newest, one per sample, turned into one vector per point.
        __m128 row0, row1, row2, row3;
        if (_mm_movemask_epi8 (_mm_cmpgt_epi32 (slot, lastRow)) == 0)
        {
            row0 = _mm_loadu_ps (ring + oldest[0]);
            row1 = _mm_loadu_ps (ring + oldest[1]);
            row2 = _mm_loadu_ps (ring + oldest[2]);
            row3 = _mm_loadu_ps (ring + oldest[3]);
        }
        else // a row that runs past the ring's end continues at its start
        {
            alignas (16) float v[4][4];
            for (int q = 0; q < 4; ++q)
                for (int k = 0, p = oldest[q]; k < 4; ++k, p = p + 1 == length ? 0 : p + 1)
                    v[q][k] = ring[p];
            row0 = _mm_load_ps (v[0]);
            row1 = _mm_load_ps (v[1]);
            row2 = _mm_load_ps (v[2]);
            row3 = _mm_load_ps (v[3]);
        }
        _MM_TRANSPOSE4_PS (row0, row1, row2, row3);
        store (catmullRom ((Float4) row3, (Float4) row2, (Float4) row1, (Float4) row0, (Float4) t));
    }
    return true;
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
