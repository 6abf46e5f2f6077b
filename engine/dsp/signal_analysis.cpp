#include "dsp/signal_analysis.h"

#include "dsp/iir_section.h"
#include "dsp/sample_peak.h"
#include "core/wide_simd.h"
#include "core/stereo_concurrency.h"

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <vector>

namespace vantelo
{
void analyzeAudio (const float* samples, int count, float& peak, float& rms, int& nonZero)
{
    peak = 0.0f;
    rms = 0.0f;
    nonZero = 0;
    if (count <= 0)
        return;
    // The running figures in locals: written through the references, which the compiler
    // must assume may point into the samples, every sample would wait on a store and a load.
    double sum = 0.0;
    float largest = 0.0f;
    int heard = 0;
    for (int i = 0; i < count; ++i)
    {
        const float a = std::abs (samples[i]);
        largest = std::max (largest, a);
        sum += static_cast<double> (samples[i]) * samples[i];
        heard += a > 1e-4f ? 1 : 0;
    }
    peak = largest;
    nonZero = heard;
    rms = static_cast<float> (std::sqrt (sum / count));
}

void computeBandEnergies (const float* samples, int count, int sampleRate, float& low, float& mid, float& high)
{
    low = mid = high = 0.0f;
    const int n = std::min (count, 4096);
    if (n <= 0)
        return;
    const int order = n > 1 ? static_cast<int> (std::floor (std::log2 (static_cast<double> (n)))) : 0;
    juce::dsp::FFT fft (order);
    std::vector<float> buffer (static_cast<size_t> (2 * n), 0.0f);
    const int start = count - n < 2 ? 0 : (count - n) / 2;
    for (int i = 0; i < n; ++i)
        buffer[static_cast<size_t> (i)] = samples[start + i]
            * static_cast<float> (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / n)));
    fft.performRealOnlyForwardTransform (buffer.data());

    // Bins past the transform's own size (short inputs that are not a power of two) read
    // the zeroed tail of the buffer and add nothing.
    for (int j = 1; j <= n / 2; ++j)
    {
        const float f = static_cast<float> (sampleRate) / static_cast<float> (n) * static_cast<float> (j);
        const float re = buffer[static_cast<size_t> (2 * j)];
        const float im = buffer[static_cast<size_t> (2 * j + 1)];
        const float power = re * re + im * im;
        if (f < 500.0f)
            low += power;
        else if (f < 2000.0f)
            mid += power;
        else
            high += power;
    }
    const float total = low + mid + high;
    if (total > 0.0f)
    {
        low /= total;
        mid /= total;
        high /= total;
    }
}

