#include "render/mastering.h"

#include "dsp/dsp_guards.h"
#include "dsp/iir_section.h"
#include "core/stereo_concurrency.h"
#include "dsp/signal_analysis.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

namespace vantelo
{
namespace
{

/** The -2 dBFS start of the final limiter's knee. */
constexpr float kKneeStart = 0.7943282f;

bool present (const StereoSignal& s) noexcept
{
    return s.numSamples > 0 && (s.left != nullptr || s.right != nullptr);
}

bool bothPresent (const StereoSignal& s) noexcept
{
    return s.numSamples > 0 && s.left != nullptr && s.right != nullptr;
}

/** Calls f on each channel that is present. */
template <typename F>
void forEachChannel (const StereoSignal& s, F&& f)
{
    for (float* x : { s.left, s.right })
        if (x != nullptr)
            f (x);
}

/** Runs f on both channels at the same time, for the stages whose channels never meet. */
template <typename F>
void forEachChannelConcurrently (const StereoSignal& s, F&& f)
{
    forBothChannels (s.left, s.right, s.numSamples, f);
}

__m128 magnitude (__m128 v) noexcept
{
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
}

/** x *= gain (each product exactly the scalar one), returning peakOf the result. */
float scaleAndPeak (float* x, int n, float gain, float peak) noexcept
{
    const __m128 g = _mm_set1_ps (gain);
    __m128 best = _mm_set1_ps (peak);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (x + i), g);
        _mm_storeu_ps (x + i, v);
        best = _mm_max_ps (magnitude (v), best);
    }
    for (; i < n; ++i)
    {
        x[i] *= gain;
        peak = std::max (peak, std::abs (x[i]));
    }
    float lanes[4];
    _mm_storeu_ps (lanes, best);
    return std::max ({ peak, lanes[0], lanes[1], lanes[2], lanes[3] });
}

/** Scales every present channel (both at once) and returns the sample peak of the result. */
float scaleAndPeak (const StereoSignal& s, float gain)
{
    float peaks[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = scaleAndPeak (x, s.numSamples, gain, 0.0f); });
    return std::max (peaks[0], peaks[1]);
}

void scale (const StereoSignal& s, float gain)
{
    scaleAndPeak (s, gain);
}

/** ceiling / peak, lowered by an ulp where rounding would leave peak x gain above the
    ceiling: callers promise that no sample ends above it. */
float gainToCeiling (float peak, float ceiling = kCeiling) noexcept
{
    float g = ceiling / peak;
    while (peak * g > ceiling)
        g = std::nextafter (g, 0.0f);
    return g;
}

float samplePeak (const StereoSignal& s)
{
    float peak = 0.0f;
    forEachChannel (s, [&] (float* x) { peak = peakOf (x, s.numSamples, peak); });
    return peak;
}

double dbl (float v) noexcept
{
    return static_cast<double> (v);
}

// ---- loudness --------------------------------------------------------------------

/** The loudness meter's K-weighting: a +4 dB shelf at 1681 Hz, then a 38 Hz high-pass. */
struct KWeighting
{
    explicit KWeighting (int sr)
        : shelf (iir::highShelf (static_cast<double> (sr), 1681.0f, 0.707f, 1.5848932f)),
          highPass (iir::highPass (static_cast<double> (sr), 38.0f, 0.5f)),
          withShelf (designableBelowNyquist (1681.0f, sr))
    {
    }

    float process (float x) noexcept { return highPass.process (withShelf ? shelf.process (x) : x); }

    IirSection<float> shelf, highPass;
    bool withShelf;
};

/** The master low-cut: 50 Hz, two Butterworth sections in series (fourth order). */
struct LowCut
{
    explicit LowCut (int sr) : LowCut (iir::highPass (static_cast<double> (sr), 50.0f, 0.70710677f)) {}
    explicit LowCut (const Biquad<float>& c) : first (c), second (c) {}

    float operator() (float x) noexcept { return second.process (first.process (x)); }

    IirSection<float> first, second;
};

/** Mean squares of a K-weighted channel over blocks of `block` samples every `hop`,
    streamed: each block is the difference of two running sums taken at its ends, so no
    copy of the channel is needed and every sample is squared once. In double precision
    the difference stays far more exact than the -70 LUFS gate needs, even hours in.
    next() gives the K-weighted value of the following sample; it is called for every
    sample up to the end of the last block. */
template <typename Next>
std::vector<double> kWeightedBlockPowers (int n, int block, int hop, Next&& next, CancelFlag cancel = nullptr)
{
    const int blocks = (n - block) / hop + 1;
    std::vector<double> startSum (static_cast<size_t> (blocks)), powers (static_cast<size_t> (blocks));
    int64_t nextStart = 0, nextEnd = block;
    int started = 0, ended = 0;
    double running = 0.0;
    for (int i = 0; i < n && ended < blocks && ! cancelRequestedAt (i, cancel); ++i)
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
    return powers;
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
        : x (samples), n (count), sections { lowCut.first, lowCut.second, k.shelf, k.highPass }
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

/** Loudness of a short channel: the plain mean square of the K-weighted samples. */
float shortChannelLoudness (const float* x, int n, int sr)
{
    KWeighting k (sr);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = k.process (x[i]);
        sum += y * y;
    }
    const double mean = sum / n;
    return mean > 1e-20 ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : -100.0f;
}

/** peak[j] = std::max (|first[j]|, |second[j]|) (|first[j]| alone without second), four a
    step: _mm_max_ps (b, a) returns a unless a < b, which is what std::max (a, b) returns. */
void linkedPeaks (const float* first, const float* second, float* peak, int n) noexcept
{
    int j = 0;
    if (second != nullptr)
    {
        for (; j + 4 <= n; j += 4)
            _mm_storeu_ps (peak + j, _mm_max_ps (magnitude (_mm_loadu_ps (second + j)), magnitude (_mm_loadu_ps (first + j))));
        for (; j < n; ++j)
            peak[j] = std::max (std::abs (first[j]), std::abs (second[j]));
        return;
    }
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps (peak + j, magnitude (_mm_loadu_ps (first + j)));
    for (; j < n; ++j)
        peak[j] = std::abs (first[j]);
}

