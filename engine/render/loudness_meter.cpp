#include "render/loudness_meter.h"

#include "core/stereo_concurrency.h"
#include "dsp/fft_real.h"
#include "dsp/iir_design.h"
#include "dsp/iir_section.h"
#include "dsp/signal_analysis.h"
#include "dsp/stft_frame.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
/** The loudness meter's K-weighting: a +4 dB shelf at 1681 Hz, then a 38 Hz high-pass. */
struct KWeighting
{
    explicit KWeighting (int sr)
        : shelf (iir::highShelf (static_cast<double> (sr), 1681.0f, 0.707f, 1.5848932f)),
          highPass (iir::highPass (static_cast<double> (sr), 38.0f, 0.5f)),
          withShelf (designableBelowNyquist (1681.0f, sr))
    {}

    float process (float x) noexcept { return highPass.process (withShelf ? shelf.process (x) : x); }

    IirSection<float> shelf, highPass;
    bool withShelf;
};

/** The master low-cut: kMasterLowCutHz, two Butterworth sections in series (fourth order). */
struct LowCut
{
    explicit LowCut (int sr) : LowCut (iir::highPass (static_cast<double> (sr), kMasterLowCutHz, 0.70710677f)) {}
    explicit LowCut (const Biquad<float>& c) : first (c), second (c) {}

    float operator() (float x) noexcept { return second.process (first.process (x)); }

    IirSection<float> first, second;
};

/** Mean squares of a K-weighted channel over blocks of `block` samples every `hop`,
    streamed: each block is the difference of two running sums taken at its ends, so no
    copy of the channel is needed and every sample is squared once. In double precision
    the difference stays far more exact than the -70 LUFS gate needs, even hours in.
    next() gives the K-weighted value of the following sample; it is called for every
    sample up to the end of the last block. finalUpTo (i), for a channel still being
    written, waits until sample i is final and says up to where (exclusive) samples are:
    it is asked only between runs of final samples, so that each run's recursions keep
    their state in registers. */
template <typename Next, typename FinalUpTo>
[[gnu::always_inline]] inline std::vector<double> kWeightedBlockPowers (int n, int block, int hop, Next&& next, CancelFlag cancel,
                                                                        FinalUpTo&& finalUpTo)
{
    const int blocks = (n - block) / hop + 1;
    std::vector<double> startSum (static_cast<size_t> (blocks)), powers (static_cast<size_t> (blocks));
    int64_t nextStart = 0, nextEnd = block;
    int started = 0, ended = 0;
    double running = 0.0;
    for (int i = 0; i < n && ended < blocks;)
    {
        const int until = std::min (n, finalUpTo (i));
        for (; i < until && ended < blocks && ! cancelRequestedAt (i, cancel); ++i)
        {
            if (i == nextStart && started < blocks)
            {
                startSum[static_cast<size_t> (started++)] = running;
                nextStart += hop;
            }
            const double y = next();
            running += y * y;
            if (i + 1 == nextEnd)
            {
                powers[static_cast<size_t> (ended)] = std::max (0.0, running - startSum[static_cast<size_t> (ended)]) / block;
                ++ended;
                nextEnd += hop;
            }
        }
        if (i < until) // cancelled
            break;
    }
    return powers;
}

/** kWeightedBlockPowers of a channel whose samples are all final. */
template <typename Next>
std::vector<double> kWeightedBlockPowers (int n, int block, int hop, Next&& next, CancelFlag cancel = nullptr)
{
    return kWeightedBlockPowers (n, block, hop, std::forward<Next> (next), cancel, [n] (int) { return n; });
}

/** The low-cut and then the K-weighting (with its shelf) of one channel of at least four
    samples, as one four-lane cascade: lane k runs section k (low-cut first and second,
    shelf, high-pass) one sample behind lane k - 1, so the four recursions advance
    together in one register instead of waiting on one another. Every lane does exactly
    its section's arithmetic, sample by sample in order; where not every lane has a
    sample (the first and the last three steps) the sections run one by one. next()
    writes the low-cut's output back into the channel as it goes. */
class LowCutThenKWeighting
{
public:
    LowCutThenKWeighting (float* samples, int count, const LowCut& lowCut, const KWeighting& k)
        : x (samples),
          n (count),
          sections { lowCut.first, lowCut.second, k.shelf, k.highPass }
    {
        // The first three steps: section k takes samples 0 .. 2 - k.
        const float a0 = sections[0].process (x[0]), a1 = sections[0].process (x[1]), a2 = sections[0].process (x[2]);
        const float b0 = sections[1].process (a0), b1 = sections[1].process (a1);
        const float c0 = sections[2].process (b0);
        x[0] = b0;
        x[1] = b1;
        const auto lanes = [this] (auto member) {
            return _mm_setr_ps (sections[0].*member, sections[1].*member, sections[2].*member, sections[3].*member);
        };
        B0 = lanes (&IirSection<float>::b0), B1 = lanes (&IirSection<float>::b1), B2 = lanes (&IirSection<float>::b2);
        A1 = lanes (&IirSection<float>::a1), A2 = lanes (&IirSection<float>::a2);
        S1 = lanes (&IirSection<float>::s1), S2 = lanes (&IirSection<float>::s2);
        Y = _mm_setr_ps (a2, b1, c0, 0.0f); // what each lane hands on to the next
    }

    [[gnu::always_inline]] float next() noexcept
    {
        if (t < n)
        {
            // Step t: lane k takes sample t - k.
            const __m128 X = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (Y), 4)), _mm_set_ss (x[t]));
            Y = _mm_add_ps (_mm_mul_ps (B0, X), S1);
            S1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (B1, X), _mm_mul_ps (A1, Y)), S2);
            S2 = _mm_sub_ps (_mm_mul_ps (B2, X), _mm_mul_ps (A2, Y));
            x[t - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (Y, Y, _MM_SHUFFLE (1, 1, 1, 1)));
            ++t;
            return _mm_cvtss_f32 (_mm_shuffle_ps (Y, Y, _MM_SHUFFLE (3, 3, 3, 3)));
        }
        return nextInTail();
    }

