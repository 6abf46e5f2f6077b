/*
 * Feeds the ring modulator tones and constants and judges it by tone levels, by counted carrier
 * frequency and by exact comparison between runs. The wet path goes through oversampling filters,
 * so absolute levels get a tolerance, while equality is reserved for settings that should take the
 * same path. Runs compared this way share one module object, which must therefore not carry
 * carrier phase or filter state from one run to the next.
 */
#include "engine/modules/modulation/modulation_test_support.h"
#include "modules/modulation/ring_mod.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace modtest;

namespace
{
// The vibrato is off by default. Its default depth of 0.2 is far above the one percent threshold,
// so switching it on by mistake would change the output.
ModuleParams ringParams (float frequency, float depth, float wet, float waveform, float lfoEnabled = 0.0f, float lfoDepth = 0.2f)
{
    return paramsWith ({ { "frequency", frequency },
                         { "depth", depth },
                         { "wet", wet },
                         { "waveform", waveform },
                         { "lfo_enabled", lfoEnabled },
                         { "lfo_rate", 0.3f },
                         { "lfo_depth", lfoDepth } });
}
} // namespace

TEST (RingMod, SineCarrierMakesSumAndDifferenceTones)
{
    RingModModule m;
    const int sr = 8000;
    const ModuleRun r = runModule (m, sine (sr, sr, 1000.0, 0.5f), sr, ringParams (200.0f, 0.5f, 0.5f, 0.0f));
    ASSERT_EQ (r.samples.size(), (size_t) sr);
    // wet 0.5 x depth 0.5 x 0.5 amplitude / 2 per side band, through two gentle low-passes.
    EXPECT_NEAR (toneLevel (r.samples, sr, 800.0), 0.0625, 0.01);
    EXPECT_NEAR (toneLevel (r.samples, sr, 1200.0), 0.0625, 0.01);
    // A second carrier harmonic at 400 Hz would leave a tone at 1000 - 400 = 600 Hz. Near silence
    // there shows that the carrier is a plain sine.
    EXPECT_LT (toneLevel (r.samples, sr, 600.0), 0.002);
    // There is a single closing report here and no opening one at 0.
    EXPECT_EQ (r.progress, (std::vector<ProgressCall> { { 1.0f, "Ring Mod: complete" } }));
}

TEST (RingMod, StoredSwitchesRoundAndTheVibratoNeedsMoreThanOnePercent)
{
    RingModModule m;
    const auto in = sine (4000, 8000, 700.0, 0.5f);
    const auto fixedSine = runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 0.0f)).samples;
    // A depth of exactly 0.01 still counts as no vibrato even with the switch on, while 0.02 must
    // be heard.
    EXPECT_EQ (runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 0.0f, 1.0f, 0.01f)).samples, fixedSine);
    EXPECT_NE (runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 0.0f, 1.0f, 0.02f)).samples, fixedSine);
    // 0.49 rounds down for both the waveform and the vibrato switch. The vibrato depth is 0.2
    // here, so rounding the switch up would break the equality.
    EXPECT_EQ (runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 0.49f, 0.49f)).samples, fixedSine);

    const auto triangle = runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 1.0f)).samples;
    EXPECT_NE (triangle, fixedSine);
    // A waveform value of 2 gives the same carrier as 1 and does not fall back to the sine.
    EXPECT_EQ (runModule (m, in, 8000, ringParams (150.0f, 0.4f, 0.4f, 2.0f)).samples, triangle);
}

TEST (RingMod, VibratoSwingsTheCarrierByItsDepthAtItsRate)
{
    // A constant input at full depth and full wet gives back the carrier itself. A 0.5 Hz
    // vibrato of depth 0.3 lifts a 200 Hz carrier towards 260 Hz a quarter period in and
    // lowers it towards 140 Hz at three quarters.
    RingModModule m;
    const int sr = 8000;
    // Both runs differ in the switch alone, so the fixed run acts as a control for the frequency
    // measurement.
    auto params = [] (float lfoEnabled) {
        return paramsWith ({ { "frequency", 200.0f },
                             { "depth", 1.0f },
                             { "wet", 1.0f },
                             { "waveform", 0.0f },
                             { "lfo_enabled", lfoEnabled },
                             { "lfo_rate", 0.5f },
                             { "lfo_depth", 0.3f } });
    };
    // Two seconds hold exactly one period of the 0.5 Hz vibrato.
    const auto in = constant (2 * sr, 0.4f);
    const auto fixed = runModule (m, in, sr, params (0.0f)).samples;
    const auto vibrato = runModule (m, in, sr, params (1.0f)).samples;
    struct Window
    {
        double centreSec;
        double fixedHz;
        double vibratoHz;
    };
    // Each window averages over 0.2 s, so the expected values stay slightly short of the 260 and
    // 140 Hz extremes. Around 1.0 s the rise and fall cancel out and the mean is the plain 200 Hz.
    for (const auto w : { Window { 0.5, 200.0, 258.7 }, Window { 1.0, 200.0, 200.0 }, Window { 1.5, 200.0, 141.3 } })
    {
        const auto from = static_cast<int64_t> ((w.centreSec - 0.1) * sr), to = static_cast<int64_t> ((w.centreSec + 0.1) * sr);
        EXPECT_NEAR (crossingFrequency (fixed.data(), from, to, sr), w.fixedHz, 0.5) << w.centreSec;
        EXPECT_NEAR (crossingFrequency (vibrato.data(), from, to, sr), w.vibratoHz, 3.0) << w.centreSec;
    }
}

TEST (RingMod, DryOnlyAndUnmodulatedPaths)
{
    RingModModule m;
    const auto in = sine (8000, 8000, 100.0, 0.5f);
    // Exact equality means that the dry signal is neither filtered nor delayed by the oversampler.
    EXPECT_EQ (runModule (m, in, 8000, ringParams (300.0f, 0.5f, 0.0f, 0.0f)).samples, in);

    // depth 0: only the oversampler's filters act, which leave a low tone's level alone.
    const ModuleRun r = runModule (m, in, 8000, ringParams (300.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_NEAR (toneLevel (r.samples, 8000, 100.0, 400), 0.5, 0.005);
}

TEST (RingMod, EmptyInputDrawsNothing)
{
    RingModModule m;
    ModuleParams p;
    // Two generators with the same seed: if their first numbers still agree after the run, the
    // module took none. Empty input therefore returns before the parameters are resolved.
    Rng rng (6), untouched (6);
    EXPECT_EQ (runModule (m, {}, 8000, p, rng).numSamples, 0);
    EXPECT_EQ (rng(), untouched());
}
