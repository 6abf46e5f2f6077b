#pragma once
// Helpers for the filter, dynamics and colour module tests, on top of the shared runner
// and signals: levels in dB.

#include "engine/support/module_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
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

/** Gain in dB of a steady sine through a module, measured over the second half. */
inline double gainDb (const std::vector<float>& in, const std::vector<float>& out)
{
    const size_t half = in.size() / 2;
    return 20.0 * std::log10 (rms (out, half, out.size()) / rms (in, half, in.size()));
}
} // namespace filtertest
