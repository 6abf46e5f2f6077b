// Planted for the shared-unit check: what a file does to its neighbours without declaring a
// name twice. A file-local function named like the standard library's, which a neighbour's
// unqualified sqrt (x) would call; NDEBUG left defined, which turns off the asserts of every
// file after it; an optimisation pragma that holds to the end of the unit. The unrolled loop
// and the macro undefined at the end are allowed: neither reaches a neighbour.
#include <cassert>
#include <cmath>

#define NDEBUG
#define PLANTED_STEP 2

#pragma GCC optimize("O3")

namespace planted
{
namespace
{
float sqrt (float x)
{
    return x * 0.5f;
}
} // namespace

float thirdUse (float x)
{
    float sum = 0.0f;
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += PLANTED_STEP)
        sum += sqrt (x + static_cast<float> (i));
    return sum;
}
} // namespace planted

#undef PLANTED_STEP
