/*
 * Checks the breathing module on two levels: the gain envelope alone, through a local helper, and
 * the processed samples, through runModule. Drift and humanising are set to 0 where a test needs a
 * curve it can predict. Two tests count random draws with a pair of equally seeded generators: one
 * goes through the module, the other is advanced by hand or left alone, and their next values must
 * agree.
 */
#include "modules/modulation/breathing.h"
#include "engine/modules/modulation/modulation_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
// The samples are copied out because env, which holds them, goes out of scope on return.
std::vector<float> envelope (int n, int sr, float rate, float asymmetry, float drift, float humanize, Rng& rng)
{
    BreathingModule m;
    MmapVector env;
    m.generateBreathEnvelope (env, n, sr, rate, asymmetry, drift, humanize, rng);
    EXPECT_EQ (env.size, n);
    return std::vector<float> (env.data, env.data + env.size);
}
} // namespace

TEST (Breathing, WithoutDriftOrHumanisingTheEnvelopeIsPeriodic)
{
    const int sr = 1000, n = 10000;
    const float rate = 0.3f; // 3333 samples per cycle
    const int period = 3333;
    Rng rng (21), expected (21);
    const auto env = envelope (n, sr, rate, 0.4f, 0.0f, 0.0f, rng);
    // The first and last two samples stay out of the comparison, because the smoother mixes
    // silence from outside the signal into the ends.
    for (int i = 2; i + period < n - 2; ++i)
        ASSERT_NEAR (env[(size_t) i], env[(size_t) (i + period)], 1e-6f) << i;
    // The inhale rises to the top of the cycle at 40 % of it.
    EXPECT_NEAR (env[(size_t) (period * 2 / 5)], 1.0f, 1e-3f);
    // Two uniform draws per cycle are still taken: four cycles cover 10 000 samples.
    expected.discard (8);
    // Three cycles cover only 9999 samples, so the last one needs a fourth cycle: 4 * 2 = 8 draws.
    // Equal next values show that no more and no fewer were taken.
    EXPECT_EQ (rng(), expected());
}

TEST (Breathing, InhaleIsARaisedCosineAndExhaleAPowerCurve)
{
    // 1000 Hz, 0.5 breaths per second, no drift or humanising: cycles of 2000 samples, 600
    // of them inhaling (share 0.3), then smoothed over 3 samples with silence outside.
    const int sr = 1000, n = 5000, cycle = 2000, inhale = 600, exhale = cycle - inhale;
    std::vector<double> raw ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const int j = i % cycle;
        // The two pieces meet at 1: the inhale is at 0.5 for j = 300, the exhale starts from 1 - 0
        // at j = 600 and has fallen to about 0.646 at j = 1300.
        raw[(size_t) i] = j < inhale ? 0.5 * (1.0 - std::cos (M_PI * j / inhale))
                                     : 1.0 - std::pow ((j - inhale) / double (exhale), 1.5);
    }
    Rng rng (5);
    const auto env = envelope (n, sr, 0.5f, 0.3f, 0.0f, 0.0f, rng);
    for (int k = 0; k < n; ++k)
    {
        // The divisor stays 3 at the ends, so a missing neighbour counts as 0. The signal stops in
        // mid-exhale, at two and a half cycles, which drops its last sample to about two thirds of
        // the raw value.
        const double sum = (k > 0 ? raw[(size_t) k - 1] : 0.0) + raw[(size_t) k] + (k + 1 < n ? raw[(size_t) k + 1] : 0.0);
        ASSERT_NEAR (env[(size_t) k], sum / 3.0, 2e-6) << k;
    }
}

TEST (Breathing, ShortCyclesAreRaisedToAHundredSamples)
{
    Rng rng (2);
    // 50 breaths per second at 1000 Hz would make cycles of 20 samples, below the minimum.
    const auto env = envelope (1000, 1000, 50.0f, 0.5f, 0.0f, 0.0f, rng);
    for (int i = 2; i + 100 < 998; ++i)
        ASSERT_NEAR (env[(size_t) i], env[(size_t) (i + 100)], 1e-6f) << i;
}

