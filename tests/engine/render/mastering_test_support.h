#pragma once
// Signals and measurements shared by the mastering tests.

#include "render/mastering.h"
#include "engine/support/module_test_support.h"
#include "engine/support/promised_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mastering_test
{
inline std::vector<float> sine (int n, int sampleRate, double freqHz, double amplitude, double phase = 0.0)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * freqHz * i / sampleRate + phase));
    return x;
}

/** Deterministic white noise in [-amplitude, amplitude) from a 32-bit LCG. */
inline std::vector<float> noise (int n, double amplitude, uint32_t seed = 1u)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (amplitude * (static_cast<double> (seed) / 2147483648.0 - 1.0));
    }
    return x;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

using moduletest::allFinite;
using moduletest::peakOf;

/** Two channels and the view the stages take. */
struct Stereo
{
    std::vector<float> left, right;
    int sampleRate = 48000;

    vantelo::StereoSignal signal() { return { left.data(), right.data(), static_cast<int> (left.size()), sampleRate }; }
};

/** Runs f with standard error captured and returns what it printed. */
template <typename F>
std::string stderrOf (F&& f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}
} // namespace mastering_test
