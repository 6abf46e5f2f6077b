// Planted for the shared-unit check: a function first.cpp calls, which second.cpp
// overloads with a file-local function of the same name; a constant and an alias that
// fifth.cpp hides in an inner namespace; a mutable static variable, one copy for each file
// alone and one for a whole unit (the constant ones beside it are the same either way); a
// constant and a class fifth.cpp defines, which it may.
#pragma once

namespace planted
{
float widen (double x);

constexpr float kGain = 1.0f;
using Frame = float;

static int callsSoFar = 0;
static const int kFirstCall = 1;
static constexpr int kLastCall = 8;

extern const float kCeiling;
class Meter;
} // namespace planted
