#pragma once
// Circular delay buffers and the four-point interpolation read shared by the plate
// reverberator and the stereo width module.

#include <algorithm>
#include <vector>

namespace vantelo
{
/** Catmull-Rom through four neighbouring points; t in 0..1 moves from p1 towards p2. */
inline float catmullRom (float p0, float p1, float p2, float p3, float t) noexcept
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2
                   + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

/** i mod length for i in [0, 3 length). */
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

    /** Slot of an offset in [-2 length, length): the remainder of offset + 2 length,
        taken by subtraction because a division per read would dominate the plate's cost. */
    int slot (int offset) const noexcept { return wrapSlot (offset + 2 * length, length); }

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

    /** One step with the value written one buffer length ago as the delayed signal. */
    float process (float in) noexcept { return processWithDelayed (in, buffer[(size_t) writeIndex]); }

    /** Runs a block in place, one step per sample; the index lives in a register meanwhile. */
    void process (float* x, int count) noexcept
    {
        float* b = buffer.data();
        int index = writeIndex;
        for (int j = 0; j < count; ++j)
        {
            const float v = b[index];
            const float w = x[j] + coefficient * v;
            b[index] = w;
            index = index + 1 == length ? 0 : index + 1;
            x[j] = v - coefficient * w;
        }
        writeIndex = index;
    }

    /** One step with a delayed value read elsewhere (a modulated read). */
    float processWithDelayed (float in, float v) noexcept
    {
        const float w = in + coefficient * v;
        buffer[(size_t) writeIndex] = w;
        writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1;
        return v - coefficient * w;
    }
};
} // namespace vantelo