/** The soft limiter's target of each of len samples: P = std::max (suffix[j], prefix[last])
    with last = min (j + a, ext - 1), then ceiling / P above the ceiling, else 1 (also for
    a NaN P). Four a step with the scalar arithmetic in every lane. */
void windowTargets (const float* suffix, const float* prefix, int a, int ext, int len, float* targets) noexcept
{
    const __m128 ceiling = _mm_set1_ps (kCeiling), one = _mm_set1_ps (1.0f);
    int j = 0;
    for (; j + 4 <= len && j + 3 + a <= ext - 1; j += 4)
    {
        const __m128 P = _mm_max_ps (_mm_loadu_ps (prefix + j + a), _mm_loadu_ps (suffix + j));
        const __m128 over = _mm_cmpgt_ps (P, ceiling);
        const __m128 T = _mm_or_ps (_mm_and_ps (over, _mm_div_ps (ceiling, P)), _mm_andnot_ps (over, one));
        _mm_storeu_ps (targets + j, T);
    }
    for (; j < len; ++j)
    {
        const int last = std::min (j + a, ext - 1);
        const float P = std::max (suffix[j], prefix[last]);
        targets[j] = P > kCeiling ? kCeiling / P : 1.0f;
    }
}

/** x[j] *= gains[j], four a step. */
void multiply (float* x, const float* gains, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps (x + j, _mm_mul_ps (_mm_loadu_ps (x + j), _mm_loadu_ps (gains + j)));
    for (; j < n; ++j)
        x[j] *= gains[j];
}

/** Integrated loudness from the blocks' mean squares: an absolute gate at -70 LUFS, then
    a relative one 10 LU under the absolute-gated level. When no block reaches the gate the
    level of all blocks is taken instead, so that an output just under the gate is not
    treated as silence while one just over it is raised to the target; -100 when even that
    is at or under -100 LUFS (the meter's floor for silence). */
float gatedLoudness (const std::vector<double>& z)
{
    constexpr double absoluteGate = 1.1724653045822981e-7; // -70 LUFS
    constexpr double silence = 1.1724653045822981e-10;     // -100 LUFS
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
        return mean > silence ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : -100.0f;
    }
    const double ungated = 10.0 * std::log10 (std::max (1e-30, sum / count)) - 0.691;
    const double relativeGate = std::pow (10.0, (ungated - 10.0 + 0.691) / 10.0);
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

/** The master low-cut over one channel, then its loudness (as measureChannelLoudness);
    one pass over a channel long enough to be measured in blocks. Once cancel is set it
    stops part-way and measures nothing. */
float lowCutAndMeasureLoudness (float* x, int n, int sr, CancelFlag cancel)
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
    KWeighting k (sr);
    if (! k.withShelf || n < 4) // three sections, or too short for the cascade: one by one
    {
        int i = 0;
        const auto z = kWeightedBlockPowers (
            n, block, hop,
            [&] {
                x[i] = lowCut (x[i]);
                return k.process (x[i++]);
            },
            cancel);
        if (cancelRequested (cancel))
            return -100.0f;
        for (; i < n; ++i) // the samples after the last block are not measured but still filtered
            x[i] = lowCut (x[i]);
        return gatedLoudness (z);
    }
    LowCutThenKWeighting cascade (x, n, lowCut, k);
    int i = 0;
    const auto z = kWeightedBlockPowers (
        n, block, hop,
        [&] {
            ++i;
            return cascade.next();
        },
        cancel);
    if (cancelRequested (cancel)) // stopped part-way: the rest is not worth filtering
        return -100.0f;
    for (; i < n; ++i) // the samples after the last block are not measured but still filtered
        cascade.next();
    return gatedLoudness (z);
}

/** Linked soft limiter with 5 ms look-ahead, 1 ms attack and 300 ms release; returns the
    sample peak of its result (as samplePeak: a maximum does not depend on the order it is
    taken in). Once cancel is set it stops between spans, leaving the rest unlimited. */
