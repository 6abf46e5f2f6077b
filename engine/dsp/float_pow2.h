#pragma once
// Slow pitch wanders raise 2 to a tiny float power once per sample, and one seed must
// keep giving the same sound: the result has to be the float the library's powf gives.
// Near zero the power is a short series in double precision whose error is far below
// the library's own working error; where no value within both errors rounds to another
// float, that float is the library's too (rounding is monotonic). Otherwise (about one
// call in a hundred), and for larger powers, the library is asked.

#include <cmath>

namespace vantelo
{
/** Exactly std::pow (2.0f, y). */
inline float pow2AsFloat (float y) noexcept
{
    // Within 2^-7 of zero the series below is exact to a few 1e-16.
    if (! (std::fabs (y) <= 0.0078125f))
        return std::pow (2.0f, y);
    const double t = static_cast<double> (y) * 0.69314718055994530942;
    const double p = 1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6.0 + t * (1.0 / 24.0 + t * (1.0 / 120.0 + t * (1.0 / 720.0))))));
    // The library works 2^y out in double precision within about 1e-10 relative
    // (its table-driven exponential) before rounding to float; 4e-10 covers both errors
    // with a wide margin.
    constexpr double bound = 4e-10;
    const auto f = static_cast<float> (p);
    if (static_cast<float> (p - bound) == f && static_cast<float> (p + bound) == f)
        return f;
    return std::pow (2.0f, y);
}
} // namespace vantelo
