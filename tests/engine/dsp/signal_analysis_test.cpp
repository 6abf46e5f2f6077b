// The chain end's soft limit and the shared measurements.

#include "dsp/signal_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantelo;

TEST (SoftLimit, ClipCurveAndTruePeakCeiling)
{
    // Three isolated values at 48 kHz: the high-pass barely touches a single sample.
    std::vector<float> x (4800, 0.0f);
    x[1000] = -1.5f;
    x[2000] = 1.0f;
    x[3000] = 0.5f;
    softLimit (x.data(), static_cast<int> (x.size()), 48000);
    EXPECT_LE (estimateTruePeak (x.data(), static_cast<int> (x.size())), kCeiling * 1.00001f);
    // The ceiling scaled everything by the same factor, so the clip curve's ratios survive:
    // -1.5 -> -1.0 and 1.0 -> 0.95 + 0.05 tanh(1).
    EXPECT_NEAR (x[2000] / -x[1000], 0.95f + 0.05f * std::tanh (1.0f), 2e-3f);
    EXPECT_NEAR (x[3000] / -x[1000], 0.5f, 2e-3f);
}

TEST (SoftLimit, QuietSignalKeepsItsLevelAndDcDecays)
{
    // Broadband noise: no probe band stands out, so nothing is cut (a pure tone would be,
    // now that the probes above Nyquist at 8 kHz no longer read inf).
    std::vector<float> noise (8000);
    uint32_t state = 1u;
    for (auto& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        v = 0.3f * (static_cast<float> (state) / 2147483648.0f - 1.0f);
    }
    std::vector<float> limited = noise;
    softLimit (limited.data(), 8000, 8000);
    float rmsIn = 0.0f, rmsOut = 0.0f, peakIn = 0.0f, peakOut = 0.0f;
    int counted = 0;
    analyzeAudio (noise.data() + 4000, 4000, peakIn, rmsIn, counted);
    analyzeAudio (limited.data() + 4000, 4000, peakOut, rmsOut, counted);
    EXPECT_NEAR (rmsOut / rmsIn, 1.0f, 0.02f);

    std::vector<float> dc (8000, 0.5f);
    softLimit (dc.data(), 8000, 8000);
    EXPECT_LT (std::abs (dc.back()), 0.01f);
}

TEST (SignalAnalysis, EmptyAndSilentInputs)
{
    float peak = 1.0f, rms = 1.0f;
    int nonZero = 1;
    const std::vector<float> zeros (100, 0.0f);
    analyzeAudio (zeros.data(), 100, peak, rms, nonZero);
    EXPECT_EQ (peak, 0.0f);
    EXPECT_EQ (rms, 0.0f);
    EXPECT_EQ (nonZero, 0);
    analyzeAudio (nullptr, 0, peak, rms, nonZero);
    EXPECT_EQ (nonZero, 0);
    EXPECT_EQ (computeBlockRmsVariance (zeros.data(), 100, 51), 0.0f);
    EXPECT_EQ (estimateTruePeak (zeros.data(), 3), 0.0f);
    std::vector<float> one { 2.0f };
    softLimit (one.data(), 0, 8000); // nothing for no samples
    EXPECT_EQ (one[0], 2.0f);
}

TEST (SignalAnalysis, BandEnergiesAndBlockVarianceSeeTheSignal)
{
    const int sr = 16000;
    std::vector<float> low (8192), high (8192);
    for (int i = 0; i < 8192; ++i)
    {
        low[static_cast<size_t> (i)] = std::sin (2.0f * 3.1415927f * 200.0f * i / sr);
        high[static_cast<size_t> (i)] = std::sin (2.0f * 3.1415927f * 5000.0f * i / sr);
    }
    float l, m, h;
    computeBandEnergies (low.data(), 8192, sr, l, m, h);
    EXPECT_GT (l, 0.95f);
    computeBandEnergies (high.data(), 8192, sr, l, m, h);
    EXPECT_GT (h, 0.95f);

    std::vector<float> steps (1000, 0.1f);
    std::fill (steps.begin() + 500, steps.end(), 0.3f);
    EXPECT_NEAR (computeBlockRmsVariance (steps.data(), 1000, 100), 0.25f, 1e-4f); // levels 0.1 and 0.3 around 0.2
}