float softPeakLimit (const StereoSignal& s, CancelFlag cancel)
{
    const int n = s.numSamples;
    const float sr = static_cast<float> (s.sampleRate);
    const int a = s.sampleRate > 399 ? s.sampleRate / 200 : 1;
    const float attack = std::exp (-1.0f / (sr * 0.001f));
    const float release = std::exp (-1.0f / (sr * 0.3f));

    // With one channel missing the present one is linked with itself.
    float* const first = s.left != nullptr ? s.left : s.right;
    float* const second = s.left != nullptr && s.right != nullptr ? s.right : nullptr;

    // Sample i is scaled by a gain that follows the largest linked peak of i .. i + a.
    // Every peak is read before its sample is scaled (samples from i on are untouched
    // when i is reached), so the targets can be worked out ahead of the gains: one span
    // on a helper thread while the gains of the span before are applied here, which
    // only g's own recursion keeps serial. Each span starts a thread, and on a busy
    // machine a new thread can wait milliseconds for a core while this one waits for it:
    // a long output is cut into at most about 32 spans. What is worked out depends on the
    // chunks alone, never on the spans.
    constexpr int chunk = 1 << 13;
    const int span = std::max (1 << 17, static_cast<int> ((int64_t { n } / 32 + chunk) / chunk * chunk));
    struct Targets
    {
        explicit Targets (int length) : values (static_cast<size_t> (length)), allOne (static_cast<size_t> (length / chunk)) {}
        std::vector<float> values;
        std::vector<unsigned char> allOne;
        std::vector<float> peak, prefix, suffix; // sized by prepare
    };
    const auto prepare = [&, a] (int start, Targets& t) {
        const int w = a + 1;
        t.peak.resize (static_cast<size_t> (chunk + a));
        t.prefix.resize (t.peak.size());
        t.suffix.resize (t.peak.size());
        const int length = std::min (span, n - start);
        for (int o = 0; o < length; o += chunk)
        {
            const int c0 = start + o;
            const int len = std::min (chunk, length - o);
            const int ext = static_cast<int> (std::min<int64_t> (n, int64_t { c0 } + len + a)) - c0;
            float* const targets = t.values.data() + o;

            // A chunk without a peak over the ceiling has every target at 1 (a NaN peak
            // gives 1 too).
            const float chunkPeak = peakOf (first + c0, ext, second != nullptr ? peakOf (second + c0, ext, 0.0f) : 0.0f);
            t.allOne[static_cast<size_t> (o / chunk)] = chunkPeak <= kCeiling;
            if (chunkPeak <= kCeiling)
            {
                std::fill (targets, targets + len, 1.0f);
                continue;
            }
            // Per block of a + 1 peaks a running maximum from the block's start and one
            // from its end: each window is covered by one suffix and one prefix.
            linkedPeaks (first + c0, second != nullptr ? second + c0 : nullptr, t.peak.data(), ext);
            for (int b = 0; b < ext; b += w)
            {
                // The two running maxima of a block in one loop: two chains under way at once.
                const int e = std::min (ext, b + w);
                float* const pre = t.prefix.data() + b;
                float* const suf = t.suffix.data() + e - 1;
                const float* const fromStart = t.peak.data() + b;
                const float* const fromEnd = t.peak.data() + e - 1;
                pre[0] = fromStart[0];
                suf[0] = fromEnd[0];
                for (int j = 1; j < e - b; ++j)
                {
                    pre[j] = std::max (pre[j - 1], fromStart[j]);
                    suf[-j] = std::max (suf[1 - j], fromEnd[-j]);
                }
            }
            windowTargets (t.suffix.data(), t.prefix.data(), a, ext, len, targets);
        }
    };

    std::vector<float> gains (chunk);
    const auto applyGains = [&] (int c0, int count) {
        multiply (first + c0, gains.data(), count);
        if (second != nullptr)
            multiply (second + c0, gains.data(), count);
    };
    float g = 1.0f, gMin = 1.0f;
    const auto applyChunk = [&] (int c0, int len, bool allOne, const float* targets) {
        if (allOne)
        {
            // Every target 1: g only releases towards 1 (at exactly 1 the update keeps
            // it there), and from 0.9999 on it is applied as 1, which leaves the
            // samples as they are. In single precision the release stops changing g
            // after a while (often below 0.9999): from then on every gain is the same.
            int j = 0;
            bool settled = false;
            for (; j < len && g < 0.9999f; ++j)
            {
                const float next = release * (g - 1.0f) + 1.0f;
                if (next == g)
                {
                    settled = true;
                    break;
                }
                g = next;
                const float applied = g < 0.9999f ? g : 1.0f;
                gains[static_cast<size_t> (j)] = applied;
                gMin = std::min (gMin, applied);
            }
            applyGains (c0, j);
            if (settled) // g < 0.9999 here, applied as it is to the rest of the chunk
            {
                gMin = std::min (gMin, g);
                scaleAndPeak (first + c0 + j, len - j, g, 0.0f);
                if (second != nullptr)
                    scaleAndPeak (second + c0 + j, len - j, g, 0.0f);
                return;
            }
            for (; j < len && g != 1.0f; ++j)
            {
                const float next = release * (g - 1.0f) + 1.0f;
                if (next == g)
                    break;
                g = next;
            }
            return;
        }
        // The gains first, then the samples. A gain of 0.9999 or more leaves its
        // sample as it is, which a factor of 1 does exactly.
        for (int j = 0; j < len; ++j)
        {
            const float T = targets[j];
            if (! (T == 1.0f && g == 1.0f)) // otherwise the update would leave g at exactly 1
            {
                // Both candidates, then the choice: the comparison is off g's own chain.
                const float d = g - T;
                const float attacked = attack * d + T, released = release * d + T;
                g = T < g ? attacked : released;
            }
            const float applied = g < 0.9999f ? g : 1.0f;
            gains[static_cast<size_t> (j)] = applied;
            gMin = std::min (gMin, applied);
        }
        applyGains (c0, len);
    };
    // The sample peak of the result, chunk by chunk while each is still in the cache.
    float outputPeak = 0.0f;
    const auto apply = [&] (int start, const Targets& t) {
        const int length = std::min (span, n - start);
        for (int o = 0; o < length; o += chunk)
        {
            const int c0 = start + o;
            const int len = std::min (chunk, length - o);
            applyChunk (c0, len, t.allOne[static_cast<size_t> (o / chunk)] != 0, t.values.data() + o);
            outputPeak = peakOf (first + c0, len, second != nullptr ? peakOf (second + c0, len, outputPeak) : outputPeak);
        }
    };

    Targets current (span), next (span);
    prepare (0, current);
    for (int start = 0; start < n && ! cancelRequested (cancel); start += span)
    {
        const bool more = n - start > span;
        std::future<void> helper;
        if (more)
        {
            try
            {
                helper = std::async (std::launch::async, [&, start] { prepare (start + span, next); });
            }
            catch (const std::system_error&)
            {
            }
        }
        apply (start, current); // writes only samples before start + span, which prepare never reads
        if (helper.valid())
            helper.get();
        else if (more)
            prepare (start + span, next);
        std::swap (current, next);
    }
    if (gMin < 1.0f)
        std::fprintf (stderr, "[Vantelo:Stereo] Soft peak limiter: max reduction %.1f dB\n", 20.0 * std::log10 (dbl (gMin)));
    return outputPeak;
}

void logLowCut()
{
    std::fprintf (stderr, "[Vantelo:MasterLowCut] LR4 high-pass @ %.0f Hz (-24 dB/oct)\n", 50.0);
}

/** Linked peak of sample k: its magnitude and, for inner intervals, the Hermite values
    between k and k + 1, over both channels. */
float linkedTruePeakAt (const StereoSignal& s, int k)
{
    float t = 0.0f;
    const int n = s.numSamples;
    forEachChannel (s, [&] (float* x) {
        t = std::max (t, std::abs (x[k]));
        if (k >= 1 && k <= n - 3)
            t = std::max (t, hermiteIntervalPeak (x, k));
    });
    return t;
}

/** Calls f (0, half) and f (half, count), at once when the work is worth a thread. */
template <typename F>
void splitInTwo (int count, bool worthIt, F&& f)
{
    const int half = count / 2;
    bothAtOnce (worthIt, [&] { f (0, half); }, [&] { f (half, count); });
}

