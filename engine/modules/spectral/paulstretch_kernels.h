#pragma once
// The stretch's per-frame kernels: the window, the phases a frame gets and its re-phased
// spectrum, and the overlap-add into the output. Each has a four-lane path and, where the
// processor has AVX2, an eight-lane one with the same bits.

#include <cstddef>
#include <cstdint>

namespace vantelo::paulstretch
{
constexpr float kTwoPi = 6.2831855f;

/** Windowed copy of N input samples into the FFT buffer. */
void windowInto (float* dst, const float* src, const float* window, int N) noexcept;

/** A frame's drawn phases, uniform floats in [0, 2 pi), from one raw draw per bin
    (count a multiple of four); raw may be the phases' own memory. */
void drawnPhases (const uint32_t* raw, float* phase, size_t count) noexcept;

/** From the second frame on, each bin moves 70 % of the way from its previous phase
    towards the drawn one along the shorter arc; phase holds the drawn phases and
    receives the new ones (count a multiple of four). Phases are kept reduced to
    [0, 2 pi): the same angles, and a bounded argument for the sine. */
void smoothPhases (const float* previous, float* phase, size_t count) noexcept;

/** drawnPhases and then, where previous is not null, smoothPhases over the same bins,
    eight bins a step while eight are left (AVX2 only); returns how many it did, a
    multiple of eight. Every lane does the four-lane operations in the same order, so
    the phases are the same bits. */
__attribute__ ((target ("avx2"))) size_t drawAndSmoothEight (const float* previous, float* phase, size_t count) noexcept;

/** Re-phases bins 0 .. numBins - 1 (numBins = N / 2 + 1). */
void rephaseSpectrum (float* spectrum, const float* phase, int numBins) noexcept;

/** out += window x (frame x scale) over count samples: the inverse FFT's 1/N folded
    into the overlap-add, with the same roundings as two passes. */
void overlapAddScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept;

/** out = window x (frame x scale) + 0 over count samples: the overlap-add into output
    that no earlier frame has reached, which still holds its zeros. Storing without
    reading spares a wait for memory; + 0 keeps the bits of 0 + x (a -0 becomes +0). */
void overlapStoreScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept;
} // namespace vantelo::paulstretch
