#pragma once
// Helpers for the modulation module tests, on top of the shared runner and signals:
// constant channels and frequency from zero crossings.

#include "engine/support/module_test_support.h"

#include <cstdint>
#include <vector>

namespace modtest
{
using namespace moduletest;

inline std::vector<float> constant (int n, float value)
{
    return std::vector<float> (static_cast<size_t> (n), value);
}

/** Frequency of a signal from its upward zero crossings between from and to. */
inline double crossingFrequency (const float* x, int64_t from, int64_t to, int sampleRate)
{
    double first = -1.0, lastCrossing = -1.0;
    int64_t count = 0;
    for (int64_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double frac = x[i - 1] / static_cast<double> (x[i - 1] - x[i]);
            const double at = static_cast<double> (i - 1) + frac;
            if (first < 0.0)
                first = at;
            else
                ++count;
            lastCrossing = at;
        }
    return count > 0 ? count * sampleRate / (lastCrossing - first) : 0.0;
}
} // namespace modtest
