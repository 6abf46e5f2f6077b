#include "modules/modulation/micro_drift.h"
#include "engine/modules/modulation/modulation_test_support.h"
#include "core/module_registry.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
// Stages switched on one at a time, so that each can be checked alone.
ModuleParams only (float detune, float tremolo, float shiftMs, float intensity = 1.0f)
{
    return paramsWith (
        { { "detune_cents", detune }, { "tremolo_depth", tremolo }, { "stereo_shift_ms", shiftMs }, { "intensity", intensity } });
}

std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = static_cast<float> (i);
    return v;
}

/** The drift written plainly: each moving stage reads a whole copy of the buffer as the
    stage before left it. The module works without those copies and must match it bit for
    bit. Expects all four parameters set, so that rng gives only the three start phases. */
std::vector<float> plainDrift (std::vector<float> x, int sr, float detune, float tremolo, float shiftMs, float intensity, Rng rng)
{
    struct Osc
    {
        double phase, step;
        float next()
        {
            const float v = static_cast<float> (std::sin (phase)) * 0.5f + 0.5f;
            phase += step;
            if (phase > 62831.853)
                phase -= 62831.853;
            return v;
        }
    };
    auto pair = [sr] (float rateA, float phaseA, float wa, float rateB, float phaseB, float wb) {
        return [a = Osc { phaseA, 2.0 * M_PI * rateA / sr }, b = Osc { phaseB, 2.0 * M_PI * rateB / sr }, wa, wb]() mutable {
            return 2.0f * (a.next() * wa + b.next() * wb) - 1.0f;
        };
    };
    const int n = (int) x.size(), last = n - 1;
    auto read = [last] (const std::vector<float>& b, double p) {
        if (p < 0.0)
            return b[0];
        if (p > last)
            return b[(size_t) last];
        const int k = (int) std::floor (p);
        const float f = static_cast<float> (p - k);
        return (1.0f - f) * b[(size_t) k] + f * b[(size_t) std::min (k + 1, last)];
    };
    const float phi1 = uniformFloat (rng) * 6.28318f, phi2 = uniformFloat (rng) * 6.28318f, phi3 = uniformFloat (rng) * 6.28318f;
    if (! (intensity > 0.01f))
        return x;
    if (detune > 0.1f)
    {
        auto lfo = pair (0.023f, phi1, 0.6f, 0.023f * 1.618034f, phi1 + 1.0f, 0.4f);
        const auto before = x;
        double offset = 0.0;
        for (int i = 0; i < n; ++i)
        {
            offset += static_cast<double> (std::pow (2.0f, lfo() * detune * intensity / 1200.0f) - 1.0f);
            x[(size_t) i] = read (before, i + offset);
        }
    }
    if (tremolo > 0.001f)
    {
        auto lfo = pair (0.037f, phi2, 0.5f, 0.037f * 1.7320508f, phi2 + 0.7f, 0.5f);
        for (auto& v : x)
            v *= 1.0f - lfo() * (tremolo * intensity);
    }
    const int shift = shiftMs > 0.01f ? (int) (static_cast<float> (sr) * shiftMs / 1000.0f) : 0;
    if (shift > 0 && shift < n / 2)
    {
        auto lfo = pair (0.019f, phi3, 0.6f, 0.019f * 1.618034f, phi3 + 2.1f, 0.4f);
        const auto before = x;
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = read (before, i + static_cast<double> (lfo() * static_cast<float> (shift) * intensity));
    }
    return x;
}

std::vector<float> fractions (const ModuleRun& r)
{
    std::vector<float> f;
    for (const auto& [fraction, text] : r.progress)
    {
        EXPECT_EQ (text, "micro_drift");
        f.push_back (fraction);
    }
    return f;
}
} // namespace

TEST (MicroDrift, EmptyInputStillDrawsParametersAndPhases)
{
    MicroDriftModule m;
    ModuleParams p;
    Rng rng (9), expected (9);
    const ModuleRun r = runModule (m, {}, 48000, p, rng);
    EXPECT_FALSE (r.hasData);
    EXPECT_EQ (r.numSamples, 0);
    EXPECT_EQ (r.mappedBytes, 0u);
    EXPECT_EQ (r.sampleRate, 48000);
    EXPECT_EQ (fractions (r), (std::vector<float> { 0.0f, 1.0f }));

    ModuleParams q;
    for (const char* name : { "detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity" })
        getParamValue (name, q, 0.0f, 1.0f, expected);
    expected.discard (3);
    EXPECT_EQ (rng(), expected());
    for (const char* name : { "detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity" })
        EXPECT_TRUE (p.values.count (name)) << name;
    EXPECT_GE (p.values["detune_cents"], 1.5f);
    EXPECT_LE (p.values["detune_cents"], 4.0f);
}

