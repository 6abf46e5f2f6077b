// alone 6, one unit 2: an external operator on standard types is a better match than the library's.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
std::complex<float> operator* (std::complex<float> value, float);
std::complex<float> operator* (std::complex<float> value, float)
{
    return value;
}
#else
int main()
{
    std::printf ("%g\n", static_cast<double> ((std::complex<float> (2.0f) * 3.0f).real()));
}
#endif
