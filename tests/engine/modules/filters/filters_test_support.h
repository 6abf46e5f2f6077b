#pragma once
// Helpers for the filter, dynamics and colour module tests, on top of the shared runner
// and signals: levels in dB and the order of parameter draws.

#include "engine/support/module_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace filtertest
{
using namespace moduletest;

/** Root mean square over [from, to). */
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

struct DrawnRange
{
    const char* name;
    float lo, hi;
};

/** Runs the module with only the given values stored and checks that every other
    parameter was drawn exactly as getParamValue draws it, in the order given, and that
    nothing else was drawn. */
inline void expectDrawnInOrder (ModuleBase& module, ModuleParams stored, std::initializer_list<DrawnRange> order)
{
    Rng rng (17), twin (17);
    runModule (module, sine (800, 8000, 100.0, 0.1f), 8000, stored, rng);
    ModuleParams fresh;
    for (const auto& r : order)
        EXPECT_EQ (stored.values.at (r.name), getParamValue (r.name, fresh, r.lo, r.hi, twin)) << r.name;
    EXPECT_EQ (rng(), twin()) << module.name();
}

/** Gain in dB of a steady sine through a module, measured over the second half. */
inline double gainDb (const std::vector<float>& in, const std::vector<float>& out)
{
    const size_t half = in.size() / 2;
    return 20.0 * std::log10 (rms (out, half, out.size()) / rms (in, half, in.size()));
}
} // namespace filtertest
