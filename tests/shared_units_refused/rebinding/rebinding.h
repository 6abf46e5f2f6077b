// What the planted files of each kind share, as a header of a test folder would hold it.
#pragma once

#include <complex>
#include <cstdio>

// Supplies declarations whose meaning depends on what stands before the reader in its unit, and
// macros that expand to a reader whose main prints the meaning it got. Names are looked up where a
// macro is expanded, not where it is defined, so a neighbour's earlier declarations take part.
// This overload is the fallback for a call from namespace planted: with no level declared there,
// lookup goes on to the global namespace and an int argument converts to double.
inline int level (double)
{
    return 1;
}

namespace planted
{
// Found from planted::inner only while that namespace declares no kGain of its own, since lookup
// stops at the innermost scope that has the name. A neighbour's value must differ from 1, or the
// printed number would not show the change.
constexpr int kGain = 1;
using Frame = float;
} // namespace planted

namespace other
{
// Takes int, so level (3) matches exactly and beats the global overload, which needs a conversion,
// wherever both are visible. Inline lets several files include the header without clashing
// definitions at link time.
inline int level (int)
{
    return 2;
}
} // namespace other

// A function each file that includes this header has a copy of, with a count of its own.
[[maybe_unused]] static int countCall()
{
    // The function's internal linkage gives each translation unit its own counter. Were it inline
    // instead, separately compiled files would share one counter and the two layouts would print
    // the same.
    static int calls = 0;
    // Counts before returning, so the first call in a translation unit gives 1 and a second gives
    // 2.
    return ++calls;
}

// A pointer each file has a copy of: its text is const, the pointer is not.
[[maybe_unused]] static const char* sayWho = "reader";

// Has external linkage so that a reader can call it in either layout; a program that does so must
// also link the neighbour defining it. Readers call it before they print and ignore its result:
// only its effect on the header's statics matters.
int neighbourCalls();

// The readers several kinds share, each spelt out where the reader's file stands: after its
// neighbour when the two share a unit.
#define PLANTED_PRINT_INNER_GAIN                                                                                                 \
    namespace planted::inner                                                                                                     \
    {                                                                                                                            \
    int gain()                                                                                                                   \
    {                                                                                                                            \
        return static_cast<int> (kGain);                                                                                         \
    }                                                                                                                            \
    }                                                                                                                            \
    int main()                                                                                                                   \
    {                                                                                                                            \
        std::printf ("%d\n", planted::inner::gain());                                                                            \
    }
// The call is unqualified and its double arguments add no namespaces to the lookup, so any
// qFuzzyCompare already declared in planted hides Qt's global one. Qt's finds 1.0 equal to 1.0 and
// gives 1. The file must include QtGlobal before expanding this.
#define PLANTED_PRINT_FUZZY_SAME                                                                                                 \
    namespace planted                                                                                                            \
    {                                                                                                                            \
    int same()                                                                                                                   \
    {                                                                                                                            \
        return qFuzzyCompare (1.0, 1.0) ? 1 : 0;                                                                                 \
    }                                                                                                                            \
    }                                                                                                                            \
    int main()                                                                                                                   \
    {                                                                                                                            \
        std::printf ("%d\n", planted::same());                                                                                   \
    }
// Two routes lead from 1 to 2. A using-declaration in planted stops lookup there, so only the int
// overload is seen; a using-directive makes other's names visible as if global, so both overloads
// compete and int wins.
#define PLANTED_PRINT_LEVEL_OF_THREE                                                                                             \
    namespace planted                                                                                                            \
    {                                                                                                                            \
    int levelOfThree()                                                                                                           \
    {                                                                                                                            \
        return level (3);                                                                                                        \
    }                                                                                                                            \
    }                                                                                                                            \
    int main()                                                                                                                   \
    {                                                                                                                            \
        std::printf ("%d\n", planted::levelOfThree());                                                                           \
    }
