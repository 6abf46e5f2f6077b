// alone 1, one unit 2: a using-directive inside a namespace opens another for the files after it.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
using namespace other;
}
#else
PLANTED_PRINT_LEVEL_OF_THREE
#endif