/** RMS of each of the first N blocks of B samples over both channels (a missing channel
    counts as silence): per block one double sum of the single-precision squares, the left
    channel's samples first. Four blocks are summed side by side, each in its own order,
    so that four additions are under way at once instead of one, and the two halves of the
    blocks on two threads. */
std::vector<float> blockLevels (const StereoSignal& s, int B, int N)
{
    std::vector<float> levels (static_cast<size_t> (N));
    const auto start = [B] (const float* x, int j) { return x + static_cast<size_t> (j) * static_cast<size_t> (B); };
    splitInTwo (N, int64_t { N } * B >= (1 << 16), [&] (int from, int to) {
        int j = from;
        for (; j + 4 <= to; j += 4)
        {
            double sum[4] = {};
            forEachChannel (s, [&] (float* x) {
                const float *b0 = start (x, j), *b1 = start (x, j + 1), *b2 = start (x, j + 2), *b3 = start (x, j + 3);
                for (int i = 0; i < B; ++i)
                {
                    sum[0] += b0[i] * b0[i];
                    sum[1] += b1[i] * b1[i];
                    sum[2] += b2[i] * b2[i];
                    sum[3] += b3[i] * b3[i];
                }
            });
            for (int k = 0; k < 4; ++k)
                levels[static_cast<size_t> (j + k)] = static_cast<float> (std::sqrt (sum[k] / (2.0 * B)));
        }
        for (; j < to; ++j)
        {
            double sum = 0.0;
            forEachChannel (s, [&] (float* x) {
                const float* block = start (x, j);
                for (int i = 0; i < B; ++i)
                    sum += block[i] * block[i];
            });
            levels[static_cast<size_t> (j)] = static_cast<float> (std::sqrt (sum / (2.0 * B)));
        }
    });
    return levels;
}

/** t[j] = linkedTruePeakAt (s, start + j) for j < len; four at a time where all four
    intervals are inner ones, with the same arithmetic and order of maxima in every lane. */
void linkedTruePeaks (const StereoSignal& s, int start, int len, float* t)
{
    const int n = s.numSamples;
    int j = 0;
    for (; j < len && start + j < 1; ++j)
        t[j] = linkedTruePeakAt (s, start + j);
    for (; j + 4 <= len && start + j + 3 <= n - 3; j += 4)
    {
        __m128 peak = _mm_setzero_ps();
        forEachChannel (s, [&] (float* x) {
            peak = _mm_max_ps (magnitude (_mm_loadu_ps (x + start + j)), peak);
            peak = _mm_max_ps (hermiteIntervalPeak4 (x, start + j), peak);
        });
        _mm_storeu_ps (t + j, peak);
    }
    for (; j < len; ++j)
        t[j] = linkedTruePeakAt (s, start + j);
}

/** The sigmoid fade gain at step j of F: 0 at j = 0, approaching 1 at j = F. */
float sigmoidFade (int j, int F) noexcept
{
    const float z = static_cast<float> (j) / static_cast<float> (F) * 12.0f - 6.0f;
    const float g = (1.0f / (1.0f + std::exp (-z)) - 0.002472623f) / 0.9950548f;
    return std::clamp (g, 0.0f, 1.0f); // rounding must not lift a sample over the ceiling
}
/** Sums of left x right, left squared and right squared over both channels, in double
    precision: over minutes of audio a float sum stops growing once its ulp exceeds the
    squares being added. */
struct ChannelSums
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
};

ChannelSums channelSums (const StereoSignal& s)
{
    ChannelSums sums;
    for (int i = 0; i < s.numSamples; ++i)
    {
        const double l = s.left[i], r = s.right[i];
        sums.lr += l * r;
        sums.ll += l * l;
        sums.rr += r * r;
    }
    return sums;
}

/** Both channels times gain (as scale), and the sums of the result, in one pass. */
void scaleAndSums (const StereoSignal& s, float gain, ChannelSums& sums)
{
    for (int i = 0; i < s.numSamples; ++i)
    {
        const float l = s.left[i] *= gain, r = s.right[i] *= gain;
        sums.lr += static_cast<double> (l) * r;
        sums.ll += static_cast<double> (l) * l;
        sums.rr += static_cast<double> (r) * r;
    }
}

/** Stage 4 after the measurement: the linked gain to -16 LUFS from the channels' levels,
    the soft limiter and the sample-peak safety net. With sums (and both channels), the
    channel sums of the result are taken in the safety net's pass when it scales; true
    when they were. */
bool normalizeToLoudness (const StereoSignal& s, const float levels[2], ChannelSums* sums = nullptr,
                          CancelFlag cancel = nullptr)
{
    const float loudest = std::max ({ -100.0f, levels[0], levels[1] });
    if (loudest <= -100.0f) // digital silence: nothing to raise
        return false;

    // An output under the -70 LUFS gate gets the gain of one right at the gate and no
    // more: the level a quiet render falls short by is kept, and a near-silent noise
    // floor is not lifted into loud hiss.
    const float gainDb = std::min (kMaxLoudnessGainDb, -16.0f - loudest);
    const float gain = std::pow (10.0f, gainDb / 20.0f);
    std::fprintf (stderr, "[Vantelo:Stereo] Stereo-linked LUFS: measured %.1f dB, gain %.2f dB (%.4fx)\n", dbl (loudest),
                  dbl (gainDb), dbl (gain));
    // With every sample at or under the ceiling the limiter's gain would stay at exactly 1.
    float peak = scaleAndPeak (s, gain);
    if (peak > kCeiling)
        peak = softPeakLimit (s, cancel);
    bool summed = false;
    if (peak > kCeiling)
    {
        const float g = gainToCeiling (peak);
        summed = sums != nullptr && bothPresent (s);
        if (summed)
            scaleAndSums (s, g, *sums = {});
        else
            scale (s, g);
        std::fprintf (stderr, "[Vantelo:Stereo] Stereo-linked peak limit: %.4f → scaled by %.4f\n", dbl (peak), dbl (g));
    }
    return summed;
}