private:
    [[gnu::noinline]] float nextInTail() noexcept
    {
        if (t == n)
            finishTail();
        ++t;
        return tail[t - n - 1];
    }

    /** The last three samples' remaining sections, one by one from the lanes' states. */
    void finishTail() noexcept
    {
        float s1[4], s2[4], y[4];
        _mm_storeu_ps (s1, S1);
        _mm_storeu_ps (s2, S2);
        _mm_storeu_ps (y, Y);
        for (int k = 0; k < 4; ++k)
            sections[k].s1 = s1[k], sections[k].s2 = s2[k];
        const float bLast = sections[1].process (y[0]);
        x[n - 1] = bLast;
        const float c1 = sections[2].process (y[1]), c2 = sections[2].process (bLast);
        tail[0] = sections[3].process (y[2]);
        tail[1] = sections[3].process (c1);
        tail[2] = sections[3].process (c2);
    }

    float* x;
    int n;
    int t = 3;
    IirSection<float> sections[4];
    __m128 B0, B1, B2, A1, A2, S1, S2, Y;
    float tail[3] = {};
};

/** The plain mean square of a short channel's K-weighted samples. */
double shortChannelPower (const float* x, int n, int sr)
{
    KWeighting k (sr);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = k.process (x[i]);
        sum += y * y;
    }
    return sum / n;
}

/** Loudness of a short signal from its K-weighted mean square. */
float shortLoudness (double mean)
{
    return mean > 1e-20 ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : kSilenceLineLufs;
}

/** The 400 ms blocks' K-weighted mean squares of one channel of at least a block, its
    samples read as finalUpTo says they are final (see kWeightedBlockPowers). */
template <typename FinalUpTo>
std::vector<double> channelBlockPowers (const float* x, int n, int sr, int block, CancelFlag cancel, FinalUpTo&& finalUpTo)
{
    const int hop = std::max (1, static_cast<int> (sr * 0.1));
    KWeighting k (sr);
    int i = 0;
    return kWeightedBlockPowers (
        n, block, hop, [&] { return k.process (x[i++]); }, cancel, std::forward<FinalUpTo> (finalUpTo));
}

std::vector<double> channelBlockPowers (const float* x, int n, int sr, int block, CancelFlag cancel = nullptr)
{
    return channelBlockPowers (x, n, sr, block, cancel, [n] (int) { return n; });
}

/** What lets a meter read behind a writer that raises `written` as it finishes samples. */
auto behind (std::atomic<int>& written)
{
    return [&written] (int from) { return waitBeyond (written, from); };
}

/** Integrated loudness from the blocks' mean squares: an absolute gate at -70 LUFS, then
    a relative one 10 LU under the absolute-gated level. When no block reaches the gate the
    level of all blocks is taken instead, so that an output just under the gate is not
    treated as silence while one just over it is raised to the target; kSilenceLineLufs
    when even that is at or under it. With leastRelativeGate (a
    block power) the relative gate is never lower than that. */
float gatedLoudness (const std::vector<double>& z, double leastRelativeGate = 0.0)
{
    constexpr double absoluteGate = 1.1724653045822981e-7; // -70 LUFS
    static const double silence = std::pow (10.0, (kSilenceLineLufs + 0.691) / 10.0); // as a block's power
    double sum = 0.0;
    int count = 0;
    for (double p : z)
        if (p >= absoluteGate)
        {
            sum += p;
            ++count;
        }
    if (count == 0)
    {
        double all = 0.0;
        for (double p : z)
            all += p;
        const double mean = z.empty() ? 0.0 : all / static_cast<double> (z.size());
        return mean > silence ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : kSilenceLineLufs;
    }
    const double ungated = 10.0 * std::log10 (std::max (1e-30, sum / count)) - 0.691;
    const double relativeGate = std::max (leastRelativeGate, std::pow (10.0, (ungated - 10.0 + 0.691) / 10.0));
    double gatedSum = 0.0;
    int gated = 0;
    for (double p : z)
        if (p >= absoluteGate && p >= relativeGate)
        {
            gatedSum += p;
            ++gated;
        }
    if (gated == 0)
        return static_cast<float> (ungated);
    return static_cast<float> (10.0 * std::log10 (std::max (1e-30, gatedSum / gated)) - 0.691);
}
} // namespace

namespace
{
/** measureChannelLoudness of samples read as finalUpTo says they are final. */
template <typename FinalUpTo>
float channelLoudness (const float* x, int n, int sr, CancelFlag cancel, FinalUpTo&& finalUpTo)
{
    if (x == nullptr || n <= 0 || sr <= 0)
        return kSilenceLineLufs;
    const int block = static_cast<int> (sr * 0.4);
    if (n < block || block < 1)
    {
        finalUpTo (n - 1); // all of it
        return shortLoudness (shortChannelPower (x, n, sr));
    }
    const auto z = channelBlockPowers (x, n, sr, block, cancel, std::forward<FinalUpTo> (finalUpTo));
    return cancelRequested (cancel) ? kSilenceLineLufs : gatedLoudness (z);
}
} // namespace

float measureChannelLoudness (const float* x, int n, int sr, CancelFlag cancel)
{
    return channelLoudness (x, n, sr, cancel, [n] (int) { return n; });
}

float measureChannelLoudnessBehind (const float* x, int n, int sr, std::atomic<int>& written, CancelFlag cancel)
{
    return channelLoudness (x, n, sr, cancel, behind (written));
}

float measureChannelLevelUnderSilence (const float* x, int n, int sr, CancelFlag cancel)
{
    if (x == nullptr || n <= 0 || sr <= 0)
        return -200.0f;
    const int block = static_cast<int> (sr * 0.4);
    double mean = 0.0;
    if (n < block || block < 1)
        mean = shortChannelPower (x, n, sr);
    else
    {
        const auto z = channelBlockPowers (x, n, sr, block, cancel);
        if (cancelRequested (cancel) || z.empty())
            return -200.0f;
        for (double p : z)
            mean += p;
        mean /= static_cast<double> (z.size());
    }
    return mean > 0.0 ? static_cast<float> (std::max (-200.0, 10.0 * std::log10 (mean) - 0.691)) : -200.0f;
}

