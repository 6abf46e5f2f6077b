#pragma once
// The plate's modulation sines are specified as the double-precision library sine
// rounded to float. The library call saves and restores the rounding mode each time, a
// large share of the plate's cost, so this evaluates a sine with a known error bound and
// keeps it only when no value inside that bound rounds to another float; otherwise (near
// zero crossings, a tiny share of calls) it asks the library. The result is always the
// float the library sine gives.

#include <cmath>

namespace vantelo
{
namespace detail
{
// Cody-Waite split of pi/2: the head has 33 significant bits, so n x head is exact for
// the quadrant counts allowed here (below 2^17).
inline constexpr double halfPiHead = 1.57079632673412561417e+00;
inline constexpr double halfPiTail = 6.07710050650619224932e-11;
inline constexpr double twoOverPi = 6.36619772367581382433e-01;

/** Minimax sine on |x| <= pi/4 (within about 1 ulp). */
inline double kernelSin (double x) noexcept
{
    const double z = x * x;
    const double v = z * x;
    const double r = 8.33333333332248946124e-03
                     + z * (-1.98412698298579493134e-04
                            + z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return x + v * (-1.66666666666666324348e-01 + z * r);
}

/** Minimax cosine on |x| <= pi/4 (within about 1 ulp). */
inline double kernelCos (double x) noexcept
{
    const double z = x * x;
    const double r = z * (4.16666666666666019037e-02
                          + z * (-1.38888888888741095749e-03
                                 + z * (2.48015872894767294178e-05
                                        + z * (-2.75573143513906633035e-07
                                               + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + z * r);
}
} // namespace detail

namespace detail
{
/** Sine and cosine of x within a few 1e-16 (|x| below 1e5, exact quadrant reduction). */
inline void sinCos (double x, double& s, double& c) noexcept
{
    const double t = x * twoOverPi;
    const int k = static_cast<int> (t >= 0.0 ? t + 0.5 : t - 0.5); // nearest quadrant
    const auto n = static_cast<double> (k);
    const double y = (x - n * halfPiHead) - n * halfPiTail;
    const double ks = kernelSin (y), kc = kernelCos (y);
    switch (k & 3)
    {
        case 0: s = ks; c = kc; break;
        case 1: s = kc; c = -ks; break;
        case 2: s = -ks; c = -kc; break;
        default: s = -kc; c = ks; break;
    }
}

/** f if no value within bound of the approximation s rounds to another float, else the library's. */
inline float checkedRound (double s, double bound, double x) noexcept
{
    const auto f = static_cast<float> (s);
    if (static_cast<float> (s - bound) == f && static_cast<float> (s + bound) == f)
        return f;
    return static_cast<float> (std::sin (x));
}

inline constexpr double largestReducedArgument = 100000.0;
} // namespace detail

/** Exactly static_cast<float> (std::sin (x)). */
inline float sinAsFloat (double x) noexcept
{
    if (! (std::fabs (x) < detail::largestReducedArgument))
        return static_cast<float> (std::sin (x));
    double s, c;
    detail::sinCos (x, s, c);
    // Reduction and polynomial stay within a few 1e-16 of the true sine, the library
    // within one ulp of it; 1e-14 covers both with a wide margin.
    return detail::checkedRound (s, 1e-14, x);
}

/** A run of sines of a slowly advancing phase: out[j] = exactly
    static_cast<float> (std::sin (phase + offset)) for each of count steps, the phase
    advancing by increment after each and wrapping by wrap once it exceeds wrap. Each sine
    is a short Taylor step from an anchor whose sine and cosine are known; the anchor moves
    once the step would exceed 0.02 radians. */
inline void sineRun (double& phase, double increment, double offset, double wrap, float* out, int count) noexcept
{
    constexpr double maxStep = 0.02;
    // Taylor remainders at 0.02 rad: below 1e-13 for the cosine, far less for the sine;
    // anchors and arithmetic add a few 1e-16.
    constexpr double bound = 1e-12;
    double anchor = phase + offset + 2.0 * maxStep + 1.0; // forces an anchor on the first step
    double anchorSin = 0.0, anchorCos = 1.0;
    for (int j = 0; j < count; ++j)
    {
        const double x = phase + offset;
        double d = x - anchor;
        if (! (std::fabs (d) <= maxStep))
        {
            if (! (std::fabs (x) < detail::largestReducedArgument))
            {
                out[j] = static_cast<float> (std::sin (x));
                phase += increment;
                if (phase > wrap)
                    phase -= wrap;
                continue;
            }
            anchor = x;
            detail::sinCos (x, anchorSin, anchorCos);
            d = 0.0;
        }
        const double d2 = d * d;
        const double sinD = d * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0)));
        const double cosD = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0));
        out[j] = detail::checkedRound (anchorSin * cosD + anchorCos * sinD, bound, x);
        phase += increment;
        if (phase > wrap)
            phase -= wrap;
    }
}
} // namespace vantelo
