// alone 1, one unit 2: a scoped enum's values brought into an inner namespace by using enum.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted::inner
{
enum class Stage
{
    kGain = 2
};
using enum Stage;
} // namespace planted::inner
#else
PLANTED_PRINT_INNER_GAIN
#endif
