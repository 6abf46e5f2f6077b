// alone 1, one unit 2: an enum value in an inner namespace hides the header's constant.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted::inner
{
enum Stage
{
    kGain = 2
};
} // namespace planted::inner
#else
PLANTED_PRINT_INNER_GAIN
#endif
