#pragma once
// pi and 2 pi rounded once to single precision, for the phase and window arithmetic that
// modules run in float.

namespace vantelo
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
} // namespace vantelo
