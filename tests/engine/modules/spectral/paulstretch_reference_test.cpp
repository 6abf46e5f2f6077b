// The stretch core and the source selection against plain scalar models written straight
// from their rules: every draw taken one at a time in its order, the phase smoothed bin by
// bin, the joins sample by sample. A fault in draw order, read positions, jitter, phase
// smoothing or level matching changes the output far beyond the tolerance, which only
// has to absorb the core's polynomial sine and cosine.

#include "dsp/fft_real.h"
#include "modules/spectral/paulstretch.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vantelo;
using namespace spectraltest;

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

std::vector<float> hannWindow (int N)
{
    std::vector<float> w (static_cast<size_t> (N));
    for (int i = 0; i < N; ++i)
        w[(size_t) i] = (1.0f - std::cos (static_cast<float> (i) * kTwoPi / static_cast<float> (N))) * 0.5f;
    return w;
}

// Phases are kept reduced to [0, 2 pi), as the module keeps them.
std::vector<float> referenceCore (const std::vector<float>& in, int N, int inputHop, int outputHop, int numFrames, int limit,
                                  const std::vector<float>& window, uint32_t seed)
{
    Rng g (seed);
    const float f1 = 0.3f + 0.5f * uniformFloat (g);
    const float f2 = 1.618034f * f1;
    const float f3 = 1.618034f * f2;
    const float p1 = uniformFloat (g, 0.0f, kTwoPi);
    const float p2 = uniformFloat (g, 0.0f, kTwoPi);
    const float p3 = uniformFloat (g, 0.0f, kTwoPi);
    const int n = static_cast<int> (in.size());
    const int maxStart = n - N;
    const float amplitude = 0.3f * static_cast<float> (maxStart);
    const int J = inputHop > 39 ? inputHop / 20 : 1;

    std::vector<float> out (static_cast<size_t> (limit), 0.0f);
    std::vector<float> previous (static_cast<size_t> (N / 2 + 1), 0.0f);
    std::vector<float> frame (static_cast<size_t> (N + 2));
    simd::FftReal fft (N);
    for (int k = 0; k < numFrames; ++k)
    {
        const float t = static_cast<float> (k) / static_cast<float> (std::max (1, numFrames - 1));
        const float wander = 0.6f * std::sin (kTwoPi * f1 * t + p1) + 0.3f * std::sin (kTwoPi * f2 * t + p2)
            + 0.1f * std::sin (kTwoPi * f3 * t + p3);
        const int jitter = inputHop > 4 ? static_cast<int> (uniformInt (g, -J, J)) : 0;
        const int pos = std::clamp (static_cast<int> (wander * amplitude) + k * inputHop + jitter, 0, maxStart);
        for (int i = 0; i < N; ++i)
            frame[(size_t) i] = window[(size_t) i] * in[(size_t) (pos + i)];
        fft.performRealOnlyForwardTransform (frame.data(), true);
        for (int b = 0; b <= N / 2; ++b)
        {
            const float re = frame[(size_t) (2 * b)], im = frame[(size_t) (2 * b + 1)];
            const float m = std::sqrt (re * re + im * im);
            float phi = uniformFloat (g, 0.0f, kTwoPi);
            if (k > 0)
            {
                float d = phi - previous[(size_t) b];
                if (d > kPi)
                    d -= kTwoPi;
                else if (d < -kPi)
                    d += kTwoPi;
                phi = previous[(size_t) b] + 0.7f * d;
                if (phi < 0.0f)
                    phi += kTwoPi;
                else if (phi >= kTwoPi)
                    phi -= kTwoPi;
            }
            previous[(size_t) b] = phi;
            frame[(size_t) (2 * b)] = m * std::cos (phi);
            frame[(size_t) (2 * b + 1)] = m * std::sin (phi);
        }
        fft.performRealOnlyInverseTransform (frame.data());
        if (k * outputHop + N <= limit)
            for (int i = 0; i < N; ++i)
                out[(size_t) (k * outputHop + i)] += window[(size_t) i] * frame[(size_t) i];
    }
    return out;
}
} // namespace

