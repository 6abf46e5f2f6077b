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
#else
PLANTED_PRINT_FUZZY_SAME
#endif
