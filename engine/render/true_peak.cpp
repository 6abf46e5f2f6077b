#include "render/true_peak.h"

#include "core/module_base.h"
#include "core/wide_simd.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace vantelo
{

float linkedTruePeak (const StereoSignal& s)
{
    float peaks[2] = {};
    stereo::forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = estimateTruePeak (x, s.numSamples); });
    return std::max (peaks[0], peaks[1]);
}

float linkedOversampledTruePeak (const StereoSignal& s)
{
    float parts[4] = {};
    stereo::forChannelHalves (s, s.numSamples, [&] (const float* x, int part, int from, int to) {
        parts[part] = oversampledTruePeak (x, s.numSamples, from, to);
    });
    return stereo::largestOf (parts);
}

} // namespace vantelo

namespace vantelo
{
namespace
{
constexpr int kMeterRate = 192000;
constexpr int kHalfTaps = 16; // the points between samples k and k + 1 read k - 15 .. k + 16
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kRows = 256; // the filter's phases, 1/256 of a sample apart
constexpr int kMeterBlock = 1024;

/** The long filter, h (t) = sinc (t) I0 (9 sqrt (1 - (t / 16)^2)) / I0 (9) for |t| < 16,
    at every 1/256 of a sample: the reconstruction between samples k and k + 1 at k + r / 256
    is the sum over i = 0 .. 31 of x[k - 15 + i] row (r)[i]. */
class LongFilter
{
public:
    LongFilter() : taps (static_cast<size_t> (kRows + 1) * kTaps, 0.0f)
    {
        const double norm = std::cyl_bessel_i (0.0, 9.0);
        for (int r = 0; r <= kRows; ++r)
            for (int i = 0; i < kTaps; ++i)
            {
                const double t = static_cast<double> (r) / kRows - (i - (kHalfTaps - 1));
                const double w = t / kHalfTaps;
                const double sinc = t == 0.0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
                taps[static_cast<size_t> (r) * kTaps + static_cast<size_t> (i)] = static_cast<float> (
                    sinc * std::cyl_bessel_i (0.0, 9.0 * std::sqrt (std::max (0.0, 1.0 - w * w))) / norm);
            }
        for (int r = 0; r <= kRows; ++r)
        {
            float sum = 0.0f;
            for (int i = 0; i < kTaps; ++i)
                sum += std::abs (row (r)[i]);
            bound = std::max (bound, sum);
        }
        bound *= 1.0001f; // the float sums round; a bound must not read low
        for (int q = 0; q < 3; ++q)
            for (int i = 0; i < kTaps; ++i)
                for (int lane = 0; lane < 4; ++lane)
                    quarters[(i * 3 + q) * 4 + lane] = row ((q + 1) * kRows / 4)[i];
    }

    const float* row (int r) const noexcept { return taps.data() + static_cast<size_t> (r) * kTaps; }

    /** No point exceeds this times the largest magnitude among the 32 samples it reads. */
    float gain() const noexcept { return bound; }

    /** The magnitude at k + r / kRows (0 <= r <= kRows), with silence outside the samples. */
    float at (const float* x, int n, int k, int r) const noexcept
    {
        alignas (16) float window[kTaps];
        const float* w = x + k - (kHalfTaps - 1);
        if (k < kHalfTaps - 1 || k + kHalfTaps >= n)
        {
            for (int i = 0; i < kTaps; ++i)
            {
                const int j = k - (kHalfTaps - 1) + i;
                window[i] = j >= 0 && j < n ? x[j] : 0.0f;
            }
            w = window;
        }
        const float* c = row (r);
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (int i = 0; i < kTaps; i += 8)
        {
            a = _mm_add_ps (a, _mm_mul_ps (_mm_loadu_ps (c + i), _mm_loadu_ps (w + i)));
            b = _mm_add_ps (b, _mm_mul_ps (_mm_loadu_ps (c + i + 4), _mm_loadu_ps (w + i + 4)));
        }
        a = _mm_add_ps (a, b);
        a = _mm_add_ps (a, _mm_movehl_ps (a, a));
        return std::abs (_mm_cvtss_f32 (_mm_add_ss (a, _mm_shuffle_ps (a, a, 1))));
    }