TEST (MicroDrift, SetParametersLeaveOnlyThePhaseDraws)
{
    MicroDriftModule m;
    ModuleParams p = only (3.0f, 0.01f, 0.3f);
    Rng rng (4), expected (4);
    runModule (m, sine (4000, 8000, 220.0), 8000, p, rng);
    expected.discard (3);
    EXPECT_EQ (rng(), expected());
}

TEST (MicroDrift, LowIntensityReturnsSamplesUnchanged)
{
    MicroDriftModule m;
    const auto in = sine (3000, 8000, 300.0);
    for (float intensity : { 0.01f, 0.0f, -5.0f })
    {
        const ModuleRun r = runModule (m, in, 8000, only (4.0f, 0.02f, 0.5f, intensity));
        EXPECT_EQ (r.samples, in) << intensity;
        EXPECT_EQ (fractions (r), (std::vector<float> { 0.0f, 1.0f }));
    }
}

TEST (MicroDrift, ProgressMarksEachStageThatRuns)
{
    MicroDriftModule m;
    const auto in = sine (2000, 44100, 300.0);
    EXPECT_EQ (fractions (runModule (m, in, 44100, only (3.0f, 0.01f, 0.3f))), (std::vector<float> { 0.0f, 0.35f, 0.7f, 1.0f }));
    EXPECT_EQ (fractions (runModule (m, in, 44100, only (0.0f, 0.01f, 0.3f))), (std::vector<float> { 0.0f, 0.7f, 1.0f }));
    EXPECT_EQ (fractions (runModule (m, in, 44100, only (3.0f, 0.0f, 0.0f))), (std::vector<float> { 0.0f, 0.35f, 1.0f }));
}

TEST (MicroDrift, PitchWanderMovesTheReadSpeedByAtMostTheDetune)
{
    // On a ramp the output is the read position itself, so its slope is the read speed.
    MicroDriftModule m;
    const int n = 20000;
    const float cents = 4.0f;
    const ModuleRun r = runModule (m, ramp (n), 1000, only (cents, 0.0f, 0.0f));
    ASSERT_EQ (r.samples.size(), (size_t) n);
    const double lo = std::pow (2.0, -cents / 1200.0) - 1e-4, hi = std::pow (2.0, cents / 1200.0) + 1e-4;
    double minSlope = 2.0, maxSlope = 0.0;
    // Measured over 100 samples, so that float rounding of the large ramp values stays small.
    for (int i = 100; i < n - 200; ++i)
    {
        const double slope = (r.samples[(size_t) i] - r.samples[(size_t) i - 100]) / 100.0;
        minSlope = std::min (minSlope, slope);
        maxSlope = std::max (maxSlope, slope);
    }
    EXPECT_GE (minSlope, lo);
    EXPECT_LE (maxSlope, hi);
    EXPECT_GT (maxSlope - minSlope, 1e-3); // it does wander
}

TEST (MicroDrift, TremoloStaysWithinItsDepth)
{
    MicroDriftModule m;
    const ModuleRun r = runModule (m, constant (48000, 0.5f), 8000, only (0.0f, 0.02f, 0.0f, 0.5f));
    float lo = 1.0f, hi = 0.0f;
    for (float v : r.samples)
        lo = std::min (lo, v), hi = std::max (hi, v);
    EXPECT_GE (lo, 0.5f * (1.0f - 0.01f) - 1e-6f);
    EXPECT_LE (hi, 0.5f * (1.0f + 0.01f) + 1e-6f);
    EXPECT_GT (hi - lo, 1e-4f);
}

