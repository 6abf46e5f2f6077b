// Signals longer than 2^24 samples (over six minutes at 48 kHz), where a float sample index
// or phase can no longer hold the per-sample step: the carrier and the read position must
// run as smoothly at the end as at the start.

#include "modules/modulation/chorus.h"
#include "modules/modulation/micro_drift.h"
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/ring_mod.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
constexpr int kLong = (1 << 24) + (1 << 17);
constexpr int kRate = 8000;

/** Share of the signal's energy in [from, to) that one tone leaves unexplained. */
double residualShare (const std::vector<float>& x, int64_t from, int64_t to, double hz)
{
    double re = 0.0, im = 0.0, energy = 0.0;
    for (int64_t i = from; i < to; ++i)
    {
        const double w = 2.0 * M_PI * hz * static_cast<double> (i) / kRate;
        re += x[(size_t) i] * std::cos (w);
        im += x[(size_t) i] * std::sin (w);
        energy += static_cast<double> (x[(size_t) i]) * x[(size_t) i];
    }
    const double count = static_cast<double> (to - from);
    const double toneEnergy = 2.0 * (re * re + im * im) / count;
    return 1.0 - toneEnergy / energy;
}
/** Largest deviation of a slow tone from its own curvature: a smooth read of a sine keeps
    x[i-1] - 2x[i] + x[i+1] close to -w^2 x[i]; a read position that jumps does not. */
double roughness (const std::vector<float>& x, int64_t from, int64_t to, double hz)
{
    const double w = 2.0 * M_PI * hz / kRate;
    double worst = 0.0;
    for (int64_t i = from + 1; i + 1 < to; ++i)
    {
        const double curvature = static_cast<double> (x[(size_t) i - 1]) - 2.0 * x[(size_t) i] + x[(size_t) i + 1];
        worst = std::max (worst, std::fabs (curvature + w * w * x[(size_t) i]));
    }
    return worst;
}
} // namespace

TEST (ModulationLongSignal, RingModCarrierKeepsItsFrequencyToTheEnd)
{
    // A constant input fully modulated leaves the carrier itself.
    RingModModule m;
    const ModuleRun r = runModule (m,
                                   constant (kLong, 0.5f),
                                   kRate,
                                   paramsWith ({ { "frequency", 210.0f },
                                                 { "depth", 1.0f },
                                                 { "wet", 1.0f },
                                                 { "waveform", 0.0f },
                                                 { "lfo_enabled", 0.0f },
                                                 { "lfo_rate", 0.1f },
                                                 { "lfo_depth", 0.1f } }));
    ASSERT_EQ (r.samples.size(), (size_t) kLong);
    const double start = crossingFrequency (r.samples.data(), 1000, 1000 + kRate, kRate);
    const double end = crossingFrequency (r.samples.data(), kLong - kRate, kLong, kRate);
    EXPECT_NEAR (start, 210.0, 0.05);
    EXPECT_NEAR (end, 210.0, 0.05);
    EXPECT_LT (residualShare (r.samples, kLong - kRate, kLong, 210.0), 1e-4);
}

TEST (ModulationLongSignal, ChorusReadPositionStaysSmoothToTheEnd)
{
    // One voice, fully wet, a delay swinging slowly over a few samples: the output stays a
    // clean tone; a read position rounded to whole samples would smear it.
    ChorusModule m;
    const ModuleRun r = runModule (m,
                                   sine (kLong, kRate, 100.0),
                                   kRate,
                                   paramsWith ({ { "rate", 0.02f }, { "depth", 0.0005f }, { "voices", 1.0f }, { "wet", 1.0f } }));
    ASSERT_EQ (r.samples.size(), (size_t) kLong);
    EXPECT_LT (residualShare (r.samples, 1000, 3000, 100.0), 1e-4);
    EXPECT_LT (residualShare (r.samples, kLong - 2000, kLong, 100.0), 1e-4);
}

TEST (ModulationLongSignal, MicroDriftWandersAsSmoothlyAtTheEndAsAtTheStart)
{
    // The finaliser runs over whole outputs, ten minutes and more: the pitch and delay
    // wanders must still move the read position by fractions of a sample at the end.
    MicroDriftModule m;
    std::vector<float> buffer = sine (kLong, kRate, 100.0);
    ModuleParams p = paramsWith (
        { { "detune_cents", 4.0f }, { "tremolo_depth", 0.0f }, { "stereo_shift_ms", 0.5f }, { "intensity", 1.0f } });
    Rng rng (5);
    m.processInPlace (buffer.data(), kLong, kRate, p, rng, {});
    EXPECT_LT (roughness (buffer, 1000, 1000 + kRate, 100.0), 2e-4);
    // The last few samples read past the end, which holds the last sample.
    EXPECT_LT (roughness (buffer, kLong - kRate, kLong - 10, 100.0), 2e-4);
}