FloorReading measureChannelLoudnessOverFloor (const float* x, int n, int sr, float heard, CancelFlag cancel)
{
    if (x == nullptr || n <= 0 || sr <= 0)
        return {};
    const int block = static_cast<int> (sr * 0.4);
    if (n < block || block < 1)
    {
        const float level = shortLoudness (shortChannelPower (x, n, sr));
        return { level, level };
    }
    const auto z = channelBlockPowers (x, n, sr, block, cancel);
    if (cancelRequested (cancel))
        return {};
    const float loudness = gatedLoudness (z);
    // The floor is the level of the quietest tenth of the blocks; it is steady when at
    // least half of all blocks lie within 1.5 dB of it. A sound's own quiet blocks (tails,
    // phrases) spread over many dB instead.
    std::vector<double> sorted (z);
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 10), sorted.end());
    const double floor = sorted[sorted.size() / 10];
    const double within = std::pow (10.0, 0.15);
    const auto atFloor = std::count_if (z.begin(), z.end(), [&] (double p) { return p <= floor * within && p * within >= floor; });
    const double heardPower = std::pow (10.0, (heard + 0.691) / 10.0);
    if (2 * static_cast<size_t> (atFloor) < z.size() || floor > heardPower * 0.1)
        return { loudness, loudness };
    return { loudness, gatedLoudness (z, floor * within * within) };
}

namespace
{
double sumOfSquares (const float* x, int from, int count) noexcept
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return sum;
}

/** A run of digital silence: samples [start, end) are zeros. */
struct ZeroRun
{
    int start = 0, end = 0;
};

/** The runs of at least 1 ms of zeros in a channel, in order. */
std::vector<ZeroRun> runsOfZeros (const float* x, int n, int sr)
{
    const int leastRun = std::max (1, sr / 1000);
    std::vector<ZeroRun> runs;
    for (int i = 0; i < n;)
    {
        if (x[i] != 0.0f)
        {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && x[i] == 0.0f)
            ++i;
        if (i - start >= leastRun)
            runs.push_back ({ start, i });
    }
    return runs;
}

/** Whether a take with digital silence in it (its runs of zeros) meets that silence well
    under the mean power of its sound (meanSquare): the median of the 5 ms beside each run
    of at least `frame` samples lies 6 dB or more under it. Shorter runs are left out: a
    quiet sound rounded to a format a few steps over zero has runs of zeros inside its own
    quiet passages, which meet it at their own level wherever they fall, and a clean voice
    would read as a noise switched on and off at one level and not at the next, or not
    once an offset fills those runs. A clean recording fades into its silence (measured:
    voices 8-14 dB under); a hiss, hum or noise switched on and off meets it at its own
    level (within 2.5 dB), as a noise floor between silences does. So does an editor's
    fade over a noise, which is why the verdict is checked against what lies away from the
    silence (steadyFloorAwayFromSilence). */
bool fadesIntoSilence (const float* x, int n, int sr, int frame, const std::vector<ZeroRun>& runs, double meanSquare)
{
    const int beside = std::max (1, sr / 200);
    const auto powerOf = [&] (int start) { return sumOfSquares (x, start, beside) / beside; };
    std::vector<double> edges;
    for (const ZeroRun& run : runs)
    {
        if (run.end - run.start < frame)
            continue;
        if (run.start >= beside)
            edges.push_back (powerOf (run.start - beside));
        if (run.end + beside <= n)
            edges.push_back (powerOf (run.end));
    }
    edges.erase (std::remove (edges.begin(), edges.end(), 0.0), edges.end());
    if (edges.empty())
        return false;
    const auto middle = edges.begin() + static_cast<std::ptrdiff_t> (edges.size() / 2);
    std::nth_element (edges.begin(), middle, edges.end());
    return *middle * std::pow (10.0, 0.6) <= meanSquare;
}

/** How far over the rounding left out of a band reading (see measureChannelFloor) a take's
    mean power lies at the most for its runs of zeros to be taken for that rounding: a
    babble or a bed 10 dB over it rounds to runs of zeros in its quiet moments, while a
    clean voice 15 dB over it and more meets zeros only in its own pauses. */
constexpr double kRunsOfRoundingOverRoundingDb = 12.0;

/** A take's floor is the quietest 1/kFloorPart of its frames, so a reading of a floor
    needs that many frames at the least (one frame then stands for it). */
constexpr int kFloorPart = 20;

/** How many dB a band's mean power may stand over its own floor and still be read as a
    steady floor (hiss, hum, the bed of a rain): averaged over kBandFloorFrames frames, a
    noise's band stays within some 3 dB of its floor (see kFloorPart; white, pink and brown
    noise read 0.7-2.9 dB, their narrow low bands the most), a rain's bed under its drops
    within 4.6, while a sound's own band (a pad's swell, a bell's decay, a voice's pauses)
    falls 6 dB and more under its mean. The line lies between the two, clear of either's
    spread, so that one take's band does not turn from floor to sound from copy to copy. */
constexpr double kSteadyBandDb = 5.0;

/** Frames averaged before a band's floor is read, as a minimum-statistics noise estimate
    smooths its periodogram: a few bins of a noise in one frame spread over tens of dB. */
constexpr int kBandFloorFrames = 4;

/** How far a steady band must stand over the spectrum around it (the quietest quarter of
    its bins from an octave under it to an octave over it) to hold a tone rather than a noise: a hum under a
    noise stands a few dB over it, a fan's blade some 10-15, a tone alone tens of dB. */
constexpr double kLineOverSpectrumDb = 20.0;

/** Frames to one transform of the spectrum a band's lines are read on (see
    kLineOverSpectrumDb): 200 ms, 5-Hz bins. */
constexpr int kLineFrames = 4;

/** The fewest bins the spectrum around a band is read over (see kLineOverSpectrumDb), and
    the fewest on one side of it that say anything of that side. */
constexpr int kLeastBinsAroundLines = 48;
constexpr int kLeastBinsOnASide = 4;

/** The top of the bands every sample rate from 8 kHz holds whole, clear of its
    converter's roll-off under 4 kHz: where a take's floor is read. */
constexpr double kSharedBandsTopHz = 3000.0;

/** The least part of a take's sound those bands must hold for its floor to be read there
    alone (a take of nothing but high content is read over all of its bands). */
constexpr double kLeastSharedPart = 0.1;

/** How far a steady band's floor must stand over the format's rounding for its noise to
    say what lies under a sound beside it: nearer, the band is mostly the format's own. */