TEST (MicroDrift, DelayWanderShiftTruncatesAndClampsToTheEnds)
{
    MicroDriftModule m;
    // 8000 Hz x 0.1 ms truncates to no shift at all: the stage does not run.
    const auto in8k = sine (4000, 8000, 100.0);
    EXPECT_EQ (runModule (m, in8k, 8000, only (0.0f, 0.0f, 0.1f)).samples, in8k);

    // 44100 Hz x 0.5 ms is 22 samples: on a ramp every output lies within 22 of its index,
    // and positions beyond either end read the end samples.
    const int n = 44100;
    const ModuleRun r = runModule (m, ramp (n), 44100, only (0.0f, 0.0f, 0.5f));
    float maxShift = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float v = r.samples[(size_t) i];
        ASSERT_GE (v, std::max (0.0f, i - 22.0f) - 1e-3f) << i;
        ASSERT_LE (v, std::min (n - 1.0f, i + 22.0f) + 1e-3f) << i;
        maxShift = std::max (maxShift, std::fabs (v - i));
    }
    EXPECT_GT (maxShift, 1.0f);

    // A shift of half the length or more does not run.
    const auto shortIn = sine (44, 44100, 1000.0);
    EXPECT_EQ (runModule (m, shortIn, 44100, only (0.0f, 0.0f, 0.5f)).samples, shortIn);
}

TEST (MicroDrift, OneSampleIsOnlyScaledByTheTremolo)
{
    MicroDriftModule m;
    const ModuleRun r = runModule (m, { 0.5f }, 44100, only (4.0f, 0.02f, 0.5f));
    ASSERT_EQ (r.samples.size(), 1u);
    EXPECT_NEAR (r.samples[0], 0.5f, 0.5f * 0.02f + 1e-6f);
    EXPECT_NE (r.samples[0], 0.5f);
}

TEST (MicroDrift, SameSeedSameSoundAndDrawnValuesAreWrittenBack)
{
    MicroDriftModule m;
    const auto in = sine (8000, 8000, 440.0);
    ModuleParams a, b;
    Rng ga (77), gb (77);
    const ModuleRun ra = runModule (m, in, 8000, a, ga);
    const ModuleRun rb = runModule (m, in, 8000, b, gb);
    EXPECT_EQ (ra.samples, rb.samples);
    EXPECT_NE (ra.samples, in);
    EXPECT_EQ (a.values, b.values);
    EXPECT_EQ (a.values.size(), 4u);
    EXPECT_FALSE (a.values.count ("stereo_shift")); // the parameter is named with its unit
    EXPECT_NE (runModule (m, in, 8000, ModuleParams {}, 78).samples, ra.samples);
}

TEST (MicroDrift, ChainEndFindsTheInPlaceOperationThroughTheRegistry)
{
    auto module = ModuleRegistry::create ("micro_drift");
    ASSERT_NE (module, nullptr);
    EXPECT_STREQ (module->name(), "micro_drift");
    EXPECT_STREQ (module->description(), "Micro drift - micro-modulation organique sub-audible");
    auto* inPlace = dynamic_cast<InPlaceProcessor*> (module.get());
    ASSERT_NE (inPlace, nullptr);

    // The finaliser's bundle draws all four values with chaos 50; in place and through
    // process the same generator gives the same samples.
    auto buffer = sine (6000, 8000, 330.0);
    const auto in = buffer;
    ModuleParams finaliser, viaProcess;
    Rng g1 (12345), g2 (12345);
    inPlace->processInPlace (buffer.data(), (int) buffer.size(), 8000, finaliser, g1, {});
    const ModuleRun r = runModule (*module, in, 8000, viaProcess, g2);
    EXPECT_EQ (buffer, r.samples);
    EXPECT_EQ (finaliser.values, viaProcess.values);
    EXPECT_EQ (g1(), g2());
}

TEST (MicroDrift, NullBufferRunsNoStageButMovesTheGenerator)
{
    MicroDriftModule m;
    ModuleParams p;
    Rng a (3), b (3);
    std::vector<float> reports;
    m.processInPlace (nullptr, 100, 48000, p, a, [&] (float f, const char*) { reports.push_back (f); });
    EXPECT_EQ (reports, (std::vector<float> { 0.0f, 1.0f }));
    ModuleParams q;
    m.processInPlace (nullptr, 0, 48000, q, b, {});
    EXPECT_EQ (a(), b());
}