TEST (PaulstretchReference, CoreFollowsTheDrawByDrawModel)
{
    struct Case
    {
        int n, inputHop, numFrames, limitCut;
    };
    // Jitter of +-5, of +-1, and none (no draws); a limit that leaves the last frames out;
    // read positions clamped at both ends by a wander across a short input.
    const Case cases[] = { { 9000, 100, 24, 0 }, { 5000, 30, 20, 700 }, { 4100, 3, 12, 1500 }, { 2048, 1, 6, 0 } };
    const int N = 2048, outputHop = N / 4;
    const auto window = hannWindow (N);
    for (const Case& c : cases)
    {
        std::vector<float> in (static_cast<size_t> (c.n));
        uint32_t noise = 12345u;
        for (int i = 0; i < c.n; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            in[(size_t) i] = 0.3f * std::sin (0.05f * static_cast<float> (i))
                + 0.2f * (static_cast<float> (noise >> 8) / 16777216.0f - 0.5f);
        }
        const int limit = c.numFrames * outputHop + N - c.limitCut;
        const auto expected = referenceCore (in, N, c.inputHop, outputHop, c.numFrames, limit, window, 4242u);

        std::vector<float> out (static_cast<size_t> (limit), 0.0f);
        FastMt19937 phaseRng (4242u);
        PaulstretchModule::CoreParams plan;
        plan.windowSize = N;
        plan.inputHop = c.inputHop;
        plan.outputHop = outputHop;
        plan.numFrames = c.numFrames;
        plan.window = window;
        PaulstretchModule::CoreRun run;
        run.input = in.data();
        run.n = c.n;
        run.sampleRate = 8000;
        run.outputLimit = limit;
        run.output = out.data();
        PaulstretchModule::paulstretchCore (plan, run, phaseRng);
        float peak = 0.0f, maxError = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            peak = std::max (peak, std::abs (expected[i]));
            maxError = std::max (maxError, std::abs (out[i] - expected[i]));
        }
        EXPECT_GT (peak, 0.01f) << "n " << c.n;
        EXPECT_LT (maxError, 1e-4f * peak) << "n " << c.n << " hop " << c.inputHop;
    }
}