constexpr double kNoiseOverRoundingDb = 3.0;

/** The steady bands beside the nearest one that a noise's slope is read over, where steady
    bands lie on one side of a sound only. */
constexpr int kSlopeBands = 4;

/** The ratio of a band's edges: a third of an octave. */
constexpr double kThirdOctave = 1.2599210498948732;

/** The fewest bins a band spans: narrower, a noise's band swings too far over its floor. */
constexpr int kLeastBandBins = 4;

/** The lowest frequency a band reading looks at: the master low-cut (kMasterLowCutHz, fourth order)
    leaves nothing under it to be heard, and a noise's rumble there swings far over its
    floor in frames of tens of milliseconds. */
constexpr double kLowestBandHz = 40.0;

/** How far a take's sound stands over its floor read band by band, over its frames that
    start at `starts` (each fftSize samples, Hann-windowed), in the bands up to
    kSharedBandsTopHz: each band's sound is the mean of its frames with the loudest
    1/kLoudestPartLeftOut left out, its floor the quietest 1/kFloorPart of its power
    averaged over kBandFloorFrames frames. A band whose sound stands no more than
    kSteadyBandDb over that floor holds only a floor, and its floor is the take's noise
    there; a band that stands further over it holds a sound whose own troughs that floor
    is, and its noise is the least of that floor, what lies under its lines where it holds
    a steady tone (kLineOverSpectrumDb), and the noise read from the steady noise bands on
    either side (on one side only, carried on along their slope). No band's noise is read
    under what rounding to the format's step (0 for a float take) lays under it. Empty
    with too few frames for a floor. */
