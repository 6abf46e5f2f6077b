// Planted for the shared-unit check: names that compile alone and in a unit alike, and
// change what a neighbour's code means there. After this file in one unit, a neighbour in
// namespace planted::inner reads kGain as 2 (planted.h's is 1) and sizeof (Frame) as 8
// (planted.h's is 4), and a neighbour in namespace planted that compares two doubles with
// qFuzzyCompare gets the exact comparison below instead of Qt's. Defining what planted.h
// declares, in its own namespace, is allowed.
#include "planted.h"

#include <QtGlobal>

namespace planted
{
namespace inner
{
constexpr float kGain = 2.0f;
using Frame = double;

float fifthUse (float x)
{
    return x * kGain * static_cast<float> (sizeof (Frame));
}
} // namespace inner

namespace
{
bool qFuzzyCompare (double a, double b)
{
    return a == b;
}
} // namespace

const float kCeiling = 0.98f;

class Meter
{
public:
    float peak = kCeiling;
};

bool fifthCompare (double a, double b)
{
    ++callsSoFar;
    return callsSoFar >= kFirstCall && callsSoFar <= kLastCall && qFuzzyCompare (a, b) && Meter {}.peak > 0.0f;
}
} // namespace planted
