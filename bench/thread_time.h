#pragma once
// UI benchmarks time the UI thread by its own CPU clock, which a loaded machine does not
// stretch the way it stretches wall time, and quote medians.

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench
{
/** CPU time of the calling thread in milliseconds. */
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) * 1e3 + double (t.tv_nsec) * 1e-6;
}

inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace bench
