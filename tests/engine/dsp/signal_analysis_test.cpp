// The chain end's soft limit and the shared measurements.

#include "dsp/signal_analysis.h"
#include "engine/support/promised_levels.h"

#include <gtest/gtest.h>

#include <atomic>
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
    EXPECT_LE (estimateTruePeak (x.data(), static_cast<int> (x.size())), kMinusOneDbfs * 1.00001f);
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

TEST (SoftLimit, BesideItsHighPassIsTheSameToTheBit)
{
    // What follows the high-pass on a second thread, handed on in stretches of 16384
    // samples, must give exactly the one-thread samples: noise with no band cut, one band
    // cut (the usual path) and three, loud enough to clip and be scaled to the ceiling;
    // lengths on and just off the stretches; a rate whose resonance window is the whole
    // signal; and a cancel set before the start, which leaves nothing hanging.
    struct Case
    {
        const char* name;
        int rate, n;
        double noiseAmp;
        std::vector<double> tones; // Hz, each at amplitude 0.6
    };
    const Case cases[] = {
        { "noise", 48000, 1 << 16, 0.3, {} },
        { "one band, loud", 48000, 5 * 16384 + 1, 0.1, { 1000.0 } },
        { "three bands", 44100, 7 * 16384 - 1, 0.05, { 200.0, 1000.0, 5000.0 } },
        { "window is everything", 3000, 70001, 0.2, { 400.0 } },
    };
    for (const Case& c : cases)
    {
        std::vector<float> x (static_cast<size_t> (c.n));
        uint32_t state = static_cast<uint32_t> (c.n);
        for (int i = 0; i < c.n; ++i)
        {
            state = state * 1664525u + 1013904223u;
            double v = c.noiseAmp * (static_cast<double> (state) / 2147483648.0 - 1.0);
            for (const double hz : c.tones)
                v += 0.6 * std::sin (2.0 * M_PI * hz * i / c.rate);
            x[static_cast<size_t> (i)] = static_cast<float> (v);
        }
        auto alone = x, beside = x;
        softLimit (alone.data(), c.n, c.rate);
        softLimit (beside.data(), c.n, c.rate, nullptr, true);
        EXPECT_TRUE (beside == alone) << c.name;
        EXPECT_NE (alone, x) << c.name;

        std::atomic<bool> cancel { true };
        auto cancelled = x;
        softLimit (cancelled.data(), c.n, c.rate, &cancel, true);
        EXPECT_TRUE (cancelled == x) << c.name; // stopped before its first stretch
    }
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

TEST (SignalAnalysis, OversampledTruePeakReadsTheCurveBetweenSamples)
{
    const auto sine = [] (int n, double cyclesPerSample, double amplitude, double phase) {
        std::vector<float> x (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * cyclesPerSample * i + phase));
        return x;
    };
    // A quarter-rate sine at 45 degrees: samples at 0.707 of a peak the cubic estimate
    // puts 1.07 dB lower; the interpolator reads it within its own ripple.
    const auto quarter = sine (4800, 0.25, 0.8, M_PI / 4.0);
    EXPECT_NEAR (20.0 * std::log10 (estimateTruePeak (quarter.data(), 4800) / 0.8), -1.07, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (oversampledTruePeak (quarter.data(), 4800) / 0.8), 0.0, 0.15);
    // A slow sine reads its sample peak.
    const auto slow = sine (4800, 0.002, 0.8, 0.0);
    EXPECT_NEAR (oversampledTruePeak (slow.data(), 4800), 0.8f, 0.002f);
    // The edges read silence around the samples; a single sample still counts, and a NaN
    // never raises the reading.
    for (const int n : { 1, 3, 12, 30 })
        for (const int at : { 0, n - 1 })
        {
            std::vector<float> x (static_cast<size_t> (n), 0.0f);
            x[static_cast<size_t> (at)] = -0.6f;
            const float reading = oversampledTruePeak (x.data(), n);
            EXPECT_GE (reading, 0.6f) << n << " at " << at;
            EXPECT_LT (reading, 0.6f * 1.01f) << n << " at " << at;
        }
    auto withNan = slow;
    withNan[40] = std::nanf ("");
    const float reading = oversampledTruePeak (withNan.data(), 4800);
    EXPECT_FALSE (std::isnan (reading));
    EXPECT_LE (reading, oversampledTruePeak (slow.data(), 4800));
}

TEST (SignalAnalysis, OversampledTruePeakOfAnySplitIsTheWholeReading)
{
    // The meter's parts read the samples of their stretch and the outputs whose newest
    // sample is there: the largest part of a split is the whole reading, bit for bit, also
    // where the cut falls inside the first or last eleven outputs or leaves a part empty.
    for (const int n : { 1, 5, 11, 12, 23, 64, 257 })
    {
        std::vector<float> x (static_cast<size_t> (n));
        uint32_t state = static_cast<uint32_t> (n) * 2654435761u;
        for (float& v : x)
        {
            state = state * 1664525u + 1013904223u;
            v = static_cast<float> (static_cast<double> (state) / 4294967296.0 - 0.5);
        }
        const float whole = oversampledTruePeak (x.data(), n);
        for (int cut = 0; cut <= n; ++cut)
            for (const int second : { cut, (cut + n) / 2, n })
            {
                const float parts = std::max ({ oversampledTruePeak (x.data(), n, 0, cut),
                                                oversampledTruePeak (x.data(), n, cut, second),
                                                oversampledTruePeak (x.data(), n, second, n) });
                ASSERT_EQ (parts, whole) << n << " cut at " << cut << " and " << second;
            }
    }
}
