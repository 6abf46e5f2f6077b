#pragma once
// The floating-point mode the engine computes in: flush-to-zero and denormals-are-zero
// (MXCSR bits 15 and 6), so that long reverb and filter tails never crawl through denormal
// arithmetic. The mode belongs to a thread, and the thread is the caller's: the engine sets
// it for the length of its own work and gives the caller's mode back when that work ends,
// however it ends. A helper thread the engine starts computes in the mode of the work that
// started it, so that a result never depends on which thread made which part of it.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vantelo
{
/** The calling thread's SSE control and status word (0 where there is none). */
inline unsigned floatModeNow() noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

/** Sets the calling thread's mode to `mode` for the scope's length and puts back the mode
    it found. Its status flags (the bits an operation raises) are put back too: the caller's
    own record of inexact or overflowed results is not the engine's to change. */
class FloatModeScope
{
public:
    explicit FloatModeScope (unsigned mode) noexcept : saved (floatModeNow()) { set (mode); }
    ~FloatModeScope() { set (saved); }
    FloatModeScope (const FloatModeScope&) = delete;
    FloatModeScope& operator= (const FloatModeScope&) = delete;

private:
    static void set ([[maybe_unused]] unsigned mode) noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (mode);
#endif
    }
    unsigned saved;
};

/** The engine's mode (flush-to-zero and denormals-are-zero on top of the caller's), for the
    length of one entry into the engine. */
class EngineFloatMode : public FloatModeScope
{
public:
    static constexpr unsigned kFlushDenormals = 0x8040u;
    EngineFloatMode() noexcept : FloatModeScope (floatModeNow() | kFlushDenormals) {}
};
} // namespace vantelo
