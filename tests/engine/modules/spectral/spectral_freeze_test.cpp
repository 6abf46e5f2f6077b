#include "modules/spectral/spectral_freeze.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantelo;
using namespace spectraltest;

namespace
{
// Every parameter set, so that the run's generator plays no part.
Values allSet (float duration, float seed = 1234.0f)
{
    return { { "freeze_position", 0.5f }, { "freeze_duration", duration }, { "magnitude_drift", 0.1f },
             { "capture_width", 2.0f },   { "spectral_tilt", 0.3f },       { "spectral_smoothing", 0.03f },
             { "phase_smoothing", 0.1f }, { "spectral_floor", 0.05f },     { "drift_speed", 0.5f },
             { "organic", 0.5f },         { "breathe_depth", 0.5f },       { "phase_seed", seed } };
}
/** A drone of the given length from every parameter set, one of them changed. */
std::vector<float> droneWith (const std::vector<float>& input, int sampleRate, float duration, const char* name, float value)
{
    auto values = allSet (duration);
    values.push_back ({ name, value }); // later entries win
    SpectralFreezeModule freeze;
    return runModule (freeze, input, sampleRate, values).samples;
}
} // namespace

TEST (SpectralFreeze, LengthAndFrameSizeFollowDurationAndInputLength)
{
    // The mapping holds the output plus one frame, so its size shows the frame size chosen.
    struct Case
    {
        float duration;
        int inputLength, sampleRate, length, frameSize;
    };
    for (const auto c : { Case { 700.0f, 32768, 100, 60000, 32768 }, // capped at 600 s; long input keeps 32768
                          Case { 300.0f, 20000, 100, 30000, 8192 }, // shorter than 32768, at least 8192
                          Case { 100.0f, 20000, 100, 10000, 16384 }, // up to 180 s asks for 16384
                          Case { 700.0f, 1000, 100, 60000, 2048 },
                          Case { 5.0f, 5000, 1000, 5000, 4096 },
                          Case { std::numeric_limits<float>::infinity(), 2000, 10, 6000, 2048 } })
    {
        SpectralFreezeModule freeze;
        const ModuleRun r = runModule (freeze, texture (c.inputLength, c.sampleRate), c.sampleRate, allSet (c.duration));
        SCOPED_TRACE (c.duration);
        EXPECT_EQ (r.numSamples, c.length);
        EXPECT_EQ (r.mappedBytes, pageRoundUp ((uint64_t) (c.length + c.frameSize) * 4u));
        EXPECT_TRUE (allFinite (r.samples));
    }
}

TEST (SpectralFreeze, NoPositiveDurationGivesTheEmptyResult)
{
    for (float d : { 0.0f, -5.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        SpectralFreezeModule freeze;
        const ModuleRun r = runModule (freeze, texture (4000, 1000), 1000, allSet (d));
        EXPECT_EQ (r.numSamples, 0) << d;
        EXPECT_TRUE (r.empty()) << d;
        EXPECT_EQ (r.mappedBytes, 0u) << d;
    }
}

TEST (SpectralFreeze, PhaseSeedAloneDecidesTheDrone)
{
    const auto input = texture (6000, 2000);
    SpectralFreezeModule freeze;
    const ModuleRun a = runModule (freeze, input, 2000, allSet (3.0f), 1);
    const ModuleRun b = runModule (freeze, input, 2000, allSet (3.0f), 987654);
    const ModuleRun other = runModule (freeze, input, 2000, allSet (3.0f, 1235.0f), 1);
    ASSERT_EQ (a.numSamples, 6000);
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_NE (a.samples, other.samples);
    EXPECT_FLOAT_EQ (peakOf (a.samples), 0.85f);
    EXPECT_EQ (a.samples.front(), 0.0f); // the windows barely weigh the first samples: silence there
}

TEST (SpectralFreeze, SilentInputIsSilentUnlessTheFloorAddsNoise)
{
    const std::vector<float> silence (3000, 0.0f);
    SpectralFreezeModule freeze;

    auto values = allSet (2.0f);
    values.push_back ({ "spectral_floor", 0.0f }); // later entries win
    testing::internal::CaptureStderr();
    const ModuleRun quiet = runModule (freeze, silence, 1000, values);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ (quiet.numSamples, 2000);
    EXPECT_EQ (peakOf (quiet.samples), 0.0f);

    const ModuleRun floored = runModule (freeze, silence, 1000, allSet (2.0f));
    EXPECT_FLOAT_EQ (peakOf (floored.samples), 0.85f);
}

TEST (SpectralFreeze, OutputShorterThanOneHopIsSilent)
{
    SpectralFreezeModule freeze;
    const ModuleRun r = runModule (freeze, texture (1000, 100), 100, allSet (3.0f)); // 300 samples, hop 512
    ASSERT_EQ (r.numSamples, 300);
    EXPECT_EQ (peakOf (r.samples), 0.0f);
}

TEST (SpectralFreeze, LimitsAreWrittenBackAndHugeCaptureWidthsStayBounded)
{
    auto values = allSet (2.0f);
    values.push_back ({ "spectral_smoothing", 0.5f });
    values.push_back ({ "phase_smoothing", 0.9f });
    values.push_back ({ "capture_width", 1e9f }); // would ask for five billion capture frames
    ModuleParams params = paramsWith (values);
    SpectralFreezeModule freeze;
    const ModuleRun r = runModule (freeze, texture (8300, 4000), 4000, params); // 109 distinct frame starts
    EXPECT_EQ (r.numSamples, 8000);
    EXPECT_TRUE (allFinite (r.samples));
    EXPECT_FLOAT_EQ (params.values["spectral_smoothing"], 0.06f);
    EXPECT_FLOAT_EQ (params.values["phase_smoothing"], 0.3f);
    EXPECT_EQ (params.values["capture_width"], 1e9f);
}

TEST (SpectralFreeze, UnsetParametersAreDrawnIntoTheMap)
{
    ModuleParams params = paramsWith ({ { "freeze_duration", 1.0f } });
    SpectralFreezeModule freeze;
    runModule (freeze, texture (3000, 1000), 1000, params);
    EXPECT_EQ (params.values.size(), 12u);
    const float seed = params.values["phase_seed"];
    EXPECT_GE (seed, 0.0f);
    EXPECT_LE (seed, 999999.0f);
}

TEST (SpectralFreeze, LoudnessFloorLiftsQuietDronesAndLogsOnce)
{
    struct Case
    {
        std::vector<float> samples;
        float expectedGain; // 1 when left alone
        const char* line;
    };
    std::vector<float> spike (1000, 0.0f);
    spike[10] = 0.85f; // rms 0.0269: a full lift would pass 0.92, so the gain stops at 1.0823529
    const std::vector<Case> cases {
        { spike, 1.0823529f, "[Vantelo:SpectralFreeze] RMS floor: 0.0269 → 0.0291 (gain 1.08)\n" },
        { std::vector<float> (500, 0.048f), 0.05f / 0.048f, "[Vantelo:SpectralFreeze] RMS floor: 0.0480 → 0.0500 (gain 1.04)\n" },
        { std::vector<float> (500, 0.0005f), 1.0f, "" },
        { std::vector<float> (500, 0.2f), 1.0f, "" },
        { {}, 1.0f, "" },
    };
    for (const auto& c : cases)
    {
        auto samples = c.samples;
        testing::internal::CaptureStderr();
        applyLoudnessFloor (samples.data(), (int64_t) samples.size());
        EXPECT_EQ (testing::internal::GetCapturedStderr(), c.line);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_FLOAT_EQ (samples[i], c.samples[i] * c.expectedGain);
    }
}

TEST (PerlinNoise1D, VanishesOnTheLatticeAndIsSmoothAndBoundedBetween)
{
    for (int i = -3; i <= 3; ++i)
        EXPECT_EQ (perlinNoise1D ((float) i, 77u), 0.0f);
    float largest = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float x = -20.0f + 0.01f * (float) i;
        const float v = perlinNoise1D (x, 77u);
        largest = std::max (largest, std::fabs (v));
        ASSERT_LT (std::fabs (perlinNoise1D (x + 0.001f, 77u) - v), 0.01f) << x;
    }
    EXPECT_GT (largest, 0.05f);
    EXPECT_LE (largest, 0.5f);
    EXPECT_NE (perlinNoise1D (2.5f, 77u), perlinNoise1D (2.5f, 78u));
    EXPECT_EQ (perlinNoise1D (2.5f, 77u), perlinNoise1D (2.5f, 77u));
}