    /** The largest magnitude among samples first .. last - 1 and the points a quarter,
        a half and three quarters of the way to the next sample, with silence outside. */
    float quarterPeak (const float* x, int n, int first, int last) const noexcept
    {
        __m128 best = _mm_setzero_ps();
        int k = first;
        const auto edge = [&] (int j) {
            float p = std::abs (x[j]);
            for (int r = kRows / 4; r < kRows; r += kRows / 4)
                p = std::max (p, at (x, n, j, r));
            best = _mm_max_ps (_mm_set_ss (p), best);
        };
        for (; k < last && k < kHalfTaps - 1; ++k)
            edge (k);
        const float* q = quarters; // tap i of quarter point j in all lanes at (i * 3 + j) * 4
        if (hasWideFloatLanes())
            best = _mm_max_ps (quarterPeaksEightAtATime (x, n, k, last), best);
        for (; k + 4 <= last && k + 3 + kHalfTaps < n; k += 4)
        {
            // Even and odd taps apart, so that no sum waits long on its own previous step.
            __m128 a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
            __m128 b1 = _mm_setzero_ps(), b2 = _mm_setzero_ps(), b3 = _mm_setzero_ps();
            const float* w = x + k - (kHalfTaps - 1);
            for (int i = 0; i < kTaps; i += 2)
            {
                const __m128 u = _mm_loadu_ps (w + i), v = _mm_loadu_ps (w + i + 1);
                const float* c = q + i * 12;
                a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_load_ps (c), u));
                a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_load_ps (c + 4), u));
                a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_load_ps (c + 8), u));
                b1 = _mm_add_ps (b1, _mm_mul_ps (_mm_load_ps (c + 12), v));
                b2 = _mm_add_ps (b2, _mm_mul_ps (_mm_load_ps (c + 16), v));
                b3 = _mm_add_ps (b3, _mm_mul_ps (_mm_load_ps (c + 20), v));
            }
            const __m128 p = _mm_max_ps (_mm_max_ps (magnitudeOf (_mm_add_ps (a1, b1)), magnitudeOf (_mm_add_ps (a2, b2))),
                                         _mm_max_ps (magnitudeOf (_mm_add_ps (a3, b3)), magnitudeOf (_mm_loadu_ps (x + k))));
            best = _mm_max_ps (p, best); // a NaN never raises it
        }
        for (; k < last; ++k)
            edge (k);
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, best);
        return std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
    }

    /** quarterPeak's four-at-a-time loop eight positions a step from k while k + 8 <= last
        and k + 7 + kHalfTaps < n, on a processor with eight-lane floats: every lane does
        that loop's arithmetic in the same order. Returns the maxima folded to four lanes
        (none NaN) and leaves k at the first position not read, where the four-at-a-time
        loop goes on: the positions each loop reads are the ones it reads alone. */
    __attribute__ ((target ("avx2"))) __m128 quarterPeaksEightAtATime (const float* x, int n, int& k, int last) const noexcept
    {
        __m256 best = _mm256_setzero_ps();
        const __m256 sign = _mm256_set1_ps (-0.0f);
        for (; k + 8 <= last && k + 7 + kHalfTaps < n; k += 8)
        {
            __m256 a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
            __m256 b1 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();
            const float* w = x + k - (kHalfTaps - 1);
            for (int i = 0; i < kTaps; i += 2)
            {
                const __m256 u = _mm256_loadu_ps (w + i), v = _mm256_loadu_ps (w + i + 1);
                const float* c = quarters + i * 12;
                a1 = _mm256_add_ps (a1, _mm256_mul_ps (_mm256_set1_ps (c[0]), u));
                a2 = _mm256_add_ps (a2, _mm256_mul_ps (_mm256_set1_ps (c[4]), u));
                a3 = _mm256_add_ps (a3, _mm256_mul_ps (_mm256_set1_ps (c[8]), u));
                b1 = _mm256_add_ps (b1, _mm256_mul_ps (_mm256_set1_ps (c[12]), v));
                b2 = _mm256_add_ps (b2, _mm256_mul_ps (_mm256_set1_ps (c[16]), v));
                b3 = _mm256_add_ps (b3, _mm256_mul_ps (_mm256_set1_ps (c[20]), v));
            }
            const __m256 p = _mm256_max_ps (
                _mm256_max_ps (_mm256_andnot_ps (sign, _mm256_add_ps (a1, b1)), _mm256_andnot_ps (sign, _mm256_add_ps (a2, b2))),
                _mm256_max_ps (_mm256_andnot_ps (sign, _mm256_add_ps (a3, b3)), _mm256_andnot_ps (sign, _mm256_loadu_ps (x + k))));
            best = _mm256_max_ps (p, best); // a NaN never raises it
        }
        return _mm_max_ps (_mm256_castps256_ps128 (best), _mm256_extractf128_ps (best, 1));
    }

    /** The largest magnitude within an eighth of a sample of k + r / kRows: read every
        1/32 of a sample, and the top of the parabola through the best and its neighbours. */
    float peakNear (const float* x, int n, int k, int r) const noexcept
    {
        constexpr int step = kRows / 32;
        const auto value = [&] (int d) {
            int64_t pos = static_cast<int64_t> (k) * kRows + r + static_cast<int64_t> (d) * step;
            const int kk = static_cast<int> (pos >= 0 ? pos / kRows : -((-pos + kRows - 1) / kRows));
            return at (x, n, kk, static_cast<int> (pos - static_cast<int64_t> (kk) * kRows));
        };
        float values[11];
        for (int d = -5; d <= 5; ++d)
            values[d + 5] = value (d);
        int best = 5;
        for (int j = 1; j <= 9; ++j)
            if (values[j] > values[best])
                best = j;
        float peak = values[best];
        for (int j = 0; j < 11; ++j)
            peak = std::max (peak, values[j]);
        if (best >= 1 && best <= 9)
        {
            const float l = values[best - 1], c = values[best], rr = values[best + 1];
            const float curve = l - 2.0f * c + rr;
            if (curve < 0.0f)
            {
                const float p = std::clamp (0.5f * (l - rr) / curve, -0.5f, 0.5f);
                peak = std::max (peak, c - 0.25f * (l - rr) * p);
            }
        }
        return peak;
    }

