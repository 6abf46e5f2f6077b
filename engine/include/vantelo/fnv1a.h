#pragma once
// 32-bit FNV-1a, the system's own hash: the module seeds, the chain hash, the right-channel
// offsets of stereo spread. Written out by hand because its values are stored and compared.

#include <cstdint>
#include <string_view>

namespace vantelo
{
struct Fnv1a
{
    static constexpr uint32_t offsetBasis = 0x811C9DC5u;
    static constexpr uint32_t prime = 0x01000193u;

    uint32_t hash = offsetBasis;

    void addByte (uint8_t byte) noexcept { hash = (hash ^ byte) * prime; }

    void addBytes (std::string_view text) noexcept
    {
        for (const char c : text)
            addByte (static_cast<uint8_t> (c));
    }

    /** Folds in 32 bits at once, as one step (not byte by byte). */
    void addWord (uint32_t word) noexcept { hash = (hash ^ word) * prime; }
};

/** The hash of a text, byte by byte. */
inline uint32_t fnv1a (std::string_view text) noexcept
{
    Fnv1a fnv;
    fnv.addBytes (text);
    return fnv.hash;
}
} // namespace vantelo
