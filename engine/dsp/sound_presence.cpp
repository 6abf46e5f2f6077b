#include "dsp/sound_presence.h"

#include "core/stereo_concurrency.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
// 30 dB: a pause between words, the decayed tail of a note or the mere edge of a word
// falls under it; quiet but real passages of dynamic material stay above it. Energy
// rather than peak, because one loud sample at a window's edge says nothing about
// what the window holds.
constexpr double kSoundBelowLoudest = 1.0e-3;
// 15 dB: where a window that read a pause goes instead, well inside the sound.
constexpr double kFullBelowLoudest = 0.0316;

constexpr char kHeard = 1, kFull = 2;
} // namespace

bool silentThroughout (const float* x, int64_t n, float gain) noexcept
{
    if (x == nullptr || n <= 0)
        return true;
    // The mean on every 16th sample finds an offset as well as every sample would, for a
    // sixteenth of the reading.
    constexpr int64_t stride = 16;
    double sum = 0.0;
    for (int64_t i = 0; i < n; i += stride)
        sum += x[i];
    const double mean = sum / static_cast<double> ((n + stride - 1) / stride);
    for (int64_t i = 0; i < n; ++i)
        if (std::abs (x[i] - mean) * gain >= kSilentPeak)
            return false;
    return true;
}

bool carriesOffset (const float* x, int64_t n) noexcept
{
    // Under -60 dBFS an offset adds less than the sound test's margin to any stretch that
    // holds sound: the tests measure as they always did.
    constexpr double kNegligible = 1.0e-3;
    if (x == nullptr || n <= 0)
        return false;
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i)
        sum += x[i];
    return std::abs (sum / static_cast<double> (n)) > kNegligible;
}

double probeEnergy (const float* x, int64_t start, int64_t len, int stride, bool centred) noexcept
{
    double sum = 0.0, plain = 0.0;
    int64_t count = 0;
    for (int64_t i = start; i < start + len; i += stride, ++count)
    {
        sum += static_cast<double> (x[i]) * x[i];
        plain += x[i];
    }
    if (count == 0)
        return 0.0;
    const double meanSquare = sum / static_cast<double> (count);
    if (! centred)
        return meanSquare;
    const double mean = plain / static_cast<double> (count);
    return std::max (0.0, meanSquare - mean * mean);
}

double loudestBlockEnergy (const float* x, int n, int sampleRate, int len, int stride, bool centred) noexcept
{
    // A short last block counts its missing end as silence: a lone click there must not
    // set the bar for the whole input.
    const int64_t block = std::max (sampleRate, len);
    const int64_t perBlock = (block + stride - 1) / stride;
    double loudest = 0.0;
    for (int64_t start = 0; start < n; start += block)
    {
        const int64_t part = std::min<int64_t> (block, n - start);
        const double count = static_cast<double> ((part + stride - 1) / stride);
        loudest = std::max (loudest, probeEnergy (x, start, part, stride, centred) * count / static_cast<double> (perBlock));
    }
    return loudest;
}

double soundEnergy (const float* x, int n, int sampleRate, int len, int stride, bool centred) noexcept
{
    return std::max (kSilentEnergy, loudestBlockEnergy (x, n, sampleRate, len, stride, centred) * kSoundBelowLoudest);
}

MmapVector hearingOfPair (const float* a, const float* b, int64_t n, float gain)
{
    // Mapped rather than a vector: its pages are first written by the two halves' threads,
    // not zeroed beforehand one small page at a time.
    MmapVector h (static_cast<int> (std::max<int64_t> (0, n)));
    float* out = h.data;
    if (out == nullptr)
        return h;
    // The louder side's magnitude with the sign of the pair's sum: the square root of the
    // larger of the two squares, which double precision holds exactly for any float. A
    // channel the same on both sides, or the only one sounding, comes back sample for sample.
    const auto part = [&] (int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i)
        {
            const float x = a[i] * gain, y = b[i] * gain; // a gain of 1 changes no float
            out[i] = std::copysign (std::max (std::fabs (x), std::fabs (y)), x + y);
        }
    };
    // Every sample stands alone: the two halves are made at once before the chains start.
    const int64_t half = std::max<int64_t> (0, n) / 2;
    bothAtOnce (
        n >= kSplitMinSamples, [&] { part (half, n); }, [&] { part (0, half); });
    return h;
}