float computeBlockRmsVariance (const float* samples, int count, int blockSize)
{
    if (blockSize <= 0)
        return 0.0f;
    const int blocks = count / blockSize;
    if (blocks < 2)
        return 0.0f;
    std::vector<float> levels (static_cast<size_t> (blocks));
    for (int b = 0; b < blocks; ++b)
    {
        double sum = 0.0;
        const float* x = samples + static_cast<size_t> (b) * static_cast<size_t> (blockSize);
        for (int i = 0; i < blockSize; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        levels[static_cast<size_t> (b)] = std::sqrt (static_cast<float> (sum / blockSize));
    }
    float mean = 0.0f;
    for (float r : levels)
        mean += r;
    mean /= static_cast<float> (blocks);
    float v = 0.0f;
    for (float r : levels)
        v += (r - mean) * (r - mean);
    return mean > 1e-8f ? v / static_cast<float> (blocks) / (mean * mean) : 0.0f;
}

namespace
{
/** The bands the resonance tamer cuts, each with its filter (its state carried from one
    stretch of a channel to the next) and the depth of its cut. */
struct ResonanceCuts
{
    std::vector<IirSection<float>> filters;
    std::vector<float> depths;
};

/** The part of tameResonances' measurement that lies in: the centred 30 s of the
    channels, from start on for w samples. */
struct ResonanceWindow
{
    int start, w;
};

ResonanceWindow resonanceWindow (int numSamples, int sampleRate) noexcept
{
    const int w = static_cast<int> (std::min<int64_t> (numSamples, int64_t { 30 } * sampleRate));
    return { (numSamples - w) / 2, w };
}

/** The coefficients of the resonance probes, four probes to a register. */
struct ProbeBank
{
    const __m128 *B0, *B1, *B2, *A1, *A2;
};

/** Adds the squares of every probe's output over x[0 .. w - 1] (each probe from rest) to
    sumPairs, sample after sample. Lane p does exactly the scalar section's arithmetic. */
[[gnu::always_inline]] inline void addProbeSums (const ProbeBank& bank, const float* x, int w, __m128d (&sumPairs)[6]) noexcept
{
    __m128 B0[3], B1[3], B2[3], A1[3], A2[3];
    for (int v = 0; v < 3; ++v)
        B0[v] = bank.B0[v], B1[v] = bank.B1[v], B2[v] = bank.B2[v], A1[v] = bank.A1[v], A2[v] = bank.A2[v];
    __m128d sums[6];
    for (int pair = 0; pair < 6; ++pair)
        sums[pair] = sumPairs[pair];
    __m128 S1[3] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
    __m128 S2[3] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
    for (int i = 0; i < w; ++i)
    {
        const __m128 in = _mm_set1_ps (x[i]);
#pragma GCC unroll 3
        for (int v = 0; v < 3; ++v)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (B0[v], in), S1[v]);
            S1[v] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (B1[v], in), _mm_mul_ps (A1[v], y)), S2[v]);
            S2[v] = _mm_sub_ps (_mm_mul_ps (B2[v], in), _mm_mul_ps (A2[v], y));
            const __m128d low = _mm_cvtps_pd (y), high = _mm_cvtps_pd (_mm_movehl_ps (y, y));
            sums[2 * v] = _mm_add_pd (sums[2 * v], _mm_mul_pd (low, low));
            sums[2 * v + 1] = _mm_add_pd (sums[2 * v + 1], _mm_mul_pd (high, high));
        }
    }
    for (int pair = 0; pair < 6; ++pair)
        sumPairs[pair] = sums[pair];
}

/** addProbeSums with the same four-lane instructions in their longer encoding, which
    reaches twice as many vector registers: the coefficients, states and sums of twelve
    probes all fit, where with sixteen registers the states and sums go through memory
    every sample and each sample's recursion waits on a store and a load. */
__attribute__ ((target ("avx512f,avx512vl"))) void addProbeSumsInRegisters (const ProbeBank& bank, const float* x, int w,
                                                                            __m128d (&sumPairs)[6]) noexcept
{
    addProbeSums (bank, x, w, sumPairs);
}

/** tameResonances' measurement and decisions (with their onCut calls); reads only the
    window. Needs numSamples, numChannels and sampleRate above 0. */
ResonanceCuts findResonances (const float* const* channels, int numChannels, int numSamples, int sampleRate, float k,
                              const ResonanceCutFn& onCut)
{
    static constexpr float probes[10] = { 100.0f, 200.0f, 400.0f, 630.0f, 1000.0f, 1500.0f, 2500.0f, 5000.0f, 8000.0f, 12000.0f };
    const double sr = sampleRate;
    const auto [start, w] = resonanceWindow (numSamples, sampleRate);

    // All probes in one pass over each channel, four probes to a register: lane p does
    // exactly the scalar section's arithmetic, and each probe's sum still adds channel
    // after channel, sample after sample, in double precision. Lanes past the last
    // designable probe have zero coefficients and are never read.
    float coefficients[5][12] = {};
    int probeOf[10];
    int used = 0;
    for (int b = 0; b < 10; ++b)
        if (designableBelowNyquist (probes[b], sampleRate)) // an unstable probe would read inf or NaN and stop every cut
        {
            const IirSection<float> bandPass (iir::bandPass (static_cast<double> (sr), probes[b], 2.0f));
            const float values[5] = { bandPass.b0, bandPass.b1, bandPass.b2, bandPass.a1, bandPass.a2 };
            for (int c = 0; c < 5; ++c)
                coefficients[c][used] = values[c];
            probeOf[used++] = b;
        }
    __m128 B0[3], B1[3], B2[3], A1[3], A2[3];
    for (int v = 0; v < 3; ++v)
    {
        B0[v] = _mm_loadu_ps (coefficients[0] + 4 * v), B1[v] = _mm_loadu_ps (coefficients[1] + 4 * v);
        B2[v] = _mm_loadu_ps (coefficients[2] + 4 * v), A1[v] = _mm_loadu_ps (coefficients[3] + 4 * v);
        A2[v] = _mm_loadu_ps (coefficients[4] + 4 * v);
    }
    __m128d sumPairs[6] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(),
                            _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    const ProbeBank bank { B0, B1, B2, A1, A2 };
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
        {
            if (hasManyVectorRegisters())
                addProbeSumsInRegisters (bank, channels[c] + start, w, sumPairs);
            else
                addProbeSums (bank, channels[c] + start, w, sumPairs);
        }
    double sums[12];
    for (int pair = 0; pair < 6; ++pair)
        _mm_storeu_pd (sums + 2 * pair, sumPairs[pair]);
    float energy[10] = {};
    for (int p = 0; p < used; ++p)
        energy[probeOf[p]] = static_cast<float> (std::sqrt (sums[p] / (static_cast<double> (w) * numChannels)));
    float mean = 0.0f;
    for (float e : energy)
        mean += e;
    mean /= 10.0f;

    ResonanceCuts found;
    for (int b = 0; b < 10; ++b)
    {
        if (! (mean > 1e-8f && energy[b] > k * mean))
            continue;
        const float cut = 1.0f - std::max (0.5f, 2.0f * mean / energy[b]);
        if (onCut)
            onCut (probes[b], energy[b], mean, cut);
        found.filters.emplace_back (iir::bandPass (static_cast<double> (sr), probes[b], 4.0f));
        found.depths.push_back (cut);
    }
    return found;
}

