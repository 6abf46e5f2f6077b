#include "modules/pitch/glitch.h"
#include "modules/pitch/pitch_helpers.h"
#include "engine/modules/pitch/pitch_test_support.h"

using namespace vantelo;
using namespace pitchtest;

namespace
{
/** Only one kind of event, fully wet, everything else switched off. */
ModuleParams only (const char* rate, float rateValue, const char* length, float lengthValue, float repeats = 3)
{
    auto p = paramsWith ({ { "stutter_rate", 0 },
                           { "stutter_length_ms", 50 },
                           { "stutter_repeats", repeats },
                           { "micro_silence_rate", 0 },
                           { "micro_silence_ms", 10 },
                           { "reverse_rate", 0 },
                           { "reverse_length_ms", 100 },
                           { "wet", 1 } });
    p.values[rate] = rateValue;
    p.values[length] = lengthValue;
    return p;
}

std::vector<float> distinctRamp (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.9f * (float) (i + 1) / (float) n;
    return x;
}
} // namespace

TEST (Glitch, WetZeroGivesTheInput)
{
    GlitchModule m;
    const auto in = noise (8000, 0.5f);
    auto p = paramsWith ({ { "wet", 0 } });
    EXPECT_EQ (runModule (m, in, 8000, p).samples, in);
}

TEST (Glitch, SignalShorterThanOneEventPeriodIsUntouchedAndDrawsNothing)
{
    // 0.9 s at 1 event per second: no events of any kind.
    GlitchModule m;
    const auto in = distinctRamp (900);
    auto p = paramsWith ({ { "stutter_rate", 1 },
                           { "stutter_length_ms", 50 },
                           { "stutter_repeats", 3 },
                           { "micro_silence_rate", 1 },
                           { "micro_silence_ms", 10 },
                           { "reverse_rate", 1 },
                           { "reverse_length_ms", 100 },
                           { "wet", 1 } });
    Rng rng (6), untouched (6);
    const ModuleRun run = runModule (m, in, 1000, p, rng);
    EXPECT_EQ (run.samples, in);
    EXPECT_EQ (rng(), untouched());
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 0.33f, 0.66f, 1.0f }));
}

TEST (Glitch, EventCountFollowsRateTimesDuration)
{
    // Ten seconds at 1.5 stutters per second: fifteen start draws, each drawn even when
    // its event does nothing.
    GlitchModule m;
    const auto in = distinctRamp (10000);
    auto p = only ("stutter_rate", 1.5f, "stutter_length_ms", 20);
    Rng rng (12), expected (12);
    runModule (m, in, 1000, p, rng);
    for (int i = 0; i < 15; ++i)
        uniformInt (expected, 0, 10000 - 3 * 20 - 1);
    EXPECT_EQ (rng(), expected());
}

TEST (Glitch, StutterRepeatsTheSegmentOverTheAudioAfterIt)
{
    // One second at 1 kHz, one event: S = 100, F = 25, three plays.
    GlitchModule m;
    const auto in = distinctRamp (1000);
    auto p = only ("stutter_rate", 1, "stutter_length_ms", 100);
    Rng rng (21), mirror (21);
    const ModuleRun run = runModule (m, in, 1000, p, rng);
    const auto s = (size_t) uniformInt (mirror, 0, 1000 - 300 - 1);

    for (size_t j = 0; j < 100; ++j)
    {
        const float g = j < 25 ? (float) j / 25.0f : (j >= 75 ? (float) (99 - j) / 25.0f : 1.0f);
        EXPECT_EQ (run.samples[s + j], in[s + j]);
        EXPECT_EQ (run.samples[s + 100 + j], g * in[s + j]) << j;
        EXPECT_EQ (run.samples[s + 200 + j], g * in[s + j]) << j;
    }
    for (size_t i = s + 300; i < in.size(); ++i)
        ASSERT_EQ (run.samples[i], in[i]);
}