std::optional<float> soundOverBandFloors (const float* x, int n, int sr, const std::vector<int>& starts, int fftSize, double step,
                                          double removedStep)
{
    if (starts.size() < static_cast<size_t> (kFloorPart + kBandFloorFrames))
        return std::nullopt;
    // Bands a third of an octave wide, and never narrower than four bins, from where the
    // master low-cut starts to pass a sound (what lies under it is never heard).
    std::vector<int> edges { std::max (1, static_cast<int> (std::ceil (kLowestBandHz * fftSize / sr))) };
    while (edges.back() < fftSize / 2)
        edges.push_back (
            std::min (fftSize / 2 + 1,
                      std::max (edges.back() + kLeastBandBins, static_cast<int> (std::lround (edges.back() * kThirdOctave)))));
    size_t bands = edges.size() - 1;
    simd::FftReal fft (fftSize);
    const std::vector<float> window = periodicHann (fftSize);
    std::vector<std::vector<double>> power (bands, std::vector<double> (starts.size()));
    // One frame's transform, and its power at bin k.
    const auto transform = [&] (size_t f) {
        float* work = fft.buffer();
        for (int i = 0; i < fftSize; ++i)
            work[i] = x[starts[f] + i] * window[static_cast<size_t> (i)];
        fft.forwardInPlace();
        return work;
    };
    const auto binOf = [] (const float* work, int k) {
        return static_cast<double> (work[2 * k]) * work[2 * k] + static_cast<double> (work[2 * k + 1]) * work[2 * k + 1];
    };
    for (size_t f = 0; f < starts.size(); ++f)
    {
        const float* work = transform (f);
        for (size_t b = 0; b < bands; ++b)
        {
            double sum = 0.0;
            for (int k = edges[b]; k < edges[b + 1]; ++k)
                sum += binOf (work, k);
            power[b][f] = sum;
        }
    }
    // The floor the format's own rounding lays under every bin (a step's square over 12 a
    // sample, through the window): no band's noise lies under it.
    double windowEnergy = 0.0;
    for (const float w : window)
        windowEnergy += static_cast<double> (w) * w;
    const double roundingPerBin = step * step / 12.0 * windowEnergy;
    // The rounding left out of the figure (see below).
    const double removedPerBin = removedStep * removedStep / 12.0 * windowEnergy;
    const double steady = std::pow (10.0, kSteadyBandDb / 10.0);
    const double overRounding = std::pow (10.0, kNoiseOverRoundingDb / 10.0);
    // A band's sound is the mean of its frames with the loudest of them left out, as the
    // take's heard level is read: a click or a burst does not make a floor read as a sound.
    std::vector<double> mean (bands);
    const size_t kept = starts.size() - starts.size() / kLoudestPartLeftOut;
    std::vector<double> sorted;
    for (size_t b = 0; b < bands; ++b)
    {
        sorted = power[b];
        std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (kept - 1), sorted.end());
        mean[b] = std::accumulate (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (kept), 0.0)
            / static_cast<double> (kept);
    }
    // Read over the bands every sample rate from 8 kHz holds, as long as they hold a fair
    // part of the take's sound: the same take at another rate keeps or loses what lies
    // over them (a hiss's top octaves), and should read neither cleaner nor noisier for it.
    size_t shared = 0;
    while (shared < bands && static_cast<double> (edges[shared + 1] - 1) * sr / fftSize <= kSharedBandsTopHz)
        ++shared;
    if (std::accumulate (mean.begin(), mean.begin() + static_cast<std::ptrdiff_t> (shared), 0.0)
        >= kLeastSharedPart * std::accumulate (mean.begin(), mean.end(), 0.0))
        bands = shared;
    std::vector<double> floor (bands);
    std::vector<bool> isSteady (bands), isNoise (bands);
    for (size_t b = 0; b < bands; ++b)
    {
        const std::vector<double>& p = power[b];
        std::vector<double> smoothed;
        double running = 0.0;
        for (size_t f = 0; f < p.size(); ++f)
        {
            running += p[f];
            if (f >= static_cast<size_t> (kBandFloorFrames))
                running -= p[f - kBandFloorFrames];
            if (f + 1 >= static_cast<size_t> (kBandFloorFrames))
                smoothed.push_back (std::max (0.0, running) / kBandFloorFrames);
        }
        const auto at = smoothed.begin() + static_cast<std::ptrdiff_t> (smoothed.size() / kFloorPart);
        std::nth_element (smoothed.begin(), at, smoothed.end());
        floor[b] = *at;
        // A band whose floor lies as near the format's rounding is that rounding, however
        // a sound a few steps over it swings.
        isSteady[b] = mean[b] <= floor[b] * steady || floor[b] <= roundingPerBin * (edges[b + 1] - edges[b]) * steady;
        // Only a noise's own steady band says what lies under a sound beside it: a band
        // that is the format's rounding says only what the format adds.
        isNoise[b] = mean[b] <= floor[b] * steady && floor[b] > roundingPerBin * (edges[b + 1] - edges[b]) * overRounding;
        // A band that holds little but the rounding left out of the figure is a floor
        // with nothing of the take's own under it, and says so of the sound beside it:
        // read as the take's own, a sound's troughs would be the floor wherever its bed
        // sank under that rounding, at some levels of one take and not at others.
        if (mean[b] <= removedPerBin * (edges[b + 1] - edges[b]) * overRounding)
            isSteady[b] = isNoise[b] = true;
    }
    // A steady tone (a sine, a chord, a hum alone) is as steady as a noise, but it stands
    // far over the spectrum around it: such a band is a sound, and its noise is what lies
    // under its lines. A hum under a noise, or a fan's blade in its rush, stands a few dB
    // over it and stays part of that floor.
    // The spectrum over the frames with the loudest of them left out (a click's or a
    // burst's frame spreads over every bin).
    std::vector<double> frameTotals (starts.size(), 0.0);
    for (size_t b = 0; b < bands; ++b)
        for (size_t f = 0; f < starts.size(); ++f)
            frameTotals[f] += power[b][f];
    sorted = frameTotals;
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (kept - 1), sorted.end());
    const double loudestKept = sorted[kept - 1];
    // The spectrum the lines are read on is finer than the frames': kLineFrames frames to a
    // transform, so that a drone's partials on a low fundamental (40 Hz apart and more) lie
    // bins apart with the noise between them in view; 20-Hz bins fill with their main lobes.
    // It is read over every kLineFrames-th kept frame, so it costs what one pass over the
    // kept frames costs. The transforms are made again rather than every frame's bins kept
    // from the first pass: those would take a float per bin and frame, some 0.7 GB for a
    // channel of two hours at 48 kHz. A take whose kept frames leave no room for one such
    // transform is read on the frames' own.
    std::vector<double> binPower;
    int lineSize = 0;
    size_t counted = 0;
    const auto readLines = [&] (int size) {
        lineSize = size;
        const int every = size == fftSize ? 1 : kLineFrames;
        simd::FftReal lineFft (size);
        const std::vector<float> lineWindow = periodicHann (size);
        binPower.assign (static_cast<size_t> (size / 2 + 1), 0.0);
        counted = 0;
        size_t keptSoFar = 0;
        for (size_t f = 0; f < starts.size(); ++f)
            if (frameTotals[f] <= loudestKept && keptSoFar < kept)
            {
                if (keptSoFar++ % static_cast<size_t> (every) != 0 || starts[f] + size > n)
                    continue;
                ++counted;
                float* work = lineFft.buffer();
                for (int i = 0; i < size; ++i)
                    work[i] = x[starts[f] + i] * lineWindow[static_cast<size_t> (i)];
                lineFft.forwardInPlace();
                const auto from = static_cast<int> (std::lround (edges.front() * static_cast<double> (size) / fftSize));
                const auto to = static_cast<int> (std::lround (edges.back() * static_cast<double> (size) / fftSize));
                for (int k = from; k < std::min (size / 2 + 1, to); ++k)
                    binPower[static_cast<size_t> (k)] += static_cast<float> (binOf (work, k));
            }
        // A noise's power in a bin follows the window's energy: the finer spectrum's bins
        // are read as the frames' bins.
        double energy = 0.0;
        for (const float w : lineWindow)
            energy += static_cast<double> (w) * w;
        return windowEnergy / energy / static_cast<double> (std::max<size_t> (1, counted));
    };
    double perFrameBin = readLines (simd::fastSize (fftSize * kLineFrames));
    if (counted == 0)
        perFrameBin = readLines (fftSize);
    const double toLine = static_cast<double> (lineSize) / fftSize;
    const auto lineBin = [toLine] (int k) { return static_cast<int> (std::lround (k * toLine)); };
    std::vector<double> underLines (bands, 0.0);
    std::vector<double> around;
    const double line = std::pow (10.0, kLineOverSpectrumDb / 10.0);
    // The quietest quarter of the frames' bins from..to, read on the finer spectrum; 0 for
    // too few bins.
    const auto quietQuarter = [&] (int from, int to) {
        if (to - from < kLeastBinsOnASide)
            return 0.0;
        around.assign (binPower.begin() + lineBin (from), binPower.begin() + std::min (lineSize / 2 + 1, lineBin (to)));
        const auto quarter = around.begin() + static_cast<std::ptrdiff_t> (around.size() / 4);
        std::nth_element (around.begin(), quarter, around.end());
        return *quarter * perFrameBin;
    };
    for (size_t b = 0; b < bands; ++b)
    {
        // An octave either side, and never fewer than kLeastBinsAroundLines bins: at the
        // lowest bands a hum's few lines and their window's main lobes fill an octave. A
        // tone stands over the spectrum on both sides (where a side has bins enough to
        // read); the edge of a low-pass stands over one side only.
        const int widen = std::max (0, (kLeastBinsAroundLines - (edges[b + 1] * 2 - edges[b] / 2)) / 2);
        const int from = std::max (1, edges[b] / 2 - widen), to = std::min (fftSize / 2 + 1, edges[b + 1] * 2 + widen);
        underLines[b] = std::max (quietQuarter (from, edges[b]), quietQuarter (edges[b + 1], to)) * (edges[b + 1] - edges[b]);
        if (mean[b] > underLines[b] * line)
            isSteady[b] = isNoise[b] = false;
    }
    // A steady band's floor per bin, as the noise read from beside a band of sound.
    // It is the band's own floor, the rounding left out of the figure taken away: a band
    // of that rounding alone says that nothing of the take's own lies under the sound
    // beside it (60 dB under its floor stands for nothing, so that a slope read towards
    // such a band stays a number).
    const auto density = [&] (size_t b) {
        const double width = edges[b + 1] - edges[b];
        return std::max (floor[b] - removedPerBin * width, floor[b] * 1.0e-6) / width;
    };
    std::vector<double> bandNoise (bands);
    for (size_t b = 0; b < bands; ++b)
    {
        const double rounding = roundingPerBin * (edges[b + 1] - edges[b]);
        // No band's noise is more than all it holds (rounding a sound only a few steps
        // over zero leaves less than a step's square over 12).
        if (isSteady[b])
        {
            bandNoise[b] = std::min (mean[b], std::max (floor[b], rounding));
            continue;
        }
        // A band of sound: its own floor (its troughs), what lies under its lines where it
        // holds a tone, and the noise read from the steady bands on either side, whichever
        // lies lowest.
        double least = floor[b];
        if (mean[b] > underLines[b] * line)
            least = std::min (least, underLines[b]);
        std::optional<size_t> below, above;
        for (size_t k = b; k-- > 0;)
            if (isNoise[k])
            {
                below = k;
                break;
            }
        for (size_t k = b + 1; k < bands; ++k)
            if (isNoise[k])
            {
                above = k;
                break;
            }
        // Between the two in dB, by band: a hiss's slope over the spectrum. With steady
        // bands on one side only, that slope is read from the steady bands there and carried
        // on under the sound (a pink bed read flat from its top octaves would lie tens of dB
        // under its true level lower down).
        const auto logDensity = [&] (size_t k) { return std::log (std::max (density (k), 1e-300)); };
        double perBinLog = 0.0;
        if (below.has_value() && above.has_value())
        {
            const double t = static_cast<double> (b - *below) / static_cast<double> (*above - *below);
            perBinLog = (1.0 - t) * logDensity (*below) + t * logDensity (*above);
        }
        else if (below.has_value() || above.has_value())
        {
            const size_t nearest = below.has_value() ? *below : *above;
            size_t farthest = nearest;
            for (int more = 0; more < kSlopeBands; ++more)
            {
                const size_t next = below.has_value() ? farthest - 1 : farthest + 1;
                if ((below.has_value() && farthest == 0) || (above.has_value() && next >= bands) || ! isNoise[next])
                    break;
                farthest = next;
            }
            const double read = farthest == nearest ? 0.0
                                                    : (logDensity (farthest) - logDensity (nearest))
                    / (static_cast<double> (farthest) - static_cast<double> (nearest));
            // Carried up from under a sound, a noise never rises: steady bands that climb
            // towards a sound hold its skirts, and a hiss, a rumble or a bed falls or stays
            // level up the spectrum.
            const double slope = below.has_value() ? std::min (read, 0.0) : read;
            perBinLog = logDensity (nearest) + slope * (static_cast<double> (b) - static_cast<double> (nearest));
        }
        if (below.has_value() || above.has_value())
            least = std::min (least, (std::exp (perBinLog) + removedPerBin) * (edges[b + 1] - edges[b]));
        bandNoise[b] = std::min (mean[b], std::max (rounding, least));
    }
    // The rounding of removedStep is taken out of each band's sound and noise alike: what
    // is left is the take's own, read over the bands it was read on (the rounding's white
    // power is spread over every band, only some of which are read).
    double sound = 0.0, noise = 0.0;
    for (size_t b = 0; b < bands; ++b)
    {
        const double removed = removedPerBin * (edges[b + 1] - edges[b]);
        sound += std::max (0.0, mean[b] - removed);
        noise += std::max (0.0, bandNoise[b] - removed);
    }
    if (! (sound > 0.0))
        return 0.0f;
    if (! (noise > 0.0))
        return std::numeric_limits<float>::infinity();
    return static_cast<float> (10.0 * std::log10 (sound / noise));
}

} // namespace

