// alone 1, one unit 2: a static header function's counter is one for all the files of a unit.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
int neighbourCalls()
{
    return countCall();
}
#else
int main()
{
    neighbourCalls();
    std::printf ("%d\n", countCall());
}
#endif