TEST (Glitch, StutterWithNoRoomForARepeatWritesNothing)
{
    // S = 600 of 1000 samples: the start range is {0} and s + 2S > n.
    GlitchModule m;
    const auto in = distinctRamp (1000);
    auto p = only ("stutter_rate", 2, "stutter_length_ms", 600, 2);
    EXPECT_EQ (runModule (m, in, 1000, p).samples, in);
}

TEST (Glitch, MicroSilenceLengthsAndFades)
{
    struct Case
    {
        float ms;
        size_t zeros;
    };
    // At 44100 Hz: 5 ms is 220 samples with 20-sample fades; 2 ms is 88 with 20. The
    // zeros are the L - 2F samples between the fades plus the fade-out's first sample.
    for (const Case c : { Case { 5.0f, 181 }, Case { 2.0f, 49 } })
    {
        GlitchModule m;
        const std::vector<float> in (44100, 0.5f);
        auto p = only ("micro_silence_rate", 1, "micro_silence_ms", c.ms);
        const ModuleRun run = runModule (m, in, 44100, p);
        size_t zeros = 0, first = in.size();
        for (size_t i = 0; i < in.size(); ++i)
        {
            zeros += run.samples[i] == 0.0f ? 1 : 0;
            if (run.samples[i] != 0.5f && first == in.size())
                first = i;
        }
        EXPECT_EQ (zeros, c.zeros) << c.ms;
        // The span starts one sample before the first changed one (its gain there is 1).
        ASSERT_LT (first + 200, in.size());
        EXPECT_FLOAT_EQ (run.samples[first], 0.5f * (1.0f - 1.0f / 20.0f));
        EXPECT_FLOAT_EQ (run.samples[first + 18], 0.5f * (1.0f - 19.0f / 20.0f));
        EXPECT_EQ (run.samples[first + 19], 0.0f);
    }
}

TEST (Glitch, ReversalPlaysBackwardsBetweenCrossfades)
{
    // At 8000 Hz, 100 ms is 800 samples with a 24-sample (3 ms) crossfade.
    GlitchModule m;
    const auto in = distinctRamp (8000);
    auto p = only ("reverse_rate", 1, "reverse_length_ms", 100);
    Rng rng (31), mirror (31);
    const ModuleRun run = runModule (m, in, 8000, p, rng);
    const auto s = (size_t) uniformInt (mirror, 0, 8000 - 800 - 1);
    const size_t e = s + 800, x = 24;

    EXPECT_EQ (run.samples[s], in[s]);
    for (size_t j = x; j < 800 - x; ++j)
        ASSERT_EQ (run.samples[s + j], in[e - 1 - j]) << j;
    for (size_t j = 0; j < x; ++j)
    {
        const float g = (float) j / 24.0f;
        EXPECT_FLOAT_EQ (run.samples[s + j], g * in[e - 1 - j] + (1.0f - g) * in[s + j]);
        EXPECT_FLOAT_EQ (run.samples[e - x + j], g * in[e - x + j] + (1.0f - g) * in[s + x - 1 - j]);
    }
    EXPECT_EQ (run.samples[e], in[e]);
}

TEST (Glitch, ShortReversalUsesAQuarterOfItsLengthAsCrossfade)
{
    // 10 ms at 8000 Hz: 80 samples, crossfade min(24, 20) = 20.
    GlitchModule m;
    const auto in = distinctRamp (8000);
    auto p = only ("reverse_rate", 1, "reverse_length_ms", 10);
    Rng rng (32), mirror (32);
    const ModuleRun run = runModule (m, in, 8000, p, rng);
    const auto s = (size_t) uniformInt (mirror, 0, 8000 - 80 - 1);
    EXPECT_EQ (run.samples[s + 20], in[s + 59]);
    EXPECT_NE (run.samples[s + 19], in[s + 60]);
}

TEST (Glitch, EmptyInputReportsEveryStage)
{
    GlitchModule m;
    ModuleParams p;
    const ModuleRun run = runModule (m, {}, 44100, p);
    EXPECT_TRUE (run.samples.empty());
    EXPECT_EQ (p.values.size(), 8u);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 0.33f, 0.66f, 1.0f }));
}