/** Stage 5 on the sums of the channels as they are; true when it added mid. */
bool correlationCheck (const StereoSignal& s, const ChannelSums& sums)
{
    const double d = sums.lr, el = sums.ll, er = sums.rr;
    if (el < 1e-10 || er < 1e-10)
        return false;
    const float corr = static_cast<float> (d / (std::sqrt (el) * std::sqrt (er)));
    std::fprintf (stderr, "[Vantelo:Stereo] L/R correlation: %.3f\n", dbl (corr));
    if (! (corr < -0.3f))
        return false;
    const float t = (-corr - 0.3f) / 0.4f;
    const float amount = t < 1.0f ? 0.15f * t : 0.15f;
    for (int i = 0; i < s.numSamples; ++i)
    {
        const float mid = (s.left[i] + s.right[i]) * 0.5f * amount;
        s.left[i] += mid;
        s.right[i] += mid;
    }
    std::fprintf (stderr, "[Vantelo:Stereo] Applied mid-boost (%.1f%%) for mono compatibility (corr=%.3f)\n",
                  dbl (amount * 100.0f), dbl (corr));
    return true;
}

/** Linear trims of stage 6; needed is false when nothing is to be changed. */
struct BalanceTrim
{
    float left = 1.0f, right = 1.0f;
    bool needed = false;
};

/** Stage 6's decision (and its log line) from the channels' sums of squares. */
BalanceTrim balanceTrimFor (const StereoSignal& s, double sl, double sr)
{
    const double rmsL = std::sqrt (sl / s.numSamples), rmsR = std::sqrt (sr / s.numSamples);
    if (! (rmsL > 1e-6 && rmsR > 1e-6))
        return {};
    const float imbalance = 20.0f * std::log10 (static_cast<float> (rmsL / rmsR));
    float trimL = 0.0f, trimR = 0.0f;
    if (imbalance < -1.0f)
        trimL = 0.5f, trimR = -0.5f;
    else if (imbalance > 1.0f)
        trimL = -0.5f, trimR = 0.5f;
    else if (std::abs (imbalance) <= 0.1f)
        return {};
    else
        trimL = -imbalance / 2.0f, trimR = imbalance / 2.0f;

    std::fprintf (stderr, "[Vantelo:StereoBalance] L/R imbalance %+.2f dB → trim L %+.2f / R %+.2f dB (bounded ±0.5)%s\n",
                  dbl (imbalance), dbl (trimL), dbl (trimR),
                  std::abs (imbalance) > 1.0f ? " [CLAMPED — root-cause imbalance >1 dB]" : "");
    return { std::pow (10.0f, trimL / 20.0f), std::pow (10.0f, trimR / 20.0f), true };
}

/** The linked true peak of both channels (the larger estimateTruePeak of the two) while
    another thread finishes their samples from the end towards the start: publish (i)
    says that samples i .. n - 1 are final, finish() that the rest are (or that the writer
    stopped early, which leaves the estimate unused). The peak is read in tiles as soon as
    each tile's samples are final; a maximum does not depend on the order its values are
    taken in, so the tiles give what one pass over the finished channels gives. */
class TruePeakBehindWriter
{
public:
    explicit TruePeakBehindWriter (const StereoSignal& s) : signal (s), finishedFrom (s.numSamples)
    {
        try
        {
            reader = std::async (std::launch::async, [this] { readTiles(); });
        }
        catch (const std::system_error&)
        {
        }
    }

    ~TruePeakBehindWriter() { finish (false); }

    void publish (int first)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            finishedFrom = first;
        }
        ready.notify_one();
    }

    /** Waits for the reader; true with the estimate in peak when every sample was final. */
    bool finish (bool complete, float* peak = nullptr)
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

private:
    /** Tile by tile from the end: the interval peaks of k in [lo, hi) need samples
        lo - 1 .. hi + 1, which estimateTruePeak over them reads (with their magnitudes);
        the tiles cover k = 1 .. n - 3 and so every sample. */
    void readTiles()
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

    const StereoSignal& signal;
    std::mutex mutex;
    std::condition_variable ready;
    int finishedFrom;
    bool stopped = false;
    float result = 0.0f;
    bool done = false;
    std::future<void> reader;
};

/** Stage 7 on the channels as stage 6's trim leaves them (the trim is applied on the way,
    in the same pass). With truePeak (and more than three samples), also the linked true
    peak of its result for stage 8, read while the backward pass is still running; false
    when it was not made that way (then stage 8 measures as usual). */
bool bassMono (const StereoSignal& s, const BalanceTrim& trim, CancelFlag cancel = nullptr, float* truePeak = nullptr)
{
    if (! bothPresent (s))
        return false;
    constexpr float crossoverHz = 200.0f;
    bool measured = false;
    const int n = s.numSamples;
    if (designableBelowNyquist (crossoverHz, s.sampleRate))
    {
        // Mid and side in place; the side loses everything below the crossover through a
        // second-order Butterworth high-pass run forwards and then backwards: the
        // magnitude of a fourth-order Linkwitz-Riley high-pass with zero phase, so the
        // side above the crossover stays aligned with the untouched mid and identical
        // channels (no side) come out exactly as they went in. A trim factor of 1 leaves
        // a sample as it is.
        const auto highPass = iir::highPass<double> (s.sampleRate, crossoverHz, std::sqrt (2.0) / 2.0);
        IirSection<double> forward (highPass), backward (highPass);
        const bool forwardDone = forward.runUnlessCancelled ( // left becomes the mid, right the forward-filtered side
            n,
            [&] (int i) {
                const float l = s.left[i] * trim.left, r = s.right[i] * trim.right;
                s.left[i] = (l + r) * 0.5f;
                return static_cast<double> ((l - r) * 0.5f);
            },
            [&] (int i, double y) { s.right[i] = static_cast<float> (y); }, cancel);
        if (! forwardDone)
            return false;
        const auto input = [&] (int j) { return static_cast<double> (s.right[n - 1 - j]); };
        const auto output = [&] (int j, double y) {
            const int i = n - 1 - j;
            const float mid = s.left[i];
            const float sideHigh = static_cast<float> (y);
            s.left[i] = mid + sideHigh;
            s.right[i] = mid - sideHigh;
        };
        if (truePeak == nullptr || n <= 3)
            backward.runUnlessCancelled (n, input, output, cancel); // backwards through the side, then back to left/right
        else
        {
            // The same pass in blocks, each handed to the true-peak reader once written.
            TruePeakBehindWriter reader (s);
            bool complete = true;
            for (int start = 0; start < n; start += kCancelCheckInterval)
            {
                const int count = std::min (kCancelCheckInterval, n - start);
                if (! backward.runUnlessCancelled (
                        count, [&] (int j) { return input (start + j); }, [&] (int j, double y) { output (start + j, y); }, cancel))
                {
                    complete = false;
                    break;
                }
                reader.publish (n - start - count);
            }
            measured = reader.finish (complete, truePeak);
        }
    }
    else if (trim.needed)
        for (int i = 0; i < n; ++i)
        {
            s.left[i] *= trim.left;
            s.right[i] *= trim.right;
        }
    std::fprintf (stderr, "[Vantelo:Stereo] Applied bass mono-ification (<%.0fHz centered)\n", dbl (crossoverHz));
    return measured;
}

