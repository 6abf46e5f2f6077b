// Planted for the shared-unit check: a function first.cpp calls, which second.cpp
// overloads with a file-local function of the same name.
#pragma once

namespace planted
{
float widen (double x);
} // namespace planted
