#pragma once
// The four-point Catmull-Rom read shared by every interpolating module: the delay lines
// of the plate and the shimmer, the chorus voices, tape wow and flutter and the pitch
// resamplers.

#include <algorithm>
#include <cstdint>

namespace vantelo
{
/** Four floats worked as one value (GCC vector extension); every operation stays the
    single-precision one of the scalar code, lane by lane. */
using Float4 = float __attribute__ ((vector_size (16)));

/** Catmull-Rom through four neighbouring points; t in 0..1 moves from p1 towards p2.
    The same expression serves one float or four lanes, so a block read matches a read
    one sample at a time bit for bit; callers that clamp or wrap their indices pick the
    four points themselves. */
template <typename T>
inline T catmullRom (T p0, T p1, T p2, T p3, T t) noexcept
{
    const T t2 = t * t;
    const T t3 = t2 * t;
    return 0.5f
        * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

/** The read between samples k and k + 1 of x[0..last], t of the way; the four points are
    held inside the data, so a read before the start or past the end repeats the edge
    samples. The caller chooses how a position becomes k and t. */
inline float catmullRomRead (const float* x, int64_t last, int64_t k, float t) noexcept
{
    const int64_t i1 = std::clamp<int64_t> (k, 0, last);
    const int64_t i0 = std::clamp<int64_t> (k - 1, 0, last);
    const int64_t i2 = std::min (i1 + 1, last);
    const int64_t i3 = std::min (i1 + 2, last);
    return catmullRom (x[i0], x[i1], x[i2], x[i3], t);
}
} // namespace vantelo
