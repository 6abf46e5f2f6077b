// What the planted files of each kind share, as a header of a test folder would hold it.
#pragma once

#include <complex>

inline int level (double)
{
    return 1;
}

namespace planted
{
constexpr int kGain = 1;
using Frame = float;
} // namespace planted

namespace other
{
inline int level (int)
{
    return 2;
}
} // namespace other

// A function each file that includes this header has a copy of, with a count of its own.
[[maybe_unused]] static int countCall()
{
    static int calls = 0;
    return ++calls;
}

// A pointer each file has a copy of: its text is const, the pointer is not.
[[maybe_unused]] static const char* sayWho = "reader";

int neighbourCalls();
