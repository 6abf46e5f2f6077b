#pragma once
// The mastering's true-peak readings of both channels together: per sample for the
// look-ahead limiter, over the whole signal for the ceiling, and behind a writer that
// is still finishing the samples.

#include "render/stereo_signal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <vector>
#include <mutex>

namespace vantelo
{
namespace stereo
{
/** Linked peak of sample k: its magnitude and, for inner intervals, the Hermite values
    between k and k + 1, over both channels. */
inline float linkedTruePeakAt (const StereoSignal& s, int k)
{
    float t = 0.0f;
    const int n = s.numSamples;
    stereo::forEachChannel (s, [&] (float* x) {
        t = std::max (t, std::abs (x[k]));
        if (k >= 1 && k <= n - 3)
            t = std::max (t, hermiteIntervalPeak (x, k));
    });
    return t;
}
} // namespace stereo

/** t[j] for j < len is the linked peak of sample start + j: its magnitude and, for inner
    intervals, the cubic Hermite values between it and the next sample, over both
    channels. Inline: the look-ahead limiter calls it per block of a few hundred samples.
    Four at a time where all four intervals are inner ones, with the same arithmetic and
    order of maxima in every lane as linkedTruePeakAt. */
inline void linkedTruePeaks (const StereoSignal& s, int start, int len, float* t)
{
    const int n = s.numSamples;
    // The four-at-once loop loads x[start + j] .. x[start + j + 3] unchecked.
    assert (start >= 0 && len >= 0 && start + len <= n);
    int j = 0;
    for (; j < len && start + j < 1; ++j)
        t[j] = stereo::linkedTruePeakAt (s, start + j);
    for (; j + 4 <= len && start + j + 3 <= n - 3; j += 4)
    {
        __m128 peak = _mm_setzero_ps();
        stereo::forEachChannel (s, [&] (float* x) {
            peak = _mm_max_ps (magnitudeOf (_mm_loadu_ps (x + start + j)), peak);
            peak = _mm_max_ps (hermiteIntervalPeak4 (x, start + j), peak);
        });
        _mm_storeu_ps (t + j, peak);
    }
    for (; j < len; ++j)
        t[j] = stereo::linkedTruePeakAt (s, start + j);
}

/** The larger estimateTruePeak of the two channels (both measured at once). */
float linkedTruePeak (const StereoSignal& s);

/** The larger oversampledTruePeak of the two channels (both measured at once): what a
    meter reads from the file. */
float linkedOversampledTruePeak (const StereoSignal& s);

/** The true peak as a long-filter meter reads it from the file (ffmpeg's ebur128, which
    resamples to 192 kHz): the largest magnitude of both channels rebuilt by a 32-tap
    Kaiser-windowed sinc (beta 9, cut off at half the sample rate), found between the
    samples to a few thousandths of a dB. Rates of 192 kHz and more read their samples.
    Blocks whose sample peak, times the most the filter can raise it, stays at or under
    floor are left out: the answer is exact when above floor and at most floor otherwise. */
float reconstructedTruePeak (const StereoSignal& s, float floor = 0.0f);

class LongFilterReading;

/** What the ceiling reads of both channels, taken while another thread finishes their
    samples from the end towards the start: publish (i) says that samples i .. n - 1 are
    final, finish() that the rest are (or that the writer stopped early, which leaves the
    readings unused). A writer going the other way, from the start, says with
    publishUpTo (i) that samples 0 .. i - 1 are. Up to three reader threads (one fewer
    than the cores) take the signal in tiles, in the writer's order, as soon as each
    tile's samples are final: the cubic
    estimate (linkedTruePeak), the four-times interpolator (linkedOversampledTruePeak)
    and the long-filter meter's work for every floor from lowestFloor up. A maximum does
    not depend on the order its values are taken in, so the tiles give what one pass over
    the finished channels gives. */
class TruePeakBehindWriter
{
public:
    enum class Order
    {
        fromTheEnd,
        fromTheStart
    };

    TruePeakBehindWriter (const StereoSignal& s, float lowestFloor, Order order = Order::fromTheEnd);
    ~TruePeakBehindWriter();

    void publish (int first);
    void publishUpTo (int end);

    /** Reads, once complete, what the readers have not taken yet, then waits for them;
        true when every sample was final and read. */
    bool finish (bool complete);

    float estimate() const noexcept { return cubic; }
    float fourTimes() const noexcept { return oversampled; }

    /** reconstructedTruePeak (s, floor) for a floor of at least lowestFloor, from what the
        readers gathered (only after finish() returned true). */
    float reconstructed (float floor);

private:
    void readTiles();

    const StereoSignal& signal;
    const float lowestFloor;
    std::unique_ptr<LongFilterReading> longFilter;
    std::mutex mutex;
    std::condition_variable ready;
    const Order order;
    int finishedFrom; // samples from here to the end are final (from the end)
    int finishedTo = 0; // samples before this are final (from the start)
    int nextTile;
    const int tiles;
    bool stopped = false;
    float cubic = 0.0f, oversampled = 0.0f;
    int readersDone = 0;
    std::vector<std::future<void>> readers;
};
} // namespace vantelo