/** The cuts, band after band, over samples from .. to - 1 of one channel, the filters'
    states carried on from the stretch before. Each band's filter is causal and fed the
    sample as the bands before left it, so every sample can pass all bands in turn in one
    pass. False once cancel was seen (the rest left uncut). */
bool cutResonances (ResonanceCuts& cuts, float* x, int from, int to, CancelFlag cancel)
{
    const size_t bands = cuts.depths.size();
    if (bands == 1) // the usual case, with the filter's state kept in registers
    {
        const float cut = cuts.depths[0];
        float* const at = x + from;
        return cuts.filters[0].runUnlessCancelled (
            to - from, [at] (int i) { return at[i]; }, [at, cut] (int i, float y) { at[i] -= cut * y; }, cancel);
    }
    for (int i = from; i < to; ++i)
    {
        if (cancelRequestedAt (i, cancel))
            return false;
        float v = x[i];
        for (size_t b = 0; b < bands; ++b)
            v -= cuts.depths[b] * cuts.filters[b].process (v);
        x[i] = v;
    }
    return true;
}
} // namespace

void tameResonances (float* const* channels, int numChannels, int numSamples, int sampleRate, float k,
                     const ResonanceCutFn& onCut, CancelFlag cancel)
{
    if (numSamples <= 0 || numChannels <= 0 || sampleRate <= 0)
        return;
    const ResonanceCuts found = findResonances (channels, numChannels, numSamples, sampleRate, k, onCut);
    if (found.depths.empty())
        return;
    // The channels never meet and are cut at the same time, each from fresh states.
    const auto cutChannel = [&] (float* x) {
        ResonanceCuts cuts = found;
        cutResonances (cuts, x, 0, numSamples, cancel);
    };
    if (numChannels == 2)
        forBothChannels (channels[0], channels[1], numSamples, cutChannel);
    else
        for (int c = 0; c < numChannels; ++c)
            if (channels[c] != nullptr)
                cutChannel (channels[c]);
}