private:
    std::vector<float> taps;
    alignas (16) float quarters[kTaps * 3 * 4] = {}; // the quarter points' taps, each in all four lanes
    float bound = 0.0f;
};

const LongFilter& longFilter()
{
    static const LongFilter filter;
    return filter;
}

/** One channel's reading above floor (see reconstructedTruePeak), in three steps that each
    take any part of the channel on its own: the blocks' sample peaks, the quarter points
    near blocks that could rise above the floor, and a closer look near the top of those.
    Each step's answer is the largest of its parts' (a maximum does not depend on how it
    is split), and each part keeps to its own blocks or chunks. */
class ChannelReconstruction
{
public:
    static constexpr int kChunk = 32; // quarter-point peaks are kept per chunk, to look closer only where needed

    ChannelReconstruction (const float* samples, int count)
        : x (samples),
          n (count),
          samplePeaks (static_cast<size_t> ((n + kMeterBlock - 1) / kMeterBlock)),
          gridPeaks (static_cast<size_t> ((n + kChunk - 1) / kChunk), 0.0f)
    {}

    int blocks() const noexcept { return static_cast<int> (samplePeaks.size()); }
    int chunks() const noexcept { return static_cast<int> (gridPeaks.size()); }

    /** The sample peaks of blocks from .. to - 1; their largest. */
    float readSamplePeaks (int from, int to)
    {
        float samples = 0.0f;
        for (int b = from; b < to; ++b)
        {
            samplePeaks[(size_t) b] = peakOf (x + b * kMeterBlock, std::min (kMeterBlock, n - b * kMeterBlock), 0.0f);
            samples = std::max (samples, samplePeaks[(size_t) b]);
        }
        return samples;
    }

    /** Quarter points of blocks from .. to - 1 where a block and its neighbours could rise
        above the floor (every block's sample peak read); the largest of them, 0 for none. */
    float readQuarterPoints (int from, int to, float floor)
    {
        const LongFilter& filter = longFilter();
        const int count = blocks();
        float grid = 0.0f;
        for (int b = from; b < to; ++b)
        {
            float around = samplePeaks[(size_t) b];
            if (b > 0)
                around = std::max (around, samplePeaks[(size_t) b - 1]);
            if (b + 1 < count)
                around = std::max (around, samplePeaks[(size_t) b + 1]);
            if (around * filter.gain() <= floor)
                continue;
            for (int start = b * kMeterBlock; start < std::min (n, (b + 1) * kMeterBlock); start += kChunk)
            {
                const float p = filter.quarterPeak (x, n, start, std::min (n, start + kChunk));
                gridPeaks[(size_t) (start / kChunk)] = p;
                grid = std::max (grid, p);
            }
        }
        return grid;
    }

