// alone 8, one unit 5: a packing pushed through the _Pragma operator and never popped.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
_Pragma ("pack(push, 1)") struct Unpadded;
#else
struct Tagged
{
    char tag;
    int value;
};
int main()
{
    std::printf ("%d\n", static_cast<int> (sizeof (Tagged)));
}
#endif