float estimateTruePeak (const float* x, int n)
{
    // Four samples or intervals per step on SSE; every lane does the scalar arithmetic in
    // the same order, and a maximum does not depend on the order it is taken in, so the
    // estimate is the same as one computed sample by sample. A NaN never raises it.
    __m128 best = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        best = _mm_max_ps (magnitudeOf (_mm_loadu_ps (x + i)), best);
    float peak = 0.0f;
    for (; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    if (n > 3)
    {
        const auto hermite = [] (__m128 x0, __m128 m0, __m128 x1, __m128 m1, float h00, float h10, float h01, float h11) {
            const __m128 a = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (h00), x0), _mm_mul_ps (_mm_set1_ps (h10), m0));
            return _mm_sub_ps (_mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (h01), x1)), _mm_mul_ps (_mm_set1_ps (h11), m1));
        };
        const __m128 half = _mm_set1_ps (0.5f);
        int k = 1;
        for (; k + 3 <= n - 3; k += 4)
        {
            const __m128 xm = _mm_loadu_ps (x + k - 1), x0 = _mm_loadu_ps (x + k);
            const __m128 x1 = _mm_loadu_ps (x + k + 1), x2 = _mm_loadu_ps (x + k + 2);
            const __m128 m0 = _mm_mul_ps (_mm_sub_ps (x1, xm), half);
            const __m128 m1 = _mm_mul_ps (_mm_sub_ps (x2, x0), half);
            best = _mm_max_ps (magnitudeOf (hermite (x0, m0, x1, m1, 0.84375f, 0.140625f, 0.15625f, 0.046875f)), best);
            best = _mm_max_ps (magnitudeOf (hermite (x0, m0, x1, m1, 0.5f, 0.125f, 0.5f, 0.125f)), best);
            best = _mm_max_ps (magnitudeOf (hermite (x0, m0, x1, m1, 0.15625f, 0.046875f, 0.84375f, 0.140625f)), best);
        }
        for (; k <= n - 3; ++k)
            peak = std::max (peak, hermiteIntervalPeak (x, k));
    }
    float lanes[4];
    _mm_storeu_ps (lanes, best);
    return std::max ({ peak, lanes[0], lanes[1], lanes[2], lanes[3] });
}

namespace
{
/** The Annex's interpolator, tap by tap: lane p holds the coefficient of phase p, which
    interpolates p/4 of a sample period; phases 2 and 3 are phases 1 and 0 reversed. */
struct OversamplingTaps
{
    alignas (16) float taps[12][4];
    alignas (16) float spread[12][4][4]; // each tap in all four lanes, for four outputs at once

    OversamplingTaps()
    {
        static constexpr float phase0[12] = { 0.0017089843750f,  0.0109863281250f,  -0.0196533203125f, 0.0332031250000f,
                                              -0.0594482421875f, 0.1373291015625f,  0.9721679687500f,  -0.1022949218750f,
                                              0.0476074218750f,  -0.0266113281250f, 0.0148925781250f,  -0.0083007812500f };
        static constexpr float phase1[12] = { -0.0291748046875f, 0.0292968750000f,  -0.0517578125000f, 0.0891113281250f,
                                              -0.1665039062500f, 0.4650878906250f,  0.7797851562500f,  -0.2003173828125f,
                                              0.1015625000000f,  -0.0582275390625f, 0.0330810546875f,  -0.0189208984375f };
        for (int j = 0; j < 12; ++j)
        {
            taps[j][0] = phase0[j];
            taps[j][1] = phase1[j];
            taps[j][2] = phase1[11 - j];
            taps[j][3] = phase0[11 - j];
        }
        for (int j = 0; j < 12; ++j)
            for (int p = 0; p < 4; ++p)
                for (int lane = 0; lane < 4; ++lane)
                    spread[j][p][lane] = taps[j][p];
    }

    /** The four interpolated magnitudes after the newest of the twelve samples w[0 .. 11]. */
    __m128 magnitudes (const float* w) const noexcept
    {
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < 12; ++j)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_load_ps (taps[j]), _mm_set1_ps (w[11 - j])));
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), sum);
    }
};

/** The four-at-a-time loop of oversampledTruePeak eight outputs a step from m while
    m + 8 <= last (needs m >= 11), on a processor with eight-lane floats: the same
    products summed in the same order in every lane. Returns the maxima folded to four
    lanes (none NaN) and leaves m at the first output not read. */
__attribute__ ((target ("avx2"))) __m128 oversampledEightAtATime (const OversamplingTaps& filter, const float* x, int& m,
                                                                  int last) noexcept
{
    __m256 best = _mm256_setzero_ps();
    for (; m + 8 <= last; m += 8)
    {
        __m256 p0 = _mm256_setzero_ps(), p1 = _mm256_setzero_ps(), p2 = _mm256_setzero_ps(), p3 = _mm256_setzero_ps();
        for (int j = 0; j < 12; ++j)
        {
            const __m256 v = _mm256_loadu_ps (x + m - j);
            p0 = _mm256_add_ps (p0, _mm256_mul_ps (_mm256_set1_ps (filter.taps[j][0]), v));
            p1 = _mm256_add_ps (p1, _mm256_mul_ps (_mm256_set1_ps (filter.taps[j][1]), v));
            p2 = _mm256_add_ps (p2, _mm256_mul_ps (_mm256_set1_ps (filter.taps[j][2]), v));
            p3 = _mm256_add_ps (p3, _mm256_mul_ps (_mm256_set1_ps (filter.taps[j][3]), v));
        }
        const __m256 sign = _mm256_set1_ps (-0.0f);
        const __m256 top = _mm256_max_ps (_mm256_max_ps (_mm256_andnot_ps (sign, p0), _mm256_andnot_ps (sign, p1)),
                                          _mm256_max_ps (_mm256_andnot_ps (sign, p2), _mm256_andnot_ps (sign, p3)));
        best = _mm256_max_ps (top, best); // a NaN never raises it
    }
    return _mm_max_ps (_mm256_castps256_ps128 (best), _mm256_extractf128_ps (best, 1));
}

