#pragma once
// MT19937 with exactly the sequence of std::mt19937 (same seeding, same outputs), for code
// that takes millions of draws from a generator of its own: the state is refreshed four
// words at a time on SSE2 (eight on AVX2), and draws can be taken in blocks.

#include "core/wide_simd.h"

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vantelo
{
class FastMt19937
{
public:
    using result_type = uint32_t;
    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return 0xffffffffu; }

    explicit FastMt19937 (uint32_t seed) noexcept
    {
        state[0] = seed;
        for (uint32_t i = 1; i < kSize; ++i)
            state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
        index = kSize;
    }

    result_type operator()() noexcept
    {
        if (index >= kSize)
            refill();
        uint32_t y = state[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    /** The next count draws, in order: the same as count calls of operator(). */
    void fill (uint32_t* out, int count) noexcept
    {
        assert (count >= 0 && (count == 0 || out != nullptr));
        int done = 0;
        while (done < count)
        {
            if (index >= kSize)
                refill();
            // Single draws up to a multiple of four words, then four at a time.
            while (done < count && index < kSize && (index & 3u) != 0)
                out[done++] = (*this)();
            if (hasWideFloatLanes())
            {
                const auto eights = std::min (static_cast<uint32_t> (count - done), kSize - index) / 8u;
                temperEight (state + index, out + done, eights);
                index += 8u * eights;
                done += static_cast<int> (8u * eights);
            }
            while (count - done >= 4 && index < kSize)
            {
                __m128i y = _mm_load_si128 (reinterpret_cast<const __m128i*> (state + index));
                y = _mm_xor_si128 (y, _mm_srli_epi32 (y, 11));
                y = _mm_xor_si128 (y, _mm_and_si128 (_mm_slli_epi32 (y, 7), _mm_set1_epi32 ((int) 0x9d2c5680u)));
                y = _mm_xor_si128 (y, _mm_and_si128 (_mm_slli_epi32 (y, 15), _mm_set1_epi32 ((int) 0xefc60000u)));
                y = _mm_xor_si128 (y, _mm_srli_epi32 (y, 18));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + done), y);
                index += 4;
                done += 4;
            }
            while (done < count && index < kSize)
                out[done++] = (*this)();
        }
    }

private:
    static constexpr uint32_t kSize = 624;
    static constexpr uint32_t kShift = 397;

    static uint32_t twist (uint32_t current, uint32_t next, uint32_t far) noexcept
    {
        const uint32_t y = (current & 0x80000000u) | (next & 0x7fffffffu);
        return far ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u);
    }

    static __m128i twist4 (__m128i current, __m128i next, __m128i far) noexcept
    {
        const __m128i y = _mm_or_si128 (_mm_and_si128 (current, _mm_set1_epi32 ((int) 0x80000000u)),
                                        _mm_and_si128 (next, _mm_set1_epi32 (0x7fffffff)));
        const __m128i odd = _mm_sub_epi32 (_mm_setzero_si128(), _mm_and_si128 (y, _mm_set1_epi32 (1)));
        return _mm_xor_si128 (_mm_xor_si128 (far, _mm_srli_epi32 (y, 1)), _mm_and_si128 (odd, _mm_set1_epi32 ((int) 0x9908b0dfu)));
    }

    __m128i load (uint32_t i) const noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (state + i)); }

    /** The tempering of count groups of eight words, as operator() does it word by word. */
    __attribute__ ((target ("avx2"))) static void temperEight (const uint32_t* words, uint32_t* out, uint32_t count) noexcept
    {
        for (uint32_t g = 0; g < count; ++g)
        {
            __m256i y = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (words + 8 * g));
            y = _mm256_xor_si256 (y, _mm256_srli_epi32 (y, 11));
            y = _mm256_xor_si256 (y, _mm256_and_si256 (_mm256_slli_epi32 (y, 7), _mm256_set1_epi32 ((int) 0x9d2c5680u)));
            y = _mm256_xor_si256 (y, _mm256_and_si256 (_mm256_slli_epi32 (y, 15), _mm256_set1_epi32 ((int) 0xefc60000u)));
            y = _mm256_xor_si256 (y, _mm256_srli_epi32 (y, 18));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + 8 * g), y);
        }
    }

    /** Eight words of the state refresh from state + i: words i + 1 .. i + 8 and
        i + far .. i + far + 7 are read before any of the eight is written. */
    __attribute__ ((target ("avx2"))) void twistEight (uint32_t i, uint32_t far) noexcept
    {
        const auto at = [this] (uint32_t k) { return reinterpret_cast<__m256i*> (state + k); };
        const __m256i current = _mm256_loadu_si256 (at (i)), next = _mm256_loadu_si256 (at (i + 1));
        const __m256i y = _mm256_or_si256 (_mm256_and_si256 (current, _mm256_set1_epi32 ((int) 0x80000000u)),
                                           _mm256_and_si256 (next, _mm256_set1_epi32 (0x7fffffff)));
        const __m256i odd = _mm256_sub_epi32 (_mm256_setzero_si256(), _mm256_and_si256 (y, _mm256_set1_epi32 (1)));
        const __m256i twisted = _mm256_xor_si256 (_mm256_xor_si256 (_mm256_loadu_si256 (at (far)), _mm256_srli_epi32 (y, 1)),
                                                  _mm256_and_si256 (odd, _mm256_set1_epi32 ((int) 0x9908b0dfu)));
        _mm256_storeu_si256 (at (i), twisted);
    }

    /** refill eight words at a time, by the same rule: safe wherever none of the words
        read is among the eight written. */
    __attribute__ ((target ("avx2"))) void refillEight() noexcept
    {
        uint32_t i = 0;
        for (; i + 8 <= kSize - kShift; i += 8) // reads the old words 1 .. 623
            twistEight (i, i + kShift);
        for (; i < kSize - kShift; ++i)
            state[i] = twist (state[i], state[i + 1], state[i + kShift]);
        for (; i + 8 < kSize; i += 8) // reads new words 227 behind and old words ahead
            twistEight (i, i + kShift - kSize);
        for (; i < kSize; ++i)
            state[i] = twist (state[i], state[(i + 1) % kSize], state[i + kShift - kSize]);
        index = 0;
    }

    /** The standard state refresh. Word i reads words i + 1 and i + 397 (mod 624); four
        words at once are safe wherever none of the words read is among the four written. */
    void refill() noexcept
    {
        if (hasWideFloatLanes())
        {
            refillEight();
            return;
        }
        uint32_t i = 0;
        for (; i + 4 <= kSize - kShift; i += 4) // reads the old words 1 .. 623
            _mm_store_si128 (reinterpret_cast<__m128i*> (state + i), twist4 (load (i), load (i + 1), load (i + kShift)));
        for (; i < kSize - kShift; ++i)
            state[i] = twist (state[i], state[i + 1], state[i + kShift]);
        for (; i + 4 < kSize; i += 4) // reads new words 227 behind and old words ahead
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (state + i), twist4 (load (i), load (i + 1), load (i + kShift - kSize)));
        for (; i < kSize; ++i)
            state[i] = twist (state[i], state[(i + 1) % kSize], state[i + kShift - kSize]);
        index = 0;
    }

    alignas (16) uint32_t state[kSize];
    uint32_t index;
};
} // namespace vantelo