namespace
{
struct Selection
{
    std::vector<float> source;
    uint32_t nextDraw = 0; // the run generator's next output after the selection
};

/** Largest |x| among in[s], in[s + stride], ... below s + len and the input's end. */
/** Sum of squares over in[s], in[s + stride], ... below s + len, and how many there were. */
double gridSum (const std::vector<float>& in, int s, int len, int stride, int& count)
{
    double sum = 0.0;
    count = 0;
    for (int i = s; i < s + len && i < static_cast<int> (in.size()); i += stride, ++count)
        sum += static_cast<double> (in[(size_t) i]) * in[(size_t) i];
    return sum;
}

/** Whether len samples from s fall more than 30 dB (in mean square, on the grid) under the
    loudest block of max (sr, blockLen or else len) samples; a short last block is padded
    with silence. */
bool quietStretch (const std::vector<float>& in, int sr, int s, int len, int stride, int blockLen = 0)
{
    const int n = static_cast<int> (in.size());
    const int block = std::max (sr, blockLen > 0 ? blockLen : len);
    const int full = (block + stride - 1) / stride;
    double loudest = 0.0;
    for (int start = 0; start < n; start += block)
    {
        int count = 0;
        loudest = std::max (loudest, gridSum (in, start, block, stride, count) / full);
    }
    int count = 0;
    const double mean = gridSum (in, s, len, stride, count) / std::max (1, count);
    return mean < std::max (1e-12, loudest * 1e-3);
}

/** Start of len samples centred on the loudest block of max (sr, len) samples, energies
    over every 64th sample, the first of equal blocks winning. */
int loudestBlockStart (const std::vector<float>& in, int sr, int len)
{
    const int n = static_cast<int> (in.size());
    const int block = std::max (sr, len);
    double best = -1.0;
    int bestStart = 0;
    for (int start = 0; start < n; start += block)
    {
        double energy = 0.0;
        for (int i = start; i < std::min (start + block, n); i += 64)
            energy += static_cast<double> (in[(size_t) i]) * in[(size_t) i];
        if (energy > best)
            best = energy, bestStart = start;
    }
    return std::clamp (bestStart + block / 2 - len / 2, 0, n - len);
}

/** Start of len samples on a grid of len / 32 whose energy under a Hann window over them,
    on every (len / 4096)-th sample, is the largest; the first of equal ones winning. */
int hannLoudestStart (const std::vector<float>& in, int len)
{
    const int n = static_cast<int> (in.size());
    const int step = std::max (1, len / 32), stride = std::max (1, len / 4096);
    double best = -1.0;
    int bestStart = 0;
    for (int s = 0; s <= n - len; s += step)
    {
        double energy = 0.0;
        for (int j = 0; j < len; j += stride)
            energy += (0.5 - 0.5 * std::cos (6.283185307179586 * j / len)) * in[(size_t) (s + j)] * in[(size_t) (s + j)];
        if (energy > best)
            best = energy, bestStart = s;
    }
    return bestStart;
}

/** Where a quiet place moves to: centred on the loudest block unless that place is quiet
    too, then the Hann-weighted loudest stretch. */
template <typename Quiet>
int soundedStart (const std::vector<float>& in, int sr, int len, Quiet quiet)
{
    const int centred = loudestBlockStart (in, sr, len);
    return quiet (centred) ? hannLoudestStart (in, len) : centred;
}

Selection referenceSelection (const std::vector<float>& in, int sr, float segmentDurationSec, uint32_t seed)
{
    Rng g (seed);
    const int n = static_cast<int> (in.size());
    const float dur = static_cast<float> (n) / static_cast<float> (sr);
    float seg = segmentDurationSec;
    if (dur > 0.3f && dur < 60.0f)
    {
        const float a = dur <= 1.0f ? 0.4f
            : dur <= 3.0f           ? 0.4f
            : dur <= 5.0f           ? 0.5f
            : dur <= 15.0f          ? 0.3f
            : dur <= 30.0f          ? 0.25f
                                    : 0.2f;
        const float b = dur <= 1.0f ? 0.7f
            : dur <= 3.0f           ? 0.75f
            : dur <= 5.0f           ? 0.85f
            : dur <= 15.0f          ? 0.6f
            : dur <= 30.0f          ? 0.5f
                                    : 0.4f;
        const float u = uniformFloat (g);
        const float lo = std::max (0.4f, a * dur);
        const float hi = std::max (lo, b * dur);
        seg = lo + (hi - lo) * u;
    }
    const int segLen = static_cast<int> (seg * static_cast<float> (sr));
    Selection result;
    if (segLen >= n)
        result.source = in;
    else if (dur > 3.0f)
    {
        const int k = dur > 30.0f ? 2 + static_cast<int> (g() % 3u) : dur > 10.0f ? 2 + static_cast<int> (g() % 2u) : 2;
        const int sub = segLen / k;
        const int xf = std::max (64, std::min (sr / 20, static_cast<int> (sub * 0.05)));
        auto quiet = [&] (int s) { return quietStretch (in, sr, s, sub, 64); };
        std::vector<int> starts;
        for (int i = 0; i < k; ++i)
        {
            int s = static_cast<int> (uniformInt (g, 0, n - sub));
            for (int redraw = 0; redraw < 3 && quiet (s); ++redraw)
                s = static_cast<int> (uniformInt (g, 0, n - sub));
            starts.push_back (quiet (s) ? soundedStart (in, sr, sub, quiet) : s);
        }
        std::sort (starts.begin(), starts.end());
        std::vector<float> rms;
        for (int s : starts)
        {
            double sum = 0.0;
            for (int j = 0; j < sub; ++j)
                sum += static_cast<double> (in[(size_t) (s + j)]) * in[(size_t) (s + j)];
            rms.push_back (static_cast<float> (std::sqrt (sum / sub)));
        }
        auto sorted = rms;
        std::sort (sorted.begin(), sorted.end());
        const float reference = sorted[(size_t) (k / 2)];

        std::vector<float> joined (static_cast<size_t> (k * sub - (k - 1) * xf), 0.0f);
        int end = 0;
        for (int i = 0; i < k; ++i)
        {
            const float gain = rms[(size_t) i] > 0.05f * reference ? std::clamp (reference / rms[(size_t) i], 0.5f, 2.0f) : 1.0f;
            const int at = i == 0 ? 0 : end - xf;
            for (int j = 0; j < sub; ++j)
            {
                const float x = in[(size_t) (starts[(size_t) i] + j)] * gain;
                float& y = joined[(size_t) (at + j)];
                if (i > 0 && j < xf)
                    y = y * (1.0f - static_cast<float> (j) / static_cast<float> (xf))
                        + x * (static_cast<float> (j) / static_cast<float> (xf));
                else
                    y = x;
            }
            end = at + sub;
        }
        result.source = joined;
    }
    else
    {
        // The middle half must hold sound as well as the whole segment.
        const auto quiet = [&] (int at) {
            return quietStretch (in, sr, at, segLen, 1)
                || quietStretch (in, sr, at + segLen / 4, std::max (1, segLen / 2), 1, segLen);
        };
        int s = static_cast<int> (uniformInt (g, 0, n - segLen));
        if (quiet (s))
            s = soundedStart (in, sr, segLen, quiet);
        result.source.assign (in.begin() + s, in.begin() + s + segLen);
    }
    result.nextDraw = g();
    return result;
}
} // namespace