double formatStep (const float* x, int64_t n)
{
    for (const int bits : { 8, 16, 24, 32 })
    {
        const double scale = std::ldexp (1.0, bits - 1);
        if (std::all_of (x, x + n, [scale] (float v) {
                const double scaled = v * scale;
                return scaled == std::nearbyint (scaled);
            }))
            return 1.0 / scale;
    }
    return 0.0;
}

namespace
{
/** The transform size the band reading uses for frames of `frame` samples: the least
    fast size (simd::fastSize) that holds the frame, so that at every sample rate a frame
    spans about the same time and its bins the same width (some 20 Hz), one take reads
    alike at each rate, and a second of audio costs about the same to read at each. */
int bandFrameSize (int frame)
{
    return simd::fastSize (frame);
}

/** The longest fade an editor puts over a take's edge, in seconds: the frames this far
    from the take's ends and from any pause of digital silence are the take as it was
    recorded, whatever was faded. */
constexpr double kLongestEdgeFade = 2.0;

/** How far a take's sound (meanSquare) stands over the floor of its frames of `frame`
    samples that lie at least kLongestEdgeFade from its ends and from every run of zeros
    (runs) at least a frame long (the quietest 1/kFloorPart of those frames, as
    measureChannelFloor reads a floor), when it stands less than kLeastSoundOverFloorDb over
    it: a noise, hiss or hum with an editor's fade to zero at either end, or around a cut,
    holds no sound over its own level between those fades. Shorter runs are left in: a
    floor a few steps of its sample format over zero rounds to runs of zeros of its own.
    Empty where the sound stands that far or more over that floor (a bell that decays into
    silence: its onset over its ring) and where fewer than kFloorPart frames lie that far from
    silence (a voice whose words part in zeros): the silence is then a clean recording's.
    With inBands, those frames are read band by band (soundOverBandFloors) wherever they
    are enough for it, and that reading is the figure, whatever it is. */
std::optional<float> steadyFloorAwayFromSilence (const float* x, int n, int sr, int frame, const std::vector<ZeroRun>& runs,
                                                 double meanSquare, bool inBands, double step, double removedStep)
{
    const int64_t away = static_cast<int64_t> (kLongestEdgeFade * sr);
    std::vector<ZeroRun> pauses;
    std::copy_if (
        runs.begin(), runs.end(), std::back_inserter (pauses), [frame] (const ZeroRun& r) { return r.end - r.start >= frame; });
    std::vector<double> powers;
    std::vector<int> starts;
    const int bandSize = bandFrameSize (frame);
    size_t next = 0; // the first pause that does not end `away` or more before the frame
    for (int64_t start = away; start + frame + away <= n; start += frame)
    {
        while (next < pauses.size() && pauses[next].end + away <= start)
            ++next;
        if (next < pauses.size() && pauses[next].start < start + frame + away)
            continue;
        const double power = sumOfSquares (x, static_cast<int> (start), frame);
        if (power > 0.0)
        {
            powers.push_back (power);
            if (start + bandSize <= n)
                starts.push_back (static_cast<int> (start));
        }
    }
    if (powers.size() < static_cast<size_t> (kFloorPart))
        return std::nullopt;
    const auto floor = powers.begin() + static_cast<std::ptrdiff_t> (powers.size() / kFloorPart);
    std::nth_element (powers.begin(), floor, powers.end());
    const float overFloor = static_cast<float> (10.0 * std::log10 (meanSquare * frame / *floor));
    // Read band by band, a take too short away from its silence for that reading says
    // nothing of a floor: the frames left are mostly its own sound's, and its plain frames'
    // figure would read those as one.
    if (inBands)
        return soundOverBandFloors (x, n, sr, starts, bandSize, step, removedStep);
    if (! (overFloor < kLeastSoundOverFloorDb))
        return std::nullopt;
    return overFloor;
}
} // namespace

