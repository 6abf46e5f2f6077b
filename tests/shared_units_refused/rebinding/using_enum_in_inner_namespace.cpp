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
    return static_cast<int> (kGain);
}
} // namespace planted::inner
int main()
{
    std::printf ("%d\n", planted::inner::gain());
}
#endif