/** VANTELO_LIMITER_MODE=brickwall: the look-ahead limiter ends the mastering. */
bool brickwallMode()
{
    const char* mode = std::getenv ("VANTELO_LIMITER_MODE");
    return mode != nullptr && std::strcmp (mode, "brickwall") == 0;
}

/** Stage 8 (without the brickwall mode) once the linked true peak of more than three
    samples is known. The cubic estimate can read low, so the oversampled reading a meter
    takes from the file must end under the ceiling too. The saved file adds a 24-bit
    dither and rounds, together under two steps a sample, which the interpolation can
    double: that reading stays that far under -1 dBTP so the file itself reads no higher.
    Where the estimate's own gain already achieves this, it is the gain applied. */
void finalCeiling (const StereoSignal& s, float estimate)
{
    constexpr float fileCeiling = kCeiling - 5.0f / 8388608.0f;
    float oversampled[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { oversampled[x == s.left ? 0 : 1] = oversampledTruePeak (x, s.numSamples); });
    const float reading = std::max (oversampled[0], oversampled[1]);
    const float peak = std::max (estimate, reading);
    float g = estimate > kCeiling ? gainToCeiling (estimate) : 1.0f;
    if (reading * g > fileCeiling)
        g = gainToCeiling (reading, fileCeiling);
    if (g == 1.0f)
    {
        std::fprintf (stderr, "[Vantelo:Stereo] Final ceiling: true peak %.4f (%.1f dBTP) — OK\n", dbl (peak),
                      20.0 * std::log10 (std::max (1e-10, dbl (peak))));
        return;
    }
    scale (s, g);
    std::fprintf (stderr, "[Vantelo:Stereo] Final ceiling: true peak %.4f (%.1f dBTP) → scaled by %.4f to -1 dBTP\n", dbl (peak),
                  20.0 * std::log10 (dbl (peak)), dbl (g));
}

} // namespace

void stereoTameResonances (const StereoSignal& s, CancelFlag cancel)
{
    if (! present (s))
        return;
    float* channels[2] = { s.left, s.right };
    tameResonances (
        channels, 2, s.numSamples, s.sampleRate, 5.0f,
        [] (float f, float energy, float mean, float cut) {
            std::fprintf (stderr, "[Vantelo:Stereo] tameResonances: band %.0f Hz — energy %.4f vs avg %.4f, cut %.1f%%\n", dbl (f),
                          dbl (energy), dbl (mean), dbl (cut * 100.0f));
        },
        cancel);
}

void applyToneEqStage (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness, CancelFlag cancel)
{
    const SpectralProfile current = measureSpectralProfile (s.left, s.right, s.numSamples, s.sampleRate);
    const SpectralProfile target = computeTargetProfile (current, inputProfile, brightness);
    const bool hfGate = inputProfile.high > -45.0f;
    std::fprintf (stderr,
                  "[Vantelo:MasterEQ] pre-EQ profile: low=%+.1f mid=%+.1f high=%+.1f bass/mid=%+.1f dB (input ratio %+.1f dB, "
                  "target %+.1f dB, HF gate=%s)\n",
                  dbl (current.low), dbl (current.mid), dbl (current.high), dbl (current.lowMinusMid),
                  dbl (inputProfile.lowMinusMid), dbl (target.lowMinusMid), hfGate ? "ON" : "OFF");
    const ToneEqGains gains = designableToneEqGains (computeToneEqGains (current, target, hfGate, brightness), s.sampleRate);
    if (std::abs (gains.low) > 0.05f || std::abs (gains.mid) > 0.05f || std::abs (gains.high) > 0.05f)
    {
        float* channels[2] = {};
        int count = 0;
        forEachChannel (s, [&] (float* x) { channels[count++] = x; });
        juce::AudioBuffer<float> view (channels, count, s.numSamples); // refers to the samples, no copy
        applyMasterToneEQ (view, s.sampleRate, gains, cancel);
    }
    else
        std::fprintf (stderr, "[Vantelo:MasterEQ] no correction needed (deviation < 1 dB)\n");
}

void applyMasterLowCut (const StereoSignal& s)
{
    if (s.numSamples > 0)
    {
        const auto coefficients = iir::highPass (static_cast<double> (s.sampleRate), 50.0f, 0.70710677f);
        forEachChannelConcurrently (s, [&] (float* x) {
            LowCut lowCut (coefficients);
            for (int i = 0; i < s.numSamples; ++i)
                x[i] = lowCut (x[i]);
        });
    }
    logLowCut();
}

float measureChannelLoudness (const float* x, int n, int sr)
{
    if (x == nullptr || n <= 0 || sr <= 0)
        return -100.0f;
    const int block = static_cast<int> (sr * 0.4);
    if (n < block || block < 1)
        return shortChannelLoudness (x, n, sr);
    const int hop = std::max (1, static_cast<int> (sr * 0.1));
    KWeighting k (sr);
    int i = 0;
    return gatedLoudness (kWeightedBlockPowers (n, block, hop, [&] { return k.process (x[i++]); }));
}

