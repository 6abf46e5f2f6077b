#include "chain/chain_run.h"

#include <cmath>

namespace vantelo
{
/** A sample count as seconds for the log lines: counted in single precision, like every
    duration of the run, so that the printed figures round as the durations do. */
double seconds (int64_t samples, int sampleRate) noexcept
{
    return static_cast<double> (static_cast<float> (samples) / static_cast<float> (sampleRate));
}

/** The working buffer takes over a module's output mapping. */
void adopt (MmapVector& work, ModuleResult& result)
{
    // The working buffer is read up to its size: the mapping must hold that many samples.
    assert (result.data != nullptr && result.numSamples > 0);
    assert (result.mappedBytes >= static_cast<uint64_t> (result.numSamples) * sizeof (float));
    work.reset();
    work.data = result.data;
    work.size = result.numSamples;
    work.mappedBytes = result.mappedBytes;
    result.data = nullptr;
    result.numSamples = 0;
    result.mappedBytes = 0;
}

/** Linear fade-out over `fade` samples ending at `end`. */
void fadeOutBefore (float* x, int end, int fade)
{
    for (int k = 0; k < fade; ++k)
        x[end - fade + k] *= 1.0f - static_cast<float> (k) / static_cast<float> (fade);
}

float rmsOf (const float* x, int n)
{
    if (n <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return static_cast<float> (std::sqrt (sum / n));
}
} // namespace vantelo