/** Second-order Butterworth high-pass at 25 Hz; states in double precision so that the
    very low corner stays stable at high sample rates. Runs over a channel in one go or in
    stretches, the states carried on. */
class HighPass25
{
public:
    explicit HighPass25 (int sr) noexcept
    {
        const double K = std::tan (juce::MathConstants<double>::pi * 25.0 / sr);
        const double G = 1.0 + std::sqrt (2.0) * K + K * K;
        b0 = 1.0 / G, b1 = -2.0 / G, b2 = 1.0 / G;
        a1 = 2.0 * (K * K - 1.0) / G;
        a2 = (1.0 - std::sqrt (2.0) * K + K * K) / G;
    }

    /** Samples from .. to - 1; false once cancel was seen (the rest left unfiltered). */
    bool run (float* x, int from, int to, CancelFlag cancel) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            if (cancelRequestedAt (i, cancel))
                return false;
            const double in = x[i];
            const double y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[i] = static_cast<float> (y);
        }
        return true;
    }

private:
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;
};

void highPass25 (float* x, int n, int sr, CancelFlag cancel)
{
    if (sr < 1)
        return;
    HighPass25 (sr).run (x, 0, n, cancel);
}

void softClip (float* x, int n)
{
    constexpr float knee = 1.0f - 0.95f; // 0.050000012 in single precision
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        if (! (a > 0.9f))
            continue;
        const float sign = x[i] >= 0.0f ? 1.0f : -1.0f;
        const float k = 0.95f + knee * std::tanh ((a - 0.95f) / knee);
        if (a > 1.0f)
            x[i] = sign * k;
        else
        {
            const float u = (a - 0.9f) / 0.1f;
            x[i] = sign * (u * k + (1.0f - u) * a);
        }
    }
}
} // namespace

float oversampledTruePeak (const float* x, int n)
{
    return oversampledTruePeak (x, n, 0, n);
}

float oversampledTruePeak (const float* x, int n, int first, int last)
{
    static const OversamplingTaps filter;
    first = std::max (0, first);
    last = std::min (n, last);
    if (n <= 0 || first >= last)
        return 0.0f;
    float samplePeak = 0.0f;
    for (int i = first; i < last; ++i)
        samplePeak = std::max (samplePeak, std::abs (x[i]));
    // Each output reads the newest sample m and the eleven before it, for m = 0 .. n + 10:
    // the first and last eleven read through a zero-padded copy of the edge.
    __m128 best = _mm_setzero_ps();
    float edge[33];
    const auto padded = [&] (int from) {
        for (int k = 0; k < 33; ++k)
            edge[k] = (from + k >= 0 && from + k < n) ? x[from + k] : 0.0f;
    };
    int m = first;
    if (m < 11)
    {
        padded (-11);
        for (; m < std::min (last, 11); ++m)
            best = _mm_max_ps (filter.magnitudes (edge + m), best);
    }
    // Four (or eight) outputs a step, each phase in its own register: every lane sums the
    // same products in the same order as magnitudes (), so the maximum is the same.
    if (m >= 11 && hasWideFloatLanes())
        best = _mm_max_ps (oversampledEightAtATime (filter, x, m, last), best);
    for (; m + 4 <= last; m += 4)
    {
        __m128 p0 = _mm_setzero_ps(), p1 = _mm_setzero_ps(), p2 = _mm_setzero_ps(), p3 = _mm_setzero_ps();
        for (int j = 0; j < 12; ++j)
        {
            const __m128 v = _mm_loadu_ps (x + m - j);
            p0 = _mm_add_ps (p0, _mm_mul_ps (_mm_load_ps (filter.spread[j][0]), v));
            p1 = _mm_add_ps (p1, _mm_mul_ps (_mm_load_ps (filter.spread[j][1]), v));
            p2 = _mm_add_ps (p2, _mm_mul_ps (_mm_load_ps (filter.spread[j][2]), v));
            p3 = _mm_add_ps (p3, _mm_mul_ps (_mm_load_ps (filter.spread[j][3]), v));
        }
        const __m128 top = _mm_max_ps (_mm_max_ps (magnitudeOf (p0), magnitudeOf (p1)),
                                       _mm_max_ps (magnitudeOf (p2), magnitudeOf (p3)));
        best = _mm_max_ps (top, best); // a NaN never raises it
    }
    for (; m < last; ++m)
        best = _mm_max_ps (filter.magnitudes (x + m - 11), best);
    if (last == n)
    {
        padded (n - 22);
        for (int t = n; t < n + 11; ++t)
            best = _mm_max_ps (filter.magnitudes (edge + (t - n + 11)), best);
    }
    float lanes[4];
    _mm_storeu_ps (lanes, best);
    return std::max ({ samplePeak, lanes[0], lanes[1], lanes[2], lanes[3] });
}

