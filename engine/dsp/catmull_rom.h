#pragma once
// The four-point Catmull-Rom read shared by every interpolating module: the delay lines
// of the plate and the shimmer, the chorus voices, tape wow and flutter and the pitch
// resamplers.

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
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2
                   + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}
} // namespace vantelo
