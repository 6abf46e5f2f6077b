// alone reader, one unit neighbour: a header's static pointer to const text is one for a unit.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
int neighbourCalls()
{
    sayWho = "neighbour";
    return 0;
}
#else
int main()
{
    neighbourCalls();
    std::printf ("%s\n", sayWho);
}
#endif
