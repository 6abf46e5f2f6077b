// alone 1, one unit 2: a using-declaration of another namespace's function adds a better overload.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
using other::level;
}
int neighbourCalls()
{
    return 0;
}
#else
#include <cstdio>
namespace planted
{
int levelOfThree()
{
    return level (3);
}
} // namespace planted
int main()
{
    std::printf ("%d\n", planted::levelOfThree());
}
#endif
