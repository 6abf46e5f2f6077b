#pragma once
// The mastering's true-peak readings of both channels together: per sample for the
// look-ahead limiter, over the whole signal for the ceiling, and behind a writer that
// is still finishing the samples.

#include "render/stereo_signal.h"

#include <condition_variable>
#include <future>
#include <mutex>

namespace vantelo
{
/** t[j] for j < len is the linked peak of sample start + j: its magnitude and, for inner
    intervals, the cubic Hermite values between it and the next sample, over both
    channels. */
void linkedTruePeaks (const StereoSignal& s, int start, int len, float* t);

/** The larger estimateTruePeak of the two channels (both measured at once). */
float linkedTruePeak (const StereoSignal& s);

/** The larger oversampledTruePeak of the two channels (both measured at once): what a
    meter reads from the file. */
float linkedOversampledTruePeak (const StereoSignal& s);

/** The linked true peak of both channels (as linkedTruePeak) while another thread
    finishes their samples from the end towards the start: publish (i) says that samples
    i .. n - 1 are final, finish() that the rest are (or that the writer stopped early,
    which leaves the estimate unused). The peak is read in tiles as soon as each tile's
    samples are final; a maximum does not depend on the order its values are taken in, so
    the tiles give what one pass over the finished channels gives. */
class TruePeakBehindWriter
{
public:
    explicit TruePeakBehindWriter (const StereoSignal& s);
    ~TruePeakBehindWriter();

    void publish (int first);

    /** Waits for the reader; true with the estimate in peak when every sample was final. */
    bool finish (bool complete, float* peak = nullptr);

private:
    void readTiles();

    const StereoSignal& signal;
    std::mutex mutex;
    std::condition_variable ready;
    int finishedFrom;
    bool stopped = false;
    float result = 0.0f;
    bool done = false;
    std::future<void> reader;
};
} // namespace vantelo
