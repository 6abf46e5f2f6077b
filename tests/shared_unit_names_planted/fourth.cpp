// Planted for the shared-unit check: two rebindings that compile without a warning. After
// this file in one unit, a neighbour's `abs (-0.5f)` in namespace planted calls the float
// overload that `using std::abs` brought in (0.5) instead of the C library's int abs (0),
// and its `std::complex<float> (2) * 3.0f` calls the file-local operator below (3) instead
// of the standard's (6). A using-declaration inside a function and an operator on the file's
// own type are allowed: neither reaches a neighbour.
#include <complex>
#include <cstdlib>
#include <utility>

namespace planted
{
using std::abs;

namespace
{
using Complex = std::complex<float>;

Complex operator* (Complex a, float)
{
    return a + Complex (1.0f);
}

struct Gain
{
    float value;
};

Gain operator* (Gain a, float b)
{
    return { a.value * b };
}
} // namespace

float fourthUse (float x, float y)
{
    using std::swap;
    swap (x, y);
    return abs (x) + (Complex (x) * y).real() + (Gain { y } * x).value;
}
} // namespace planted