TEST (PaulstretchReference, SourceSelectionFollowsTheDrawByDrawModel)
{
    // Sound in level steps between long silences, so that starts are redrawn, gains differ
    // and the loudest-block fallbacks are reached; durations cover every segment-count rule.
    const int sr = 1000;
    // The last case has sound only in its first and last 128 samples: two blocks of exactly
    // equal energy, of which the first must win, and a place centred on it that misses the
    // sound, which must move to where the sound is. Its signs alternate: no offset.
    struct Case
    {
        int n;
        float segmentDurationSec;
        bool soundAtEndsOnly;
    };
    const Case cases[] = { { 250, 10.0f, false },   { 2500, 10.0f, false },   { 4000, 10.0f, false },
                           { 12000, 10.0f, false }, { 25000, 10.0f, false },  { 45000, 10.0f, false },
                           { 80000, 10.0f, false }, { 80000, 200.0f, false }, { 3000, 10.0f, true } };
    for (const Case& c : cases)
    {
        std::vector<float> in (static_cast<size_t> (c.n), 0.0f);
        for (int i = 0; i < c.n; ++i)
        {
            // Seven regions, three of them silent and one audible but too quiet to count
            // as sound (more than 30 dB under the loudest).
            const int region = (i * 7) / std::max (1, c.n);
            if (c.soundAtEndsOnly)
                in[(size_t) i] = i < 128 || i >= c.n - 128 ? (i % 2 == 0 ? 0.5f : -0.5f) : 0.0f;
            else if (region == 0)
                in[(size_t) i] = 0.01f * std::sin (0.07f * static_cast<float> (i));
            else if (region % 2 == 1 || region == 6)
                in[(size_t) i] = (0.02f + 0.15f * static_cast<float> (region)) * std::sin (0.07f * static_cast<float> (i));
        }
        for (uint32_t seed = 1; seed <= 12; ++seed)
        {
            const Selection expected = referenceSelection (in, sr, c.segmentDurationSec, seed);
            ModuleParams params;
            params.stretchFactor = 4.0f;
            params.segmentDurationSec = c.segmentDurationSec;
            Rng rng (seed);
            const float* source = in.data();
            int n = c.n;
            LargePageVector<float> segment, extension;
            PaulstretchModule::CoreParams core;
            ASSERT_TRUE (PaulstretchModule::setupCore (source, n, sr, params, rng, segment, extension, core));
            // A source shorter than the window continues with the extension's zeros; one
            // whose sound only a window's edge reaches sits between half a window of zeros
            // on either side.
            const int selected = static_cast<int> (expected.source.size());
            const bool padded = selected >= core.windowSize && n == selected + core.windowSize;
            ASSERT_EQ (n, padded ? selected + core.windowSize : std::max (selected, core.windowSize))
                << "n " << c.n << " seed " << seed;
            if (padded)
            {
                const auto zero = [] (float x) { return x == 0.0f; };
                EXPECT_TRUE (std::all_of (source, source + core.windowSize / 2, zero));
                EXPECT_TRUE (std::all_of (source + n - core.windowSize / 2, source + n, zero));
                source += core.windowSize / 2;
            }
            const std::vector<float> chosen (source, source + selected);
            EXPECT_EQ (chosen, expected.source) << "n " << c.n << " seed " << seed;
            EXPECT_EQ (rng(), expected.nextDraw) << "n " << c.n << " seed " << seed;
        }
    }
}
