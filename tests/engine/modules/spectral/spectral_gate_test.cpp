#include "modules/spectral/spectral_gate.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace spectraltest;

namespace
{
std::vector<float> gate (const std::vector<float>& input, Values values)
{
    // Defaults for whatever a case leaves out; later entries win.
    Values all { { "threshold_db", -40.0f },
                 { "attack_ms", 5.0f },
                 { "release_ms", 100.0f },
                 { "frequency_smoothing", 1.0f },
                 { "wet", 1.0f },
                 { "knee_db", 6.0f },
                 { "inverse", 0.0f } };
    all.insert (all.end(), values.begin(), values.end());
    SpectralGateModule module;
    return runModule (module, input, kRate, all).samples;
}
} // namespace

TEST (SpectralGate, HalfInverseIsAConstantHalfGain)
{
    const auto input = texture (kRate, kRate);
    const auto out = gate (input, { { "inverse", 0.5f } });
    ASSERT_EQ (out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) // the mirrored ends give full frames everywhere
        ASSERT_NEAR (out[i], 0.5f * input[i], 1e-4) << i;
}

TEST (SpectralGate, EverythingBelowTheKneeIsMutedOrKeptByTheInversion)
{
    const auto input = texture (kRate, kRate);
    const auto muted = gate (input, { { "threshold_db", 80.0f }, { "wet", 0.7f } });
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (muted[i], input[i] * (1.0f - 0.7f)) << i;

    const auto inverted = gate (input, { { "threshold_db", 80.0f }, { "wet", 0.7f }, { "inverse", 1.0f } });
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (inverted[i], input[i], 1e-4) << i;
}

TEST (SpectralGate, PassesTheLoudPartialAndMutesTheQuietNoise)
{
    // A 1 kHz tone at 0.5 reaches about 48 dB in its bins, noise at 0.01 about -11 dB:
    // a threshold at 20 dB separates them.
    const Values values { { "threshold_db", 20.0f }, { "knee_db", 3.0f }, { "attack_ms", 1.0f }, { "frequency_smoothing", 0.0f } };
    const auto tone = sine (kRate, kRate, 1000.0, 0.5f);
    const auto passed = gate (tone, values);
    EXPECT_NEAR (toneLevel (passed, kRate, 1000.0, 2000, 6000), 0.5, 0.02);

    std::vector<float> noise (kRate);
    Rng rng (3);
    for (auto& v : noise)
        v = uniformFloat (rng, -0.01f, 0.01f);
    EXPECT_LT (peakOf (gate (noise, values)), 0.001f);
}

TEST (SpectralGate, ParameterEdgesThatChangeNothing)
{
    const auto input = texture (kRate, kRate);
    // Attacks shorter than a hop (512 samples, 64 ms here) all use exp(-1).
    EXPECT_EQ (gate (input, { { "attack_ms", 0.01f } }), gate (input, { { "attack_ms", 50.0f } }));
    EXPECT_NE (gate (input, { { "attack_ms", 50.0f } }), gate (input, { { "attack_ms", 200.0f } }));
    // Smoothing of at most 0.1 leaves the target gains alone.
    EXPECT_EQ (gate (input, { { "frequency_smoothing", 0.0f } }), gate (input, { { "frequency_smoothing", 0.1f } }));
    EXPECT_NE (gate (input, { { "frequency_smoothing", 0.1f } }), gate (input, { { "frequency_smoothing", 0.2f } }));
}

TEST (SpectralGate, SingleSampleComesBackFromAConstantExtension)
{
    const auto out = gate ({ 0.25f }, { { "threshold_db", 80.0f }, { "inverse", 1.0f } }); // every bin open
    ASSERT_EQ (out.size(), 1u);
    EXPECT_NEAR (out[0], 0.25f, 1e-5);
}

TEST (SpectralGate, OnlyPeaksAboveOneAreBroughtTo095)
{
    const Values open { { "threshold_db", 80.0f }, { "inverse", 1.0f } }; // every bin passes
    EXPECT_FLOAT_EQ (peakOf (gate (sine (kRate, kRate, 250.0, 1.2f), open)), 0.95f);
    EXPECT_NEAR (peakOf (gate (sine (kRate, kRate, 250.0, 0.9f), open)), 0.9f, 1e-3);
}