TEST (Breathing, SmootherWidthFollowsTheSampleRate)
{
    // An input no longer than the smoother keeps the raw envelope, which starts at 0.
    struct Case
    {
        int sr;
        int width;
    };
    // Each width is the first odd number above 2 ms of samples: 44100 * 0.002 = 88.2 gives 89, and
    // 8000 * 0.002 = 16 gives 17.
    for (const auto c : { Case { 48000, 97 }, Case { 44100, 89 }, Case { 8000, 17 }, Case { 1000, 3 } })
    {
        Rng a (1), b (1);
        EXPECT_EQ (envelope (c.width, c.sr, 0.1f, 0.5f, 0.0f, 0.0f, a)[0], 0.0f) << c.sr;
        EXPECT_GT (envelope (c.width + 1, c.sr, 0.1f, 0.5f, 0.0f, 0.0f, b)[0], 0.0f) << c.sr;
    }
}

TEST (Breathing, HumanisingAddsPausesNoiseAndMoreDraws)
{
    Rng plain (4), human (4);
    const auto a = envelope (20000, 1000, 0.2f, 0.5f, 0.0f, 0.0f, plain);
    const auto b = envelope (20000, 1000, 0.2f, 0.5f, 0.0f, 0.5f, human);
    EXPECT_NE (a, b);
    for (float v : b)
    {
        ASSERT_GE (v, 0.0f);
        ASSERT_LE (v, 1.0f);
    }
    EXPECT_NE (plain(), human());
}

TEST (Breathing, ModulationDipsByDepthAndThePeakGuardHolds)
{
    BreathingModule m;
    const auto base = paramsWith ({ { "breath_rate", 0.2f },
                                    { "depth", 0.5f },
                                    { "asymmetry", 0.5f },
                                    { "drift", 0.0f },
                                    { "warmth", 0.0f },
                                    { "humanize", 0.0f } });
    // A quiet input: no warmth, no peak guard, so the gain is 1 - depth at the first sample.
    const ModuleRun quiet = runModule (m, constant (8000, 0.1f), 1000, ModuleParams (base));
    EXPECT_NEAR (quiet.samples[0], 0.05f, 1e-4f);
    float lo = 1.0f, hi = 0.0f;
    for (float v : quiet.samples)
        lo = std::min (lo, v), hi = std::max (hi, v);
    EXPECT_GE (lo, 0.05f - 1e-6f);
    EXPECT_LE (hi, 0.1f + 1e-6f);

    // Full scale, with and without warmth, comes out with a peak of exactly 0.95.
    for (float warmth : { 0.0f, 0.4f })
    {
        ModuleParams p = base;
        // With depth 0 the gain is 1 throughout, so the envelope cannot lower the peak before the
        // guard acts.
        p.values["depth"] = 0.0f;
        p.values["warmth"] = warmth;
        const ModuleRun loud = runModule (m, constant (3000, 1.0f), 8000, p);
        EXPECT_FLOAT_EQ (peakOf (loud.samples), 0.95f) << warmth;
    }

    const ModuleRun r = runModule (m, constant (100, 0.1f), 1000, ModuleParams (base));
    std::vector<ProgressCall> expected { { 0.0f, "Breathing: envelope" },
                                         { 0.4f, "Breathing: modulation" },
                                         { 0.7f, "Breathing: warmth" },
                                         { 1.0f, "Breathing: complete" } };
    EXPECT_EQ (r.progress, expected);
}

TEST (Breathing, WarmthLiftsQuietSamples)
{
    BreathingModule m;
    auto p = paramsWith ({ { "breath_rate", 0.2f },
                           { "depth", 0.0f },
                           { "asymmetry", 0.5f },
                           { "drift", 0.0f },
                           { "warmth", 0.5f },
                           { "humanize", 0.0f } });
    const ModuleRun r = runModule (m, constant (100, 0.1f), 1000, p);
    // The expected value is about 0.205, so the input of 0.1 roughly doubles; the division by
    // tanh(2) keeps an input of 1 at 1.
    EXPECT_NEAR (r.samples[50], std::tanh (0.2f) / std::tanh (2.0f), 1e-6f);
}

TEST (Breathing, EqualSeedsGiveEqualOutputsAndEmptyInputDrawsNothing)
{
    BreathingModule m;
    const auto in = sine (5000, 1000, 50.0);
    EXPECT_EQ (runModule (m, in, 1000, ModuleParams {}, 9).samples, runModule (m, in, 1000, ModuleParams {}, 9).samples);

    ModuleParams p;
    Rng rng (3), untouched (3);
    // Empty input is expected to end the run before the first progress report too.
    const ModuleRun r = runModule (m, {}, 1000, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_TRUE (r.progress.empty());
    EXPECT_EQ (rng(), untouched());
}