namespace
{
/** Brings x down to the ceiling when its estimated true peak tp lies above it. */
void scaleUnderCeiling (float* x, int n, float tp) noexcept
{
    if (! (tp > kCeiling)) // a reading that is not a number leaves x as it is
        return;
    const float g = kCeiling / tp;
    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

/** softLimit with everything after the high-pass on a thread of its own, right behind it:
    the resonance measurement once the high-pass has passed its window, then the cuts, the
    soft clip and the true-peak estimate stretch by stretch as the high-pass hands them on.
    Every recursion runs sample by sample in its order and the estimate is the largest of
    the same values, so the samples are softLimit's to the bit. False (nothing done) when
    no thread could be started. */
bool softLimitBeside (float* x, int n, int sr, CancelFlag cancel)
{
    constexpr int step = 1 << 14;
    std::atomic<int> filtered { 0 }; // samples before this are high-passed
    auto rest = startHelper ([&]() -> float {
        const auto [start, w] = resonanceWindow (n, sr);
        int ready = waitBeyond (filtered, start + w - 1);
        if (cancelRequested (cancel))
            return 0.0f;
        const float* const channels[1] = { x };
        ResonanceCuts cuts = findResonances (channels, 1, n, sr, 3.0f, {});
        float peak = 0.0f;
        int done = 0, intervals = 1; // estimated: the samples before done - 2, the intervals before this
        while (done < n)
        {
            if (ready <= done)
                ready = waitBeyond (filtered, done);
            if (cancelRequested (cancel) || (! cuts.depths.empty() && ! cutResonances (cuts, x, done, ready, cancel)))
                return 0.0f;
            softClip (x + done, ready - done);
            done = ready;
            // The intervals whose four samples are all clipped: estimateTruePeak over
            // them also reads each of their samples' magnitudes.
            const int upTo = std::min (done - 2, n - 2);
            if (upTo > intervals)
            {
                peak = std::max (peak, estimateTruePeak (x + intervals - 1, upTo - intervals + 3));
                intervals = upTo;
            }
        }
        return peak;
    });
    if (! rest.valid())
        return false;
    HighPass25 highPass (sr);
    writeInSteps (filtered, n, step, [&] (int from, int to) { return highPass.run (x, from, to, cancel); });
    const float tp = rest.get(); // once cancelled, the helper stops too
    if (! cancelRequested (cancel))
        scaleUnderCeiling (x, n, tp);
    return true;
}
} // namespace

void softLimit (float* samples, int count, int sampleRate, CancelFlag cancel, bool beside)
{
    if (count <= 0)
        return;
    if (beside && count >= kSplitMinSamples && sampleRate > 0 && softLimitBeside (samples, count, sampleRate, cancel))
        return;
    highPass25 (samples, count, sampleRate, cancel);
    tameResonances (&samples, 1, count, sampleRate, 3.0f, {}, cancel);
    if (cancelRequested (cancel))
        return;
    softClip (samples, count);
    if (cancelRequested (cancel))
        return;
    if (count > 3)
        scaleUnderCeiling (samples, count, estimateTruePeak (samples, count));
}
} // namespace vantelo