namespace
{
/** Which 50-ms blocks of x (scaled by gain) pass the sound test against x's loudest
    second, measured around the blocks' own means when x carries an offset. */
std::vector<char> heardBlocks (const float* x, int64_t n, int64_t block, int64_t perSecond, float gain)
{
    const int64_t count = (n + block - 1) / block;
    std::vector<double> sums (static_cast<size_t> (count)), squares (static_cast<size_t> (count));
    double total = 0.0;
    for (int64_t b = 0; b < count; ++b)
    {
        double sum = 0.0, square = 0.0;
        for (int64_t i = b * block; i < std::min (n, (b + 1) * block); ++i)
        {
            const double v = static_cast<double> (x[i]) * gain;
            sum += v;
            square += v * v;
        }
        sums[static_cast<size_t> (b)] = sum;
        squares[static_cast<size_t> (b)] = square;
        total += sum;
    }
    const bool centred = std::abs (total / static_cast<double> (std::max<int64_t> (1, n))) > 1.0e-3;
    std::vector<double> energy (static_cast<size_t> (count));
    for (int64_t b = 0; b < count; ++b)
    {
        const auto k = static_cast<size_t> (b);
        const double length = static_cast<double> (std::min (n, (b + 1) * block) - b * block);
        const double mean = centred ? sums[k] / length : 0.0;
        energy[k] = std::max (0.0, squares[k] / length - mean * mean);
    }
    // A second's mean square counts a short last second's missing end as silence.
    double loudest = 0.0;
    for (int64_t s = 0; s < count; s += perSecond)
    {
        double sum = 0.0;
        for (int64_t b = s; b < std::min (count, s + perSecond); ++b)
            sum += energy[static_cast<size_t> (b)];
        loudest = std::max (loudest, sum / static_cast<double> (perSecond));
    }
    const double sound = std::max (kSilentEnergy, loudest * kSoundBelowLoudest);
    std::vector<char> heard (static_cast<size_t> (count));
    for (size_t k = 0; k < heard.size(); ++k)
        heard[k] = energy[k] >= sound ? 1 : 0;
    return heard;
}
} // namespace

bool keepWhereBothAreHeard (float* heard, const float* a, const float* b, int64_t n, int sampleRate, float gain,
                            ClearOfLostSides* clear)
{
    if (clear != nullptr)
        *clear = {};
    if (heard == nullptr || a == nullptr || b == nullptr || n <= 0 || sampleRate <= 0)
        return true;
    constexpr int64_t kPerSecond = 20;
    // Two blocks either side: a Haas delay or the edge of a word moves one side's sound by
    // less, and a place between two heard ones is not where a side was lost.
    constexpr int64_t kAround = 2;
    const int64_t block = std::max<int64_t> (1, sampleRate / kPerSecond);
    std::vector<char> sides[2];
    bothAtOnce (
        n >= kSplitMinSamples,
        [&] { sides[1] = heardBlocks (b, n, block, kPerSecond, gain); },
        [&] { sides[0] = heardBlocks (a, n, block, kPerSecond, gain); });
    const auto sounds = [] (const std::vector<char>& s) { return std::find (s.begin(), s.end(), 1) != s.end(); };
    if (! sounds (sides[0]) || ! sounds (sides[1]))
        return true;
    const auto count = static_cast<int64_t> (sides[0].size());
    const auto goneAround = [&] (const std::vector<char>& side, int64_t k) {
        for (int64_t j = std::max<int64_t> (0, k - kAround); j <= std::min (count - 1, k + kAround); ++j)
            if (side[static_cast<size_t> (j)] != 0)
                return false;
        return true;
    };
    bool both = false;
    std::vector<char> lost (static_cast<size_t> (count));
    for (int64_t k = 0; k < count; ++k)
    {
        const char left = sides[0][static_cast<size_t> (k)], right = sides[1][static_cast<size_t> (k)];
        both = both || (left != 0 && right != 0);
        lost[static_cast<size_t> (k)] = (left != 0 && goneAround (sides[1], k)) || (right != 0 && goneAround (sides[0], k));
    }
    // Each block's distance, in blocks, to the nearest such place.
    std::vector<int64_t> distance (static_cast<size_t> (count), INT64_MAX / 2);
    for (int64_t k = 0; k < count; ++k)
        if (lost[static_cast<size_t> (k)] != 0)
            distance[static_cast<size_t> (k)] = 0;
    for (int64_t k = 1; k < count; ++k)
        distance[static_cast<size_t> (k)] = std::min (distance[static_cast<size_t> (k)], distance[static_cast<size_t> (k - 1)] + 1);
    for (int64_t k = count - 2; k >= 0; --k)
        distance[static_cast<size_t> (k)] = std::min (distance[static_cast<size_t> (k)], distance[static_cast<size_t> (k + 1)] + 1);
    // Silent as far again around each such place, then faded in from 60 dB under over the
    // second and a half next to it, or over the first half of a shorter stretch of the
    // sound of both, so that its middle stays at full weight. A segment or a window is
    // tested on its mean, and one that reached into the silence from the sound of both
    // would pass on that sound alone, then read mostly the side that is left. Faded, the
    // sound within 0.75 s of the loss sits under the sound test (30 dB) and can no longer
    // carry a window past it, and a window counts as full (15 dB) only over a second
    // inside the sound of both.
    // What is left unsilenced, where it holds a place heard on both sides, is where a
    // segment may come from.
    if (clear != nullptr && std::find (lost.begin(), lost.end(), 1) != lost.end())
    {
        std::vector<std::pair<int64_t, int64_t>> stretches;
        for (int64_t k = 0; k < count;)
        {
            int64_t end = k;
            bool together = false;
            for (; end < count && distance[static_cast<size_t> (end)] > kAround; ++end)
                together = together || (sides[0][static_cast<size_t> (end)] != 0 && sides[1][static_cast<size_t> (end)] != 0);
            if (together)
                stretches.emplace_back (k * block, std::min (n, end * block));
            k = std::max (end, k + 1);
        }
        *clear = ClearOfLostSides (std::move (stretches));
    }
    constexpr int64_t kFade = kPerSecond * 3 / 2;
    constexpr double kFadeDepthDb = 60.0;
    for (int64_t k = 0; k < count;)
    {
        if (distance[static_cast<size_t> (k)] <= kAround)
        {
            std::fill (heard + k * block, heard + std::min (n, (k + 1) * block), 0.0f);
            ++k;
            continue;
        }
        int64_t end = k;
        while (end < count && distance[static_cast<size_t> (end)] > kAround)
            ++end;
        const int64_t reach = std::min (kFade, std::max<int64_t> (1, (end - k) / 2));
        for (; k < end; ++k)
        {
            const int64_t d = distance[static_cast<size_t> (k)] - kAround;
            if (d >= reach)
                continue;
            const auto fade = static_cast<float> (std::pow (10.0, -kFadeDepthDb / 20.0 * static_cast<double> (reach - d) / reach));
            for (float* x = heard + k * block; x < heard + std::min (n, (k + 1) * block); ++x)
                *x *= fade;
        }
    }
    return both;
}

