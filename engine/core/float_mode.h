#pragma once
// The floating-point mode the engine computes in: flush-to-zero and denormals-are-zero
// (MXCSR bits 15 and 6), so that long reverb and filter tails never crawl through denormal
// arithmetic. The mode belongs to a thread, and the thread is the caller's: the engine sets
// it for the length of its own work and gives the caller's mode back when that work ends,
// however it ends. A helper thread the engine starts computes in the mode of the work that
// started it, so that a result never depends on which thread made which part of it. The
// caller's own code runs in the caller's mode: around each call of a callback (progress, the
// staging hook) the mode of the thread that called into the engine is set, on whichever thread
// makes the call, and the engine's is put back after it.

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

protected:
    /** The mode the scope found, which it puts back. */
    unsigned found() const noexcept { return saved; }

private:
    static void set ([[maybe_unused]] unsigned mode) noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (mode);
#endif
    }
    unsigned saved;
};

/** The mode of the thread that called into the engine, for this thread: set by the outermost
    entry on it, or by the work that started this helper thread; unknown outside the engine's
    work. */
struct CallersMode
{
    bool known = false;
    unsigned mode = 0;
};

inline CallersMode& callersMode() noexcept
{
    thread_local CallersMode mode;
    return mode;
}

/** The engine's mode (flush-to-zero and denormals-are-zero on top of the caller's), for the
    length of one entry into the engine; the outermost one on a thread keeps the caller's mode
    for the callbacks made during it. */
class EngineFloatMode : public FloatModeScope
{
public:
    static constexpr unsigned kFlushDenormals = 0x8040u;
    EngineFloatMode() noexcept : FloatModeScope (floatModeNow() | kFlushDenormals), outer (callersMode())
    {
        if (! outer.known)
            callersMode() = { true, found() };
    }
    ~EngineFloatMode() { callersMode() = outer; }
    EngineFloatMode (const EngineFloatMode&) = delete;
    EngineFloatMode& operator= (const EngineFloatMode&) = delete;

private:
    CallersMode outer;
};

/** The caller's mode for the length of one callback's call (the thread's own outside the
    engine's work), the engine's put back after it. */
class CallersFloatMode : public FloatModeScope
{
public:
    CallersFloatMode() noexcept : FloatModeScope (callersMode().known ? callersMode().mode : floatModeNow()) {}
};

} // namespace vantelo
