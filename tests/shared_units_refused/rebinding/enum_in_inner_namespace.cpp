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
int neighbourCalls()
{
    return 0;
}
#else
#include <cstdio>
namespace planted::inner
{
int gain()
{
    return kGain;
}
} // namespace planted::inner
int main()
{
    std::printf ("%d\n", planted::inner::gain());
}
#endif