void stereoLufsNormalize (const StereoSignal& s)
{
    if (! present (s))
        return;
    float levels[2] = { -100.0f, -100.0f };
    forEachChannelConcurrently (s, [&] (float* x) {
        levels[x == s.left ? 0 : 1] = measureChannelLoudness (x, s.numSamples, s.sampleRate);
    });
    normalizeToLoudness (s, levels);
}

void stereoCorrelationCheck (const StereoSignal& s)
{
    if (bothPresent (s))
        correlationCheck (s, channelSums (s));
}

void stereoBalanceTrim (const StereoSignal& s)
{
    if (! bothPresent (s))
        return;
    const ChannelSums sums = channelSums (s);
    const BalanceTrim trim = balanceTrimFor (s, sums.ll, sums.rr);
    if (trim.needed)
        for (int i = 0; i < s.numSamples; ++i)
        {
            s.left[i] *= trim.left;
            s.right[i] *= trim.right;
        }
}

void stereoBassMono (const StereoSignal& s)
{
    bassMono (s, BalanceTrim {});
}

void stereoFinalCeiling (const StereoSignal& s)
{
    if (brickwallMode())
    {
        stereoFinalLimiter (s);
        return;
    }
    if (s.numSamples <= 3 || ! present (s))
        return;
    float peaks[2] = {};
    forEachChannelConcurrently (s, [&] (float* x) { peaks[x == s.left ? 0 : 1] = estimateTruePeak (x, s.numSamples); });
    finalCeiling (s, std::max (peaks[0], peaks[1]));
}

void stereoFinalLimiter (const StereoSignal& s)
{
    const int n = s.numSamples;
    if (n <= 3 || ! present (s))
        return;
    const float release = std::exp (-1.0f / (static_cast<float> (s.sampleRate) * 0.4f));
    const int L = std::max (1, std::min (n - 1, static_cast<int> (s.sampleRate * 0.005)));
    const int blocks = (n + L - 1) / L;

    // The envelope at i is the largest linked peak from i to the end of the next
    // L-block (to the end of its own block when i starts one), so a peak is always seen
    // at least L samples ahead. Block maxima first; then block by block the suffix
    // maxima, the gains, and the scaling of the block before (whose samples the Hermite
    // values at this block's start still read unscaled).
    // A block maximum ignores NaN peaks as std::max (max, t) does, so it is peakOf the
    // (non-negative) peaks; the two halves of the blocks are scanned on two threads.
    std::vector<float> blockMax (static_cast<size_t> (blocks), 0.0f);
    splitInTwo (blocks, n >= (1 << 16), [&] (int from, int to) {
        std::vector<float> t (static_cast<size_t> (L));
        for (int m = from; m < to; ++m)
        {
            const int len = std::min (L, n - m * L);
            linkedTruePeaks (s, m * L, len, t.data());
            blockMax[static_cast<size_t> (m)] = peakOf (t.data(), len, 0.0f);
        }
    });

    std::vector<float> peaks (static_cast<size_t> (L)), suffix (static_cast<size_t> (L)), gains (static_cast<size_t> (L)),
        pending (static_cast<size_t> (L));
    int pendingStart = 0, pendingLength = 0;
    const auto applyPending = [&] {
        forEachChannel (s, [&] (float* x) {
            for (int j = 0; j < pendingLength; ++j)
                x[pendingStart + j] *= pending[static_cast<size_t> (j)];
        });
    };

    float e = 1.0f, maxReductionDb = 0.0f;
    int64_t reduced = 0;
    for (int m = 0; m < blocks; ++m)
    {
        const int start = m * L;
        const int len = std::min (L, n - start);
        linkedTruePeaks (s, start, len, peaks.data());
        for (int j = len - 1; j >= 0; --j)
        {
            const float t = peaks[static_cast<size_t> (j)];
            suffix[static_cast<size_t> (j)] = j == len - 1 ? t : std::max (t, suffix[static_cast<size_t> (j + 1)]);
        }
        const float nextMax = m + 1 < blocks ? blockMax[static_cast<size_t> (m + 1)] : 0.0f;
        for (int j = 0; j < len; ++j)
        {
            const float V = j == 0 ? suffix[0] : std::max (suffix[static_cast<size_t> (j)], nextMax);
            float h;
            if (V > kKneeStart)
            {
                float T = kCeiling / V;
                if (V <= kCeiling)
                {
                    const float u = (V - kKneeStart) / 0.096922696f;
                    T = (kCeiling / V) * u * u + (1.0f - u * u);
                }
                h = e > T ? T : e * release + T * (1.0f - release);
            }
            else
                h = e > 1.0f ? 1.0f : e * release + (1.0f - release);
            gains[static_cast<size_t> (j)] = h;
            if (h < 0.999f)
            {
                ++reduced;
                maxReductionDb = std::max (maxReductionDb, -20.0f * std::log10 (std::max (1e-6f, h)));
            }
            e = h;
        }
        applyPending();
        std::swap (pending, gains);
        pendingStart = start;
        pendingLength = len;
    }
    applyPending();

    const float c = samplePeak (s);
    if (c > kCeiling)
    {
        scale (s, gainToCeiling (c));
        std::fprintf (stderr, "[Vantelo:Stereo] Brickwall residual clamp: %.4f → %.4f\n", dbl (c), dbl (kCeiling));
    }
    std::fprintf (stderr, "[Vantelo:Stereo] Brickwall limiter: %.1f%% samples reduced, max GR %.2f dB, look-ahead %dms, release %.0fms\n",
                  static_cast<double> (reduced) * 100.0 / n, dbl (maxReductionDb),
                  static_cast<int> (static_cast<int64_t> (L) * 1000 / s.sampleRate), 400.0);
}