    /** readSamplePeaks and readQuarterPoints of blocks from .. to - 1 in one go, the
        neighbours' sample peaks taken from the samples so that no other part need be read
        first; quarter points where a block could rise above lowestFloor (for keepAbove). */
    void readBlocksAlone (int from, int to, float lowestFloor)
    {
        const LongFilter& filter = longFilter();
        const int count = blocks();
        const auto blockPeak = [this] (int b) {
            return peakOf (x + b * kMeterBlock, std::min (kMeterBlock, n - b * kMeterBlock), 0.0f);
        };
        float before = from > 0 ? blockPeak (from - 1) : 0.0f;
        float current = from < to ? blockPeak (from) : 0.0f;
        for (int b = from; b < to; ++b)
        {
            const float after = b + 1 < count ? blockPeak (b + 1) : 0.0f;
            samplePeaks[(size_t) b] = current;
            float around = current;
            if (b > 0)
                around = std::max (around, before);
            if (b + 1 < count)
                around = std::max (around, after);
            before = current;
            current = after;
            if (around * filter.gain() <= lowestFloor)
                continue;
            for (int start = b * kMeterBlock; start < std::min (n, (b + 1) * kMeterBlock); start += kChunk)
                gridPeaks[(size_t) (start / kChunk)] = filter.quarterPeak (x, n, start, std::min (n, start + kChunk));
        }
    }

    /** After readBlocksAlone over every block with a lowest floor at or under floor: drops
        the quarter points of the blocks that could not rise above floor, as if they had
        never been read, and returns the largest sample or quarter point left. */
    float keepAbove (float floor)
    {
        const LongFilter& filter = longFilter();
        const int count = blocks();
        float grid = 0.0f;
        for (int b = 0; b < count; ++b)
        {
            grid = std::max (grid, samplePeaks[(size_t) b]);
            float around = samplePeaks[(size_t) b];
            if (b > 0)
                around = std::max (around, samplePeaks[(size_t) b - 1]);
            if (b + 1 < count)
                around = std::max (around, samplePeaks[(size_t) b + 1]);
            const size_t first = (size_t) (b * kMeterBlock / kChunk),
                         last = (size_t) std::min (chunks(), ((b + 1) * kMeterBlock + kChunk - 1) / kChunk);
            if (around * filter.gain() <= floor)
                std::fill (gridPeaks.begin() + (std::ptrdiff_t) first, gridPeaks.begin() + (std::ptrdiff_t) last, 0.0f);
            else
                for (size_t c = first; c < last; ++c)
                    grid = std::max (grid, gridPeaks[c]);
        }
        return grid;
    }

    /** The closer look at chunks from .. to - 1 whose quarter points came within nearTop of
        grid (the channel's largest quarter point or sample); the largest of grid and what
        it finds. */
    float lookCloser (int from, int to, float grid) const
    {
        const LongFilter& filter = longFilter();
        float peak = grid;
        for (int c = from; c < to; ++c)
        {
            if (gridPeaks[(size_t) c] < grid * kNearTop)
                continue;
            const int start = c * kChunk;
            for (int k = start; k < std::min (n, start + kChunk); ++k)
                for (int r = 0; r < kRows; r += kRows / 4)
                {
                    const float v = r == 0 ? std::abs (x[k]) : filter.at (x, n, k, r);
                    if (v >= grid * kNearTop)
                        peak = std::max (peak, filter.peakNear (x, n, k, r));
                }
        }
        return peak;
    }

    // Between quarter points the reconstruction (all but nothing above 0.6 of the sample
    // rate) rises at most 1 / cos (0.15 pi), 12 %, over the nearest one: only points read
    // within that of the top are looked at more closely.
    static constexpr float kNearTop = 0.88f;

private:
    const float* x;
    int n;
    std::vector<float> samplePeaks;
    LargePageVector<float> gridPeaks; // a float every 32 samples: megabytes, filled once
};

constexpr int kGroupBlocks = 16;

/** The closer look of reconstructedTruePeak at both channels, given each one's largest
    sample or quarter point: where one came within nearTop of the floor. */