namespace
{
/** measureChannelFloor, read over a format whose step is `step` (0 for a float take). */
LoudnessAndFloor readChannelFloor (const float* x, int n, int sr, CancelFlag cancel, bool inBands, double step, double removedStep)
{
    LoudnessAndFloor read;
    if (x == nullptr || n <= 0 || sr <= 0 || cancelRequested (cancel))
        return read;
    // Frames short enough to fall between a sentence's words, where its noise is heard
    // alone; the 400 ms blocks of a sentence without long pauses all hold some voice.
    const int frame = heardFrameLength (sr);
    if (n < frame || frame < 1)
    {
        if (std::any_of (x, x + n, [] (float v) { return v != 0.0f; }))
        {
            read.overFloor = 0.0f;
            read.heard = 10.0 * std::log10 (sumOfSquares (x, 0, n) / n);
        }
        return read;
    }
    // Plain mean squares: a contrast, not a loudness, and a frame of zeros reads as
    // exactly that (a filter's tail would carry a sound into the silence after it).
    // Frames of digital silence (a take padded with zeros) are left out: a hiss with
    // silent gaps has the hiss for its floor.
    std::vector<double> heard;
    heard.reserve (static_cast<size_t> (n / frame));
    // The heard frames a band reading's longer transform still fits from.
    const int bandSize = bandFrameSize (frame);
    std::vector<int> bandStarts;
    std::vector<double> bandPowers;
    double sum = 0.0;
    for (int start = 0; start + frame <= n; start += frame)
    {
        if (cancelRequested (cancel))
            return read;
        const double power = sumOfSquares (x, start, frame);
        if (power > 0.0)
        {
            heard.push_back (power);
            sum += power;
            if (inBands && start + bandSize <= n)
            {
                bandStarts.push_back (start);
                bandPowers.push_back (power);
            }
        }
    }
    if (heard.empty())
        return read;
    // Frames far under the take's loudest are its silence, whatever its format makes of
    // them (a float file keeps a bed 90 dB down that 24 bits round to zeros).
    if (! bandPowers.empty())
    {
        const double least = *std::max_element (heard.begin(), heard.end()) * std::pow (10.0, -kSilenceUnderLoudestDb / 10.0);
        size_t kept = 0;
        for (size_t k = 0; k < bandStarts.size(); ++k)
            if (bandPowers[k] >= least)
                bandStarts[kept++] = bandStarts[k];
        bandStarts.resize (kept);
    }
    const double meanSquare = sum / static_cast<double> (heard.size()) / frame;
    read.heard = 10.0 * std::log10 (meanSquare);
    // The take's sound over the quietest of its frames that hold any.
    const auto floor = heard.begin() + static_cast<std::ptrdiff_t> (heard.size() / kFloorPart);
    std::nth_element (heard.begin(), floor, heard.end());
    const double plainOverFloor = 10.0 * std::log10 (sum / static_cast<double> (heard.size()) / *floor);
    if (heard.size() * static_cast<size_t> (frame) < static_cast<size_t> (n) - static_cast<size_t> (n % frame))
    {
        const std::vector<ZeroRun> runs = runsOfZeros (x, n, sr);
        // Runs of zeros in a take only a few steps of its format over zero are that
        // format's rounding, not a clean recording's silence: they say nothing of a floor,
        // but an editor's fade around them is left out all the same where frames enough
        // lie away from them.
        // Read with the rounding left out of the figure instead, only nearer than that: a
        // clean sound's own pauses are digital silence too, however near its format's
        // rounding it lies.
        const bool rounded = (step > 0.0 && meanSquare < step * step / 12.0 * std::pow (10.0, kLeastSoundOverFloorDb / 10.0))
            || (removedStep > 0.0
                && meanSquare < removedStep * removedStep / 12.0 * std::pow (10.0, kRunsOfRoundingOverRoundingDb / 10.0));
        if (rounded)
        {
            if (const auto away = steadyFloorAwayFromSilence (x, n, sr, frame, runs, meanSquare, inBands, step, removedStep))
            {
                read.overFloor = *away;
                return read;
            }
        }
        else if (plainOverFloor >= kLeastSoundOverFloorDb || fadesIntoSilence (x, n, sr, frame, runs, meanSquare))
        {
            // A clean recording, with frames of digital silence that its sound fades into:
            // its quietest frames are its own fades and the frames that straddle the
            // silence, and no floor was recorded under them. A noise faded to zero has
            // its floor all the same, where nothing was faded. A noise switched on and off
            // is as steady as a noise: a take whose quietest frames lie far under its sound
            // is a sound that meets its silence, whatever the few moments beside that
            // silence hold (a word's onset or its tail, which rounding moves a dB either
            // side of a level).
            const auto steady = steadyFloorAwayFromSilence (x, n, sr, frame, runs, meanSquare, inBands, step, removedStep);
            read.overFloor = steady.has_value() ? *steady : std::numeric_limits<float>::infinity();
            return read;
        }
    }
    read.overFloor = static_cast<float> (plainOverFloor);
    if (inBands)
    {
        // The quietest frames may be a sound's own troughs rather than its noise, and a
        // noise's rumble under the master low-cut may swing far over its floor: read band
        // by band over the frames that hold any sound.
        if (const auto banded = soundOverBandFloors (x, n, sr, bandStarts, bandSize, step, removedStep))
            read.overFloor = *banded;
    }
    return read;
}
} // namespace

