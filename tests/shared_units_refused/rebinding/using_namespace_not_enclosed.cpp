// alone 1, one unit 2: a using-directive inside a namespace opens another for the files after it.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
namespace planted
{
using namespace other;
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