TEST (SpectralFreeze, PhasesAreRedrawnEveryHopUpToASmoothingOf001)
{
    // Up to 0.01 every hop draws fresh phases and the smoothing value plays no other part;
    // above it only the first hop draws and the phases then drift.
    const auto input = texture (6000, 2000);
    auto drone = [&] (float phaseSmoothing) { return droneWith (input, 2000, 3.0f, "phase_smoothing", phaseSmoothing); };
    const auto redrawn = drone (0.0f);
    EXPECT_EQ (drone (0.01f), redrawn);
    EXPECT_NE (drone (0.011f), redrawn);
}

TEST (SpectralFreeze, InputShorterThanAFrameIsCapturedWholeWhereverThePositionPoints)
{
    // 1000 samples take 2048-point frames: every capture frame starts at 0.
    const auto input = texture (1000, 1000);
    auto drone = [&] (float position) { return droneWith (input, 1000, 2.0f, "freeze_position", position); };
    const auto early = drone (0.05f);
    ASSERT_EQ (early.size(), 2000u);
    EXPECT_EQ (drone (0.95f), early);
    EXPECT_GT (peakOf (early), 0.8f);
}

TEST (SpectralFreeze, AFadingInputGivesADroneWithoutNearSilentStretches)
{
    // A tone for 1.5 s, then a noise floor 74 dB down: the capture region (0.4 .. 4.4 s)
    // reaches far into the floor. Its frames must capture the tone, or the drone wanders
    // into seconds of near-silence; loud or 8 dB quieter, the drone is the same.
    constexpr int rate = 8000;
    std::vector<float> input = sine (6 * rate, rate, 220.0, 0.5f);
    const std::vector<float> floor = noise (6 * rate, 1e-4f);
    for (size_t i = static_cast<size_t> (1.5 * rate); i < input.size(); ++i)
        input[i] = floor[i];
    auto values = allSet (60.0f);
    values.push_back ({ "freeze_position", 0.4f });
    values.push_back ({ "capture_width", 4.0f });
    SpectralFreezeModule freeze;
    const auto drone = runModule (freeze, input, rate, values).samples;
    ASSERT_EQ (drone.size(), 60u * rate);
    EXPECT_LT (longestQuietSeconds (drone, rate, 2048, drone.size() - 2048), 0.5);

    std::vector<float> quieter = input;
    for (auto& v : quieter)
        v *= 0.39810717f;
    const auto quieterDrone = runModule (freeze, quieter, rate, values).samples;
    ASSERT_EQ (quieterDrone.size(), drone.size());
    float largestDifference = 0.0f;
    for (size_t i = 0; i < drone.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (quieterDrone[i] - drone[i]));
    EXPECT_LT (largestDifference, 1e-3f);
}
