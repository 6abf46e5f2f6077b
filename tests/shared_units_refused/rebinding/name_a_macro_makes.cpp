// alone 1, one unit 2: a constant that a macro's expansion declares hides the header's.
#include "rebinding.h"
#ifdef PLANT_NEIGHBOUR
#define PLANTED_CONSTANT(name, value)                                                                                            \
    namespace planted::inner                                                                                                     \
    {                                                                                                                            \
    constexpr int name = value;                                                                                                  \
    }
PLANTED_CONSTANT (kGain, 2)
#else
PLANTED_PRINT_INNER_GAIN
#endif