void applyMasterFade (const StereoSignal& s, float fadeInSeconds, float fadeOutSeconds)
{
    const int n = s.numSamples;
    if (n <= 3 || ! present (s))
        return;
    const int sr = s.sampleRate;
    const int B = std::max (sr, 1);
    const int N = n / B;
    const int Q = n / 4;
    const int fi = std::min (Q, std::max (0, static_cast<int> (std::min (fadeInSeconds * static_cast<float> (sr), 2.0e9f))));
    int fo = std::min (Q, std::max (0, static_cast<int> (std::min (fadeOutSeconds * static_cast<float> (sr), 2.0e9f))));

    if (N > 8)
    {
        // Levels of whole seconds; a quiet tail after the last two loud seconds gets a
        // longer fade-out.
        const std::vector<float> levels = blockLevels (s, B, N);
        std::vector<float> audible;
        for (float l : levels)
            if (l > 1e-5f)
                audible.push_back (l);
        if (! audible.empty())
        {
            std::sort (audible.begin(), audible.end());
            const size_t a = audible.size();
            const float H = 0.71f * audible[std::min (a - 1, (15 * a) / 25)];
            int bodyEnd = N;
            for (int j = N - 1; j >= 1; --j)
                if (levels[static_cast<size_t> (j)] >= H && levels[static_cast<size_t> (j - 1)] >= H)
                {
                    bodyEnd = j + 1;
                    break;
                }
            const int64_t tail = n - std::min<int64_t> (n, static_cast<int64_t> (bodyEnd) * B);
            if (tail >= fo)
            {
                const int64_t longest = std::min<int64_t> (static_cast<int64_t> (n * 0.3), static_cast<int64_t> (sr * 60.0));
                fo = static_cast<int> (std::min<int64_t> (tail, std::max<int64_t> (fo, longest)));
            }
        }
    }

    // Each gain is worked out once for both channels.
    for (int j = 0; j < fi; ++j)
    {
        const float g = sigmoidFade (j, fi);
        forEachChannel (s, [&] (float* x) { x[j] *= g; });
    }
    for (int j = 0; j < fo; ++j)
    {
        const float g = sigmoidFade (j, fo);
        forEachChannel (s, [&] (float* x) { x[n - 1 - j] *= g; });
    }
    std::fprintf (stderr, "[Vantelo:Stereo] Master fade: in=%.2fs out=%.2fs (sigmoid, post-ceiling)\n",
                  static_cast<double> (fi) / sr, static_cast<double> (fo) / sr);
}

bool masterStereo (const StereoSignal& s, const SpectralProfile& inputProfile, int brightness, const MasteringHooks& hooks)
{
    const auto report = [&hooks] (float fraction, const char* stage) {
        if (hooks.report)
            hooks.report (fraction, stage);
    };
    const auto flush = [&hooks] {
        if (hooks.flush)
            hooks.flush();
    };
    const auto cancelled = [&hooks] { return cancelRequested (hooks.cancel); };

    report (0.93f, "Taming resonances...");
    stereoTameResonances (s, hooks.cancel);
    if (cancelled())
        return false;
    flush();
    report (0.94f, "Master tone EQ...");
    applyToneEqStage (s, inputProfile, brightness, hooks.cancel);
    if (cancelled())
        return false;
    flush();
    // From here on stages that stream over the same samples share passes: the low-cut
    // with the loudness measurement, the correlation and balance sums with the loudness
    // stage's last pass (where it has one after the limiter), the balance trim with bass
    // mono's forward pass; the correlation sums serve the balance trim when the
    // correlation check left the samples alone. Every sample
    // and log line comes out as the stages one by one make them.
    report (0.945f, "Master low-cut...");
    float levels[2] = { -100.0f, -100.0f };
    if (s.numSamples > 0)
        forEachChannelConcurrently (s, [&] (float* x) {
            levels[x == s.left ? 0 : 1] = lowCutAndMeasureLoudness (x, s.numSamples, s.sampleRate, hooks.cancel);
        });
    logLowCut();
    if (cancelled())
        return false;
    report (0.95f, "Normalizing stereo...");
    ChannelSums sums;
    const bool summed = present (s) && normalizeToLoudness (s, levels, &sums, hooks.cancel);
    if (cancelled())
        return false;
    flush();
    report (0.96f, "Finalizing stereo...");
    BalanceTrim trim;
    if (bothPresent (s))
    {
        if (! summed)
            sums = channelSums (s);
        if (correlationCheck (s, sums))
            sums = channelSums (s);
        trim = balanceTrimFor (s, sums.ll, sums.rr);
    }
    if (cancelled())
        return false;
    flush();
    // The ceiling's true peak is read behind bass mono's last pass, on another thread.
    float truePeak = 0.0f;
    const bool peakKnown = bassMono (s, trim, hooks.cancel, brickwallMode() ? nullptr : &truePeak);
    if (cancelled())
        return false;
    flush();
    if (peakKnown)
        finalCeiling (s, truePeak);
    else
        stereoFinalCeiling (s);
    if (cancelled())
        return false;
    flush();
    report (0.97f, "Applying fade...");
    applyMasterFade (s, 3.5f, 3.5f);
    if (cancelled())
        return false;
    flush();
    report (0.98f, "Finalizing...");
    return true;
}
} // namespace vantelo

namespace vantelo
{
float raiseQuietMono (float* x, int numSamples)
{
    if (x == nullptr || numSamples <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    const double meanSquare = sum / numSamples;
    constexpr double silence = 1.0e-12; // -120 dBFS: nothing to raise
    if (meanSquare < silence)
        return 0.0f;
    const double level = 10.0 * std::log10 (meanSquare);
    if (level >= kMonoLevelFloor)
        return 0.0f;
    const float gainDb = std::min (kMaxLoudnessGainDb, static_cast<float> (kMonoLevelFloor - level));
    float gain = std::pow (10.0f, gainDb / 20.0f);
    const float peak = peakOf (x, numSamples, 0.0f);
    if (peak * gain > kCeiling)
        gain = gainToCeiling (peak);
    if (! (gain > 1.0f))
        return 0.0f;
    for (int i = 0; i < numSamples; ++i)
        x[i] *= gain;
    const float applied = 20.0f * std::log10 (gain);
    std::fprintf (stderr, "[Vantelo:Chain] Quiet mono result: RMS %.1f dBFS, raised %.2f dB\n", level, dbl (applied));
    return applied;
}
} // namespace vantelo
