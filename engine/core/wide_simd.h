#pragma once
// What this processor's vector units offer, asked once. The loops that take a wider path
// where they can (meters, oscillators, the phase generator, the stretch's frames) do in
// every lane exactly the narrower loop's arithmetic in the same order (multiplies and adds,
// never fused), so the results are the same bits on any processor. Here on the ground
// floor because the generator below the DSP folders asks too.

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
