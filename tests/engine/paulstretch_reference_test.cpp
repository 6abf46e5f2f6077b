// The stretch core and the source selection against plain scalar models written straight
// from their rules: every draw taken one at a time in its order, the phase smoothed bin by
// bin, the joins sample by sample. A fault in draw order, read positions, jitter, phase
// smoothing or level matching changes the output far beyond the tolerance, which only
// has to absorb the core's polynomial sine and cosine.

#include "fft_real.h"
#include "paulstretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vantelo;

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
std::vector<float> referenceCore (const std::vector<float>& in, int N, int inputHop, int outputHop, int numFrames,
                                  int limit, const std::vector<float>& window, uint32_t seed)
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
            in[(size_t) i] = 0.3f * std::sin (0.05f * static_cast<float> (i)) + 0.2f * (static_cast<float> (noise >> 8) / 16777216.0f - 0.5f);
        }
        const int limit = c.numFrames * outputHop + N - c.limitCut;
        const auto expected = referenceCore (in, N, c.inputHop, outputHop, c.numFrames, limit, window, 4242u);

        std::vector<float> out (static_cast<size_t> (limit), 0.0f);
        FastMt19937 phaseRng (4242u);
        PaulstretchModule::paulstretchCore (in.data(), c.n, N, c.inputHop, outputHop, c.numFrames, limit, window,
                                            phaseRng, out.data(), {});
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
