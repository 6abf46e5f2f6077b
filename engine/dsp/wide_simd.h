#pragma once
// Whether this processor runs eight-lane float instructions (AVX2). The meters that only
// take maxima of sums run eight positions a step where it does: every lane does exactly
// the four-lane loop's arithmetic in the same order (multiplies and adds, never fused), so
// the readings are the same bits on any processor.

namespace vantelo
{
inline bool hasWideFloatLanes() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2") != 0;
    return wide;
}

/** Whether this processor has the longer vector encoding (AVX-512 with its four- and
    eight-lane forms), which reaches thirty-two vector registers instead of sixteen. */
inline bool hasManyVectorRegisters() noexcept
{
    static const bool many = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
    return many;
}
} // namespace vantelo
