// alone 1, one unit 2: a using-declaration of another namespace's function adds a better overload.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
using other::level;
}
#else
PLANTED_PRINT_LEVEL_OF_THREE
#endif
