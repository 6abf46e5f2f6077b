// alone 1, one unit 0: a file-local lambda named like Qt's function is found before Qt's.
#include <QtGlobal>
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
namespace
{
const auto qFuzzyCompare = [] (double, double) { return false; };
}
} // namespace planted
int neighbourCalls()
{
    return 0;
}
#else
#include <cstdio>
namespace planted
{
int same()
{
    return qFuzzyCompare (1.0, 1.0) ? 1 : 0;
}
} // namespace planted
int main()
{
    std::printf ("%d\n", planted::same());
}
#endif
