// alone 0, one unit 0.5: a using-declaration with two declarators brings std::abs for doubles.
#include <cmath>
#include <cstdlib>
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
using std::fabs, std::abs;
#else
int main()
{
    std::printf ("%g\n", static_cast<double> (abs (-0.5)));
}
#endif
