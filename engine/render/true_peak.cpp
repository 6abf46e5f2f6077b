#include "render/true_peak.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vantelo
{
using namespace stereo;

float linkedTruePeak (const StereoSignal& s)
{
    float peaks[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = estimateTruePeak (x, s.numSamples); });
    return std::max (peaks[0], peaks[1]);
}

float linkedOversampledTruePeak (const StereoSignal& s)
{
    float peaks[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = oversampledTruePeak (x, s.numSamples); });
    return std::max (peaks[0], peaks[1]);
}

TruePeakBehindWriter::TruePeakBehindWriter (const StereoSignal& s) : signal (s), finishedFrom (s.numSamples)
{
    try
    {
        reader = std::async (std::launch::async, [this] { readTiles(); });
    }
    catch (const std::system_error&)
    {
    }
}

TruePeakBehindWriter::~TruePeakBehindWriter()
{
    finish (false);
}

void TruePeakBehindWriter::publish (int first)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        finishedFrom = first;
    }
    ready.notify_one();
}

bool TruePeakBehindWriter::finish (bool complete, float* peak)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (complete)
            finishedFrom = 0;
        else
            stopped = true;
    }
    ready.notify_one();
    if (reader.valid())
        reader.get();
    else if (complete && ! stopped)
        readTiles(); // no thread could be started: read here, after the writer
    if (peak != nullptr)
        *peak = result;
    return complete && done;
}

/** Tile by tile from the end: the interval peaks of k in [lo, hi) need samples
    lo - 1 .. hi + 1, which estimateTruePeak over them reads (with their magnitudes); the
    tiles cover k = 1 .. n - 3 and so every sample. */
void TruePeakBehindWriter::readTiles()
{
    constexpr int tile = 1 << 15;
    const int n = signal.numSamples;
    float peak = 0.0f;
    for (int hi = n - 2; hi > 1;)
    {
        const int lo = std::max (1, hi - tile);
        {
            std::unique_lock<std::mutex> lock (mutex);
            ready.wait (lock, [&] { return stopped || finishedFrom <= lo - 1; });
            if (stopped)
                return;
        }
        for (const float* x : { signal.left, signal.right })
            peak = std::max (peak, estimateTruePeak (x + lo - 1, hi - lo + 3));
        hi = lo;
    }
    result = peak;
    done = true;
}
} // namespace vantelo