LoudnessAndFloor measureChannelFloor (const float* x, int n, int sr, CancelFlag cancel, bool inBands, double step,
                                      double removedStep)
{
    if (! inBands || x == nullptr || n <= 0)
        return readChannelFloor (x, n, sr, cancel, inBands, 0.0, 0.0);
    // A take in an integer format has that format's rounding under it as a floor, wherever
    // its sound rounds to digital silence too: its sound stands no further over its floor
    // than over that rounding, so a quieter copy never reads as cleaner than a louder one.
    if (step < 0.0)
        step = formatStep (x, n);
    LoudnessAndFloor read = readChannelFloor (x, n, sr, cancel, true, step, removedStep);
    if (step > 0.0 && read.overFloor.has_value())
        read.overFloor = std::min (*read.overFloor, static_cast<float> (read.heard - 10.0 * std::log10 (step * step / 12.0)));
    return read;
}

LoudnessAndFloor measureChannelLoudnessAndFloor (const float* x, int n, int sr, CancelFlag cancel)
{
    const float loudness = measureChannelLoudness (x, n, sr, cancel);
    LoudnessAndFloor read = measureChannelFloor (x, n, sr, cancel);
    read.loudness = loudness;
    return read;
}

float soundOverFloorOfSides (const LoudnessAndFloor& left, const LoudnessAndFloor& right)
{
    // Each side's floor is read against the louder side's sound: the louder side's own
    // figure, and a quieter side's figure plus the dBs it lies under the louder one.
    const double louder = std::max (left.heard, right.heard);
    std::optional<double> least;
    for (const LoudnessAndFloor* side : { &left, &right })
        if (side->overFloor.has_value())
        {
            const double overLouderFloor = *side->overFloor + (louder - side->heard);
            least = least.has_value() ? std::min (*least, overLouderFloor) : overLouderFloor;
        }
    return static_cast<float> (least.value_or (0.0));
}

float measureLinkedLoudness (const float* const* channels, int numChannels, int n, int sr)
{
    assert (numChannels <= 2);
    if (numChannels <= 0 || n <= 0 || sr <= 0)
        return kSilenceLineLufs;
    const int block = static_cast<int> (sr * 0.4);
    if (n < block || block < 1)
    {
        double power = 0.0;
        for (int c = 0; c < numChannels; ++c)
            power += shortChannelPower (channels[c], n, sr);
        return shortLoudness (power);
    }
    // Each channel's filters run on a core of their own, each exactly as it would alone.
    std::vector<double> z[2];
    bothAtOnce (
        numChannels == 2 && n >= kSplitMinSamples,
        [&] { z[0] = channelBlockPowers (channels[0], n, sr, block); },
        [&] {
            if (numChannels == 2)
                z[1] = channelBlockPowers (channels[1], n, sr, block);
        });
    for (size_t j = 0; j < z[1].size(); ++j)
        z[0][j] += z[1][j];
    return gatedLoudness (z[0]);
}

void masterLowCut (float* x, int n, int sr)
{
    LowCut lowCut (sr);
    for (int i = 0; i < n; ++i)
        x[i] = lowCut (x[i]);
}

namespace
{
/** lowCutAndMeasureLoudness with the meter on a thread of its own: the low-cut here, in
    steps, and the meter behind it over what is already filtered. Each runs its own
    recursions sample by sample as the stages one by one do, so the two overlap while the
    result stays the same to the bit. Nothing when no thread could be started. */
std::optional<float> lowCutWithMeterBeside (float* x, int n, int sr, int block, CancelFlag cancel)
{
    constexpr int step = 1 << 14;
    std::atomic<int> filtered { 0 }; // samples before this are final
    auto meter = startHelper ([&] { return channelBlockPowers (x, n, sr, block, cancel, behind (filtered)); });
    if (! meter.valid())
        return std::nullopt;
    LowCut lowCut (sr);
    writeInSteps (filtered, n, step, [&] (int from, int to) {
        if (cancelRequested (cancel)) // the meter stops too; what it reads then does not count
            return false;
        for (int i = from; i < to; ++i)
            x[i] = lowCut (x[i]);
        return true;
    });
    const auto z = meter.get();
    if (cancelRequested (cancel))
        return kSilenceLineLufs;
    return gatedLoudness (z);
}
} // namespace

float lowCutAndMeasureLoudness (float* x, int n, int sr, CancelFlag cancel, bool meterBeside)
{
    LowCut lowCut (sr);
    const int block = sr > 0 ? static_cast<int> (sr * 0.4) : 0;
    if (n < block || block < 1)
    {
        for (int i = 0; i < n; ++i)
            x[i] = lowCut (x[i]);
        return measureChannelLoudness (x, n, sr);
    }
    const int hop = std::max (1, static_cast<int> (sr * 0.1));
    if (meterBeside)
        if (const auto level = lowCutWithMeterBeside (x, n, sr, block, cancel))
            return *level;
    KWeighting k (sr);
    if (! k.withShelf || n < 4) // three sections, or too short for the cascade: one by one
    {
        int i = 0;
        const auto z = kWeightedBlockPowers (
            n,
            block,
            hop,
            [&] {
                x[i] = lowCut (x[i]);
                return k.process (x[i++]);
            },
            cancel);
        if (cancelRequested (cancel))
            return kSilenceLineLufs;
        for (; i < n; ++i) // the samples after the last block are not measured but still filtered
            x[i] = lowCut (x[i]);
        return gatedLoudness (z);
    }
    LowCutThenKWeighting cascade (x, n, lowCut, k);
    int i = 0;
    const auto z = kWeightedBlockPowers (
        n,
        block,
        hop,
        [&] {
            ++i;
            return cascade.next();
        },
        cancel);
    if (cancelRequested (cancel)) // stopped part-way: the rest is not worth filtering
        return kSilenceLineLufs;
    for (; i < n; ++i) // the samples after the last block are not measured but still filtered
        cascade.next();
    return gatedLoudness (z);
}
} // namespace vantelo