float lookCloserAtBoth (const StereoSignal& s, const ChannelReconstruction& left, const ChannelReconstruction& right,
                        const float (&channelGrid)[2], float floor)
{
    float closer[4] = {};
    const bool closerLeft = channelGrid[0] / ChannelReconstruction::kNearTop > floor;
    const bool closerRight = channelGrid[1] / ChannelReconstruction::kNearTop > floor;
    for (int part = 0; part < 4; ++part)
        closer[part] = channelGrid[part / 2];
    if (closerLeft || closerRight)
    {
        const int chunks = left.chunks() > 0 ? left.chunks() : right.chunks();
        constexpr int groupChunks = kGroupBlocks * kMeterBlock / ChannelReconstruction::kChunk;
        stereo::forChannelHalves (s, 2, [&] (const float* x, int part, int parity, int) {
            if (! (part < 2 ? closerLeft : closerRight))
                return;
            const ChannelReconstruction& channel = x == s.left ? left : right;
            for (int c = parity * groupChunks; c < chunks; c += 2 * groupChunks)
                closer[part] = std::max (closer[part],
                                         channel.lookCloser (c, std::min (chunks, c + groupChunks), channelGrid[part / 2]));
        });
    }
    return stereo::largestOf (closer);
}
} // namespace

float reconstructedTruePeak (const StereoSignal& s, float floor)
{
    if (! stereo::present (s))
        return 0.0f;
    if (s.sampleRate >= kMeterRate || s.sampleRate <= 0)
        return stereo::samplePeak (s);
    // Every channel's steps one after the other, each step on both channels' halves at once.
    ChannelReconstruction left (s.left, s.left != nullptr ? s.numSamples : 0),
        right (s.right, s.right != nullptr ? s.numSamples : 0);
    const auto channel = [&] (const float* x) -> ChannelReconstruction& { return x == s.left ? left : right; };
    const int blocks = left.blocks() > 0 ? left.blocks() : right.blocks();
    float samples[4] = {}, grid[4] = {};
    stereo::forChannelHalves (
        s, blocks, [&] (const float* x, int part, int from, int to) { samples[part] = channel (x).readSamplePeaks (from, to); });
    // The blocks near the ceiling, and the chunks near the top, can sit in one stretch of
    // the signal: each half of a channel's work takes every other group of them instead
    // of one half of the signal (forChannelHalves over 0 .. 2 hands each the parity of its
    // groups as from).
    stereo::forChannelHalves (s, 2, [&] (const float* x, int part, int parity, int) {
        for (int b = parity * kGroupBlocks; b < blocks; b += 2 * kGroupBlocks)
            grid[part] = std::max (grid[part], channel (x).readQuarterPoints (b, std::min (blocks, b + kGroupBlocks), floor));
    });
    // Each channel's own largest, as its closer look measures against it.
    const float channelGrid[2] = { std::max ({ samples[0], samples[1], grid[0], grid[1] }),
                                   std::max ({ samples[2], samples[3], grid[2], grid[3] }) };
    return lookCloserAtBoth (s, left, right, channelGrid, floor);
}

/** The long-filter meter's work on both channels read block by block (by any number of
    threads, each on blocks of its own) for every floor from a lowest one up, and finished
    for the floor once it is known. */
class LongFilterReading
{
public:
    explicit LongFilterReading (const StereoSignal& s)
        : signal (s),
          left (s.left, s.left != nullptr ? s.numSamples : 0),
          right (s.right, s.right != nullptr ? s.numSamples : 0)
    {}

    /** False where the meter reads the samples themselves. */
    bool filters() const noexcept { return signal.sampleRate < kMeterRate && signal.sampleRate > 0; }

    void readBlocks (const float* x, int from, int to, float lowestFloor)
    {
        ChannelReconstruction& channel = x == signal.left ? left : right;
        channel.readBlocksAlone (from, std::min (to, channel.blocks()), lowestFloor);
    }

    /** reconstructedTruePeak (signal, floor), once every block was read with a lowest floor
        at or under floor. */
    float finish (float floor)
    {
        if (! stereo::present (signal))
            return 0.0f;
        if (! filters())
            return stereo::samplePeak (signal);
        const float channelGrid[2] = { left.keepAbove (floor), right.keepAbove (floor) };
        return lookCloserAtBoth (signal, left, right, channelGrid, floor);
    }

private:
    const StereoSignal& signal;
    ChannelReconstruction left, right;
};