TEST (Glitch, StutterStopsAtTheLastWholeRepeatThatFits)
{
    // One event on one second at 1 kHz with R * S past the end: the start range is {0},
    // which still takes its draw, and repeats are written only while a whole one fits.
    struct Case
    {
        float ms, repeats;
        size_t written;
    };
    const auto in = distinctRamp (1000);
    for (const Case c : { Case { 300, 6, 2 }, Case { 250, 6, 3 }, Case { 600, 2, 0 } })
    {
        GlitchModule m;
        auto p = only ("stutter_rate", 1, "stutter_length_ms", c.ms, c.repeats);
        Rng rng (9), expected (9);
        const ModuleRun run = runModule (m, in, 1000, p, rng);
        uniformInt (expected, 0, 0);
        EXPECT_EQ (rng(), expected()) << c.ms;

        const auto s = (size_t) c.ms;
        const size_t f = std::min<size_t> (s / 4, 50);
        for (size_t j = 0; j < s; ++j)
            ASSERT_EQ (run.samples[j], in[j]) << c.ms;
        for (size_t k = 1; k <= c.written; ++k)
            for (size_t j : { (size_t) 0, f / 2, f, s / 2, s - 1 - f / 2 })
                EXPECT_EQ (run.samples[k * s + j],
                           j < f ? (float) j / (float) f * in[j] : (j >= s - f ? (float) (s - 1 - j) / (float) f * in[j] : in[j]))
                    << c.ms << " " << k << " " << j;
        for (size_t i = (c.written + 1) * s; i < in.size(); ++i)
            ASSERT_EQ (run.samples[i], in[i]) << c.ms;
    }
}

TEST (Glitch, LaterKindsActOnTheResultOfEarlierOnes)
{
    // One stutter (S = 100, three plays), one 50 ms silence inside the stutter's repeats
    // and one reversal of the whole second, on one second at 1 kHz. The silence must land
    // on the repeated audio (not be overwritten by it), and the reversal must play the
    // stuttered and silenced signal backwards.
    const auto in = distinctRamp (1000);
    auto params = [] (float silenceRate, float reverseRate) {
        auto p = only ("stutter_rate", 1, "stutter_length_ms", 100);
        p.values["micro_silence_rate"] = silenceRate;
        p.values["micro_silence_ms"] = 50;
        p.values["reverse_rate"] = reverseRate;
        p.values["reverse_length_ms"] = 1000;
        return p;
    };
    // A seed whose silence starts inside the stutter's repeats.
    uint32_t seed = 0;
    size_t stutterStart = 0, silenceStart = 0;
    for (uint32_t candidate = 1; candidate < 1000 && seed == 0; ++candidate)
    {
        Rng mirror (candidate);
        stutterStart = (size_t) uniformInt (mirror, 0, 1000 - 300 - 1);
        silenceStart = (size_t) uniformInt (mirror, 0, 1000 - 50 - 1);
        if (silenceStart >= stutterStart + 100 && silenceStart + 50 <= stutterStart + 300)
            seed = candidate;
    }
    ASSERT_NE (seed, 0u);

    GlitchModule m;
    auto stutterOnly = params (0, 0), withSilence = params (1, 0), all = params (1, 1);
    const auto stuttered = runModule (m, in, 1000, stutterOnly, seed).samples;
    const auto silenced = runModule (m, in, 1000, withSilence, seed).samples;
    const auto reversed = runModule (m, in, 1000, all, seed).samples;
    ASSERT_NE (stuttered, in);

    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i < silenceStart || i >= silenceStart + 50)
        {
            ASSERT_EQ (silenced[i], stuttered[i]) << i;
        }
        else if (i >= silenceStart + 12 && i < silenceStart + 38)
        {
            ASSERT_EQ (silenced[i], 0.0f) << i; // between the 12-sample fades
        }
    }
    // The crossfade of a 1000-sample reversal at 1 kHz is 3 samples at each end.
    for (size_t i = 3; i < in.size() - 3; ++i)
        ASSERT_EQ (reversed[i], silenced[in.size() - 1 - i]) << i;
}
