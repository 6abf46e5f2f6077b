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
#else
PLANTED_PRINT_FUZZY_SAME
#endif
