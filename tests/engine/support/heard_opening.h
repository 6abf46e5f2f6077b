#pragma once
// Where a result starts to be heard: the opening a listener waits through.

#include <algorithm>
#include <cstddef>
#include <vector>

/** Seconds into x of its first window of windowSeconds whose power comes within 40 dB
    of its loudest one; -1 when x is silent throughout. */
inline double firstHeardSeconds (const std::vector<float>& x, int sampleRate, double windowSeconds = 0.05)
{
    const auto w = static_cast<size_t> (std::max (1.0, windowSeconds * sampleRate));
    std::vector<double> levels;
    for (size_t s = 0; s + w <= x.size(); s += w)
    {
        double sum = 0.0;
        for (size_t i = s; i < s + w; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        levels.push_back (sum);
    }
    const double loudest = levels.empty() ? 0.0 : *std::max_element (levels.begin(), levels.end());
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k] > 0.0 && levels[k] >= loudest * 1e-4)
            return static_cast<double> (k * w) / sampleRate;
    return -1.0;
}
