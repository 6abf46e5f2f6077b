// alone 1, one unit 0: an external function no header declares, named like Qt's.
#include <QtGlobal>
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
bool qFuzzyCompare (double, double);
bool qFuzzyCompare (double, double)
{
    return false;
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
