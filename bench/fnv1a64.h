#pragma once
// 64-bit FNV-1a over raw bytes: the benches' fingerprint of a result's samples, compared
// run against run to show that a change kept the sound bit for bit.

#include <cstddef>
#include <cstdint>

namespace bench
{
inline constexpr uint64_t fnv1a64Basis = 14695981039346656037ull;

inline uint64_t fnv1a64 (uint64_t hash, const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}
} // namespace bench