ClearOfLostSides::ClearOfLostSides (std::vector<std::pair<int64_t, int64_t>> clearStretches)
    : stretches (std::move (clearStretches))
{
    for (const auto& [from, to] : stretches)
        longestLength = std::max (longestLength, to - from);
}

int64_t ClearOfLostSides::place (int64_t start, int64_t len) const noexcept
{
    int64_t best = start, bestDistance = INT64_MAX;
    for (const auto& [from, to] : stretches)
    {
        if (to - from < len)
            continue;
        const int64_t at = std::clamp (start, from, to - len);
        if (at == start)
            return start;
        if (std::abs (at - start) < bestDistance)
        {
            best = at;
            bestDistance = std::abs (at - start);
        }
    }
    return best;
}

HeardWindows::HeardWindows (const float* samples, int64_t count, int sampleRate, int length)
    : x (samples),
      n (count),
      latest (std::max<int64_t> (0, count - length)),
      step (std::max (1, length / 8)),
      len (length),
      stride (std::max (1, length / 512))
{
    if (x == nullptr || len <= 0 || latest <= 0 || n > INT32_MAX)
        return;
    centred = carriesOffset (x, n);
    const double loudest = loudestBlockEnergy (x, static_cast<int> (n), sampleRate, len, stride, centred);
    sound = std::max (kSilentEnergy, loudest * kSoundBelowLoudest);
    full = std::max (kSilentEnergy, loudest * kFullBelowLoudest);
    grid.resize (static_cast<size_t> ((latest + step - 1) / step + 1));
    for (size_t g = 0; g < grid.size(); ++g)
    {
        const int64_t start = std::min (latest, static_cast<int64_t> (g) * step);
        const double energy = probeEnergy (x, start + len / 4, std::max (1, len / 2), stride, centred);
        grid[g] = static_cast<char> ((energy >= sound ? kHeard : 0) | (energy >= full ? kFull : 0));
        anyHeard = anyHeard || (grid[g] & kHeard) != 0;
        anyFull = anyFull || (grid[g] & kFull) != 0;
    }
}

bool HeardWindows::heard (int64_t start) const noexcept
{
    return probeEnergy (x, start + len / 4, std::max (1, len / 2), stride, centred) >= sound;
}

int64_t HeardWindows::nearest (int64_t start) const
{
    if (! anyHeard || start < 0 || start > latest || heard (start))
        return start;
    return nearestWith (start, anyFull ? kFull : kHeard);
}

int64_t HeardWindows::nearestWith (int64_t start, char flag) const
{
    const auto at = [this] (int64_t g) { return std::min (latest, g * step); };
    const int64_t last = static_cast<int64_t> (grid.size()) - 1;
    const int64_t below = start / step; // the grid start at or before start
    for (int64_t d = 0; d <= last; ++d)
    {
        const int64_t after = below + 1 + d, before = below - d;
        const int64_t afterDistance = after <= last ? at (after) - start : INT64_MAX;
        const int64_t beforeDistance = before >= 0 ? start - at (before) : INT64_MAX;
        const bool afterHas = afterDistance != INT64_MAX && (grid[static_cast<size_t> (after)] & flag) != 0;
        if (afterDistance <= beforeDistance && afterHas)
            return at (after);
        if (beforeDistance != INT64_MAX && (grid[static_cast<size_t> (before)] & flag) != 0)
            return at (before);
        if (afterDistance > beforeDistance && afterHas)
            return at (after);
    }
    return start;
}
} // namespace vantelo
