#pragma once
// Levels a result is held to, in the tests' own numbers: a constant of the code that moves
// then fails the tests instead of moving them with it.

/** The true-peak ceiling of every finished result: -1 dBFS (-1 dBTP). */
inline constexpr float kMinusOneDbfs = 0.8912509f;
