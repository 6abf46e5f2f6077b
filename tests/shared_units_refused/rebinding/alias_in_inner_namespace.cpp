// alone 4, one unit 8: an alias in an inner namespace hides the header's.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted::inner
{
using Frame = double;
}
#else
namespace planted::inner
{
int frameBytes()
{
    return static_cast<int> (sizeof (Frame));
}
} // namespace planted::inner
int main()
{
    std::printf ("%d\n", planted::inner::frameBytes());
}
#endif