namespace
{
constexpr int kTile = 1 << 15; // whole blocks of the long filter
// Each tile reads the long filter's blocks from its first sample's up to its last's: only
// tiles of whole blocks read every block once.
static_assert (kTile % kMeterBlock == 0, "a tile must be a whole number of meter blocks");
} // namespace

TruePeakBehindWriter::TruePeakBehindWriter (const StereoSignal& s, float lowest, Order readOrder)
    : signal (s),
      lowestFloor (lowest),
      longFilter (std::make_unique<LongFilterReading> (s)),
      order (readOrder),
      finishedFrom (s.numSamples),
      nextTile (readOrder == Order::fromTheEnd ? (s.numSamples + kTile - 1) / kTile - 1 : 0),
      tiles ((s.numSamples + kTile - 1) / kTile)
{
    // The writer keeps a core of its own: it is what the ceiling waits for.
    const int count = std::clamp (availableCores() - 1, 1, 3);
    for (int r = 0; r < count; ++r)
    {
        auto reader = startHelper ([this] { readTiles(); });
        if (! reader.valid())
            break;
        readers.push_back (std::move (reader));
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
    ready.notify_all();
}

void TruePeakBehindWriter::publishUpTo (int end)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        finishedTo = end;
    }
    ready.notify_all();
}

bool TruePeakBehindWriter::finish (bool complete)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (complete)
            finishedFrom = 0, finishedTo = signal.numSamples;
        else
            stopped = true;
    }
    ready.notify_all();
    // The writer's core is free now: it reads what is left beside the helpers (all of it
    // when no helper could be started, or none was needed as nothing was written).
    if (complete)
        readTiles();
    for (auto& reader : readers)
        if (reader.valid())
            reader.get();
    return complete && ! stopped && readersDone > 0;
}

float TruePeakBehindWriter::reconstructed (float floor)
{
    if (! (floor >= lowestFloor)) // not read for so low a floor
        return reconstructedTruePeak (signal, floor);
    return longFilter->finish (floor);
}

/** Tile by tile in the writer's order, each tile taken by the first reader free. A tile of samples
    lo .. hi - 1 reads the cubic intervals k in lo .. hi - 1 (1 <= k <= n - 3), which
    estimateTruePeak over samples k - 1 .. k + 2 gives with their magnitudes; the four-times
    outputs whose newest sample is in the tile (reading eleven samples back); and the long
    filter's blocks in it (reading the block before). The tiles cover every interval,
    output, sample and block once. */
void TruePeakBehindWriter::readTiles()
{
    const int n = signal.numSamples;
    const bool filters = longFilter->filters();
    float estimate = 0.0f, fourTimes = 0.0f;
    for (;;)
    {
        int lo = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (stopped)
                return;
            if (nextTile < 0 || nextTile >= tiles)
                break;
            // A tile reads the block before it and a few samples after it.
            const bool fromTheEnd = order == Order::fromTheEnd;
            lo = (fromTheEnd ? nextTile-- : nextTile++) * kTile;
            const int needFrom = std::max (0, lo - kMeterBlock), needTo = std::min (n, lo + kTile + kMeterBlock);
            ready.wait (lock, [&] { return stopped || (fromTheEnd ? finishedFrom <= needFrom : finishedTo >= needTo); });
            if (stopped)
                return;
        }
        const int hi = std::min (n, lo + kTile);
        const int klo = std::max (1, lo), khi = std::min (hi, n - 2);
        for (const float* x : { signal.left, signal.right })
        {
            if (x == nullptr)
                continue;
            if (khi > klo)
                estimate = std::max (estimate, estimateTruePeak (x + klo - 1, khi - klo + 3));
            fourTimes = std::max (fourTimes, oversampledTruePeak (x, n, lo, hi));
            if (filters)
                longFilter->readBlocks (x, lo / kMeterBlock, (hi + kMeterBlock - 1) / kMeterBlock, lowestFloor);
        }
    }
    std::lock_guard<std::mutex> lock (mutex);
    cubic = std::max (cubic, estimate);
    oversampled = std::max (oversampled, fourTimes);
    ++readersDone;
}
} // namespace vantelo