TEST (MicroDrift, InPlaceStagesMatchThePlainFullCopyDrift)
{
    // Wide detunes build long read lags (and at 1e6 cents the read position stops or runs
    // off the end); large intensities, shifts near half the length and a whole cycle of
    // the delay wander (60 s at 1000 Hz) stretch its look-back to the full swing; the
    // shortest inputs leave no room at all.
    struct Case
    {
        int n;
        int sr;
        float detune, tremolo, shiftMs, intensity;
    };
    const Case cases[] = {
        { 20000, 8000, 4.0f, 0.02f, 0.5f, 1.0f },
        { 20000, 44100, 1.5f, 0.005f, 0.1f, 0.5f },
        { 30000, 1000, 1200.0f, 0.0f, 0.0f, 1.0f },
        { 5000, 1000, 1e6f, 0.0f, 0.0f, 1.0f },
        { 6000, 44100, 3.0f, 0.01f, 0.5f, 3.0f },
        { 100, 44100, 2.0f, 0.0f, 1.1f, 1.0f },
        { 100, 44100, 2.0f, 0.0f, 1.1f, 5.0f },
        { 60000, 1000, 4.0f, 0.02f, 20.0f, 1.0f },
        { 3, 8000, 4.0f, 0.02f, 0.5f, 1.0f },
        { 2, 8000, 4.0f, 0.02f, 0.5f, 1.0f },
        { 1, 8000, 4.0f, 0.02f, 0.5f, 1.0f },
        // Lengths on either side of the module's blocks of control values and of the
        // stretches its sines are worked in.
        { 63, 44100, 4.0f, 0.02f, 0.5f, 1.0f },
        { 65, 44100, 4.0f, 0.02f, 0.5f, 1.0f },
        { 255, 44100, 4.0f, 0.02f, 0.5f, 1.0f },
        { 256, 44100, 4.0f, 0.02f, 0.5f, 1.0f },
        { 257, 44100, 4.0f, 0.02f, 0.5f, 1.0f },
        { 100003, 44100, 3.3f, 0.015f, 0.4f, 0.9f },
        { 48131, 48000, 2.5f, 0.01f, 0.25f, 0.7f },
        // At 1 Hz the fastest oscillator's phase passes its wrap after about 157000 samples.
        { 170001, 1, 4.0f, 0.02f, 0.0f, 1.0f },
    };
    MicroDriftModule m;
    for (const auto& c : cases)
        for (uint32_t seed : { 1u, 2u, 3u })
        {
            const auto in = noise (c.n, 0.8f, seed + 40);
            const ModuleRun r = runModule (m, in, c.sr, only (c.detune, c.tremolo, c.shiftMs, c.intensity), seed);
            EXPECT_EQ (r.samples, plainDrift (in, c.sr, c.detune, c.tremolo, c.shiftMs, c.intensity, Rng (seed)))
                << "n " << c.n << ", " << c.sr << " Hz, detune " << c.detune << ", shift " << c.shiftMs << ", intensity "
                << c.intensity << ", seed " << seed;
        }
}

TEST (MicroDrift, StagesOnThreadsOfTheirOwnMatchThePlainDrift)
{
    // In place without a progress callback, as the chain end calls it: with two or more
    // threads the stages run at once, each a little behind the one before. Every mix of
    // stages, long read lags, a delay swing reaching far ahead, and lengths just past the
    // hand-over points.
    struct Case
    {
        int n;
        int sr;
        float detune, tremolo, shiftMs, intensity;
    };
    const Case cases[] = {
        { 100003, 44100, 3.3f, 0.015f, 0.4f, 0.9f },     { 70000, 8000, 1200.0f, 0.02f, 0.5f, 1.0f },
        { 65536 + 257, 1000, 4.0f, 0.02f, 20.0f, 1.0f }, { 90000, 48000, 0.0f, 0.02f, 0.5f, 1.0f },
        { 90000, 48000, 2.0f, 0.0f, 0.5f, 1.0f },        { 90000, 48000, 2.0f, 0.02f, 0.0f, 1.0f },
    };
    MicroDriftModule m;
    for (const auto& c : cases)
        for (int threads : { 2, 3 })
        {
            std::vector<float> x = noise (c.n, 0.8f, 77u);
            const auto expected = plainDrift (x, c.sr, c.detune, c.tremolo, c.shiftMs, c.intensity, Rng (5u));
            ModuleParams params = only (c.detune, c.tremolo, c.shiftMs, c.intensity);
            params.threads = threads;
            Rng rng (5u);
            m.processInPlace (x.data(), c.n, c.sr, params, rng, {});
            EXPECT_EQ (x, expected) << "n " << c.n << ", " << c.sr << " Hz, detune " << c.detune << ", tremolo " << c.tremolo
                                    << ", shift " << c.shiftMs << ", threads " << threads;
        }
}
