#include "render/peak_limiter.h"

#include "core/large_pages.h"
#include "render/true_peak.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace vantelo
{

namespace
{
/** The -2 dBFS start of the final limiter's knee. */
constexpr float kKneeStart = 0.7943282f;

/** peak[j] = std::max (|first[j]|, |second[j]|) (|first[j]| alone without second), four a
    step: _mm_max_ps (b, a) returns a unless a < b, which is what std::max (a, b) returns. */
void linkedPeaks (const float* first, const float* second, float* peak, int n) noexcept
{
    int j = 0;
    if (second != nullptr)
    {
        for (; j + 4 <= n; j += 4)
            _mm_storeu_ps (peak + j, _mm_max_ps (magnitudeOf (_mm_loadu_ps (second + j)), magnitudeOf (_mm_loadu_ps (first + j))));
        for (; j < n; ++j)
            peak[j] = std::max (std::abs (first[j]), std::abs (second[j]));
        return;
    }
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps (peak + j, magnitudeOf (_mm_loadu_ps (first + j)));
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

/** The soft limiter over one signal. Sample i is scaled by a gain that follows the
    largest linked peak of i .. i + a. Every peak is read before its sample is scaled
    (samples from i on are untouched when i is reached), so the targets can be worked out
    ahead of the gains: one span on a helper thread while the gains of the span before
    are applied here, which only g's own recursion keeps serial. Each span starts a
    thread, and on a busy machine a new thread can wait milliseconds for a core while this
    one waits for it: a long output is cut into at most about 32 spans. What is worked out
    depends on the chunks alone, never on the spans. */
class SoftPeakLimiter
{
public:
    explicit SoftPeakLimiter (const StereoSignal& s)
        : n (s.numSamples),
          a (s.sampleRate > 399 ? s.sampleRate / 200 : 1),
          span (std::max (1 << 17, static_cast<int> ((int64_t { n } / 32 + chunk) / chunk * chunk))),
          attack (std::exp (-1.0f / (static_cast<float> (s.sampleRate) * 0.001f))),
          release (std::exp (-1.0f / (static_cast<float> (s.sampleRate) * 0.3f))),
          // With one channel missing the present one is linked with itself.
          first (s.left != nullptr ? s.left : s.right),
          second (s.left != nullptr && s.right != nullptr ? s.right : nullptr)
    {
        // A span is whole chunks: each chunk's all-one flag covers exactly its targets.
        assert (span % chunk == 0 && span >= chunk);
        assert (n <= 0 || first != nullptr);
    }

    /** Limits the whole signal (up to a cancel) and returns the sample peak of the result;
        limited (end) once samples 0 .. end - 1 are final. */
    float run (CancelFlag cancel, const std::function<void (int end)>& limited)
    {
        Targets current (span), next (span);
        prepare (0, current);
        for (int start = 0; start < n && ! cancelRequested (cancel); start += span)
        {
            // apply writes only samples before start + span, which prepare never reads.
            if (n - start > span)
                bothAtOnce (
                    true, [&, start] { prepare (start + span, next); }, [&, start] { apply (start, current); });
            else
                apply (start, current);
            if (limited)
                limited (std::min (n, start + span));
            std::swap (current, next);
        }
        if (gMin < 1.0f)
            std::fprintf (
                stderr, "[Vantelo:Stereo] Soft peak limiter: max reduction %.1f dB\n", 20.0 * std::log10 (stereo::dbl (gMin)));
        return outputPeak;
    }

private:
    static constexpr int chunk = 1 << 13;

    /** The targets of one span, chunk by chunk, and which chunks have every target at 1. */
    struct Targets
    {
        explicit Targets (int length) : values (static_cast<size_t> (length)), allOne (static_cast<size_t> (length / chunk)) {}
        LargePageVector<float> values;
        std::vector<unsigned char> allOne;
        std::vector<float> peak, prefix, suffix; // sized by prepare
    };

    /** The targets of the span from start; reads samples only, so it can run beside apply. */
    void prepare (int start, Targets& t) const
    {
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
            linkedPeaks (first + c0, second != nullptr ? second + c0 : nullptr, t.peak.data(), ext);
            runningMaxima (t, ext);
            windowTargets (t.suffix.data(), t.prefix.data(), a, ext, len, targets);
        }
    }

    /** Per block of a + 1 peaks a running maximum from the block's start and one from its
        end: each window is covered by one suffix and one prefix. */
    void runningMaxima (Targets& t, int ext) const
    {
        const int w = a + 1;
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
    }

    /** The gains of the span from start applied, with the sample peak of the result taken
        chunk by chunk while each is still in the cache. */
    void apply (int start, const Targets& t)
    {
        const int length = std::min (span, n - start);
        for (int o = 0; o < length; o += chunk)
        {
            const int c0 = start + o;
            const int len = std::min (chunk, length - o);
            if (t.allOne[static_cast<size_t> (o / chunk)] != 0)
                releaseChunk (c0, len);
            else
                followTargets (c0, len, t.values.data() + o);
            outputPeak = peakOf (first + c0, len, second != nullptr ? peakOf (second + c0, len, outputPeak) : outputPeak);
        }
    }

    /** A chunk with every target at 1: g only releases towards 1 (at exactly 1 the update
        keeps it there), and from 0.9999 on it is applied as 1, which leaves the samples as
        they are. In single precision the release stops changing g after a while (often
        below 0.9999): from then on every gain is the same. */
    void releaseChunk (int c0, int len)
    {
        int j = 0;
        bool settled = false;
        {
            // g and its smallest value in locals (as in followTargets).
            float* const out = gains.data();
            float gain = g, least = gMin;
            for (; j < len && gain < 0.9999f; ++j)
            {
                const float next = release * (gain - 1.0f) + 1.0f;
                if (next == gain)
                {
                    settled = true;
                    break;
                }
                gain = next;
                const float applied = gain < 0.9999f ? gain : 1.0f;
                out[j] = applied;
                least = std::min (least, applied);
            }
            g = gain, gMin = least;
        }
        applyGains (c0, j);
        if (settled) // g < 0.9999 here, applied as it is to the rest of the chunk
        {
            gMin = std::min (gMin, g);
            stereo::scaleAndPeak (first + c0 + j, len - j, g, 0.0f);
            if (second != nullptr)
                stereo::scaleAndPeak (second + c0 + j, len - j, g, 0.0f);
            return;
        }
        for (; j < len && g != 1.0f; ++j)
        {
            const float next = release * (g - 1.0f) + 1.0f;
            if (next == g)
                break;
            g = next;
        }
    }

    /** The gains first, then the samples. A gain of 0.9999 or more leaves its sample as it
        is, which a factor of 1 does exactly. */
    void followTargets (int c0, int len, const float* targets)
    {
        // g and its smallest value in locals: kept in the members, every gain written (a
        // float the compiler must assume could be one of them) would send g's recursion
        // through a store and a load.
        float* const out = gains.data();
        float gain = g, least = gMin;
        for (int j = 0; j < len; ++j)
        {
            const float T = targets[j];
            if (! (T == 1.0f && gain == 1.0f)) // otherwise the update would leave g at exactly 1
            {
                // Both candidates, then the choice: the comparison is off g's own chain.
                const float d = gain - T;
                const float attacked = attack * d + T, released = release * d + T;
                gain = T < gain ? attacked : released;
            }
            const float applied = gain < 0.9999f ? gain : 1.0f;
            out[j] = applied;
            least = std::min (least, applied);
        }
        g = gain, gMin = least;
        applyGains (c0, len);
    }

    void applyGains (int c0, int count)
    {
        multiply (first + c0, gains.data(), count);
        if (second != nullptr)
            multiply (second + c0, gains.data(), count);
    }

    const int n, a, span;
    const float attack, release;
    float* const first;
    float* const second;
    std::vector<float> gains = std::vector<float> (chunk);
    float g = 1.0f, gMin = 1.0f, outputPeak = 0.0f;
};
} // namespace

float softPeakLimit (const StereoSignal& s, CancelFlag cancel, const std::function<void (int end)>& limited)
{
    return SoftPeakLimiter (s).run (cancel, limited);
}

void stereoFinalLimiter (const StereoSignal& s)
{
    const int n = s.numSamples;
    if (n <= 3 || ! stereo::present (s))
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
    stereo::splitInTwo (blocks, n >= kSplitMinSamples, [&] (int from, int to) {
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
        stereo::forEachChannel (s, [&] (float* x) {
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

    const float c = stereo::samplePeak (s);
    if (c > kCeiling)
    {
        stereo::scale (s, stereo::gainToCeiling (c));
        std::fprintf (stderr, "[Vantelo:Stereo] Brickwall residual clamp: %.4f → %.4f\n", stereo::dbl (c), stereo::dbl (kCeiling));
    }
    std::fprintf (stderr,
                  "[Vantelo:Stereo] Brickwall limiter: %.1f%% samples reduced, max GR %.2f dB, look-ahead %dms, release %.0fms\n",
                  static_cast<double> (reduced) * 100.0 / n,
                  stereo::dbl (maxReductionDb),
                  static_cast<int> (static_cast<int64_t> (L) * 1000 / s.sampleRate),
                  400.0);
}
} // namespace vantelo
