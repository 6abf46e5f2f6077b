#pragma once
// The longest sound the program works with, shared by the engine and the application: an
// input longer than this is refused, the two pages' Durations reach it, and a stretch
// makes no more than this unless its caller's buffer asks for more.

namespace vantelo
{
inline constexpr int kLongestSoundMinutes = 30;
inline constexpr int kLongestSoundSeconds = kLongestSoundMinutes * 60;
} // namespace vantelo
