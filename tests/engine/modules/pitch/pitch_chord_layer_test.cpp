#include "modules/pitch/chord_layer.h"
#include "modules/pitch/pitch_helpers.h"
#include "engine/modules/pitch/pitch_test_support.h"

using namespace vantelo;
using namespace pitchtest;

TEST (ChordLayer, ChordIndexTruncatesAndWrapsIntoTheTable)
{
    // The number of voices shows in the progress reports: 0, one per voice, then 1.
    struct Case
    {
        float index;
        size_t voices;
    };
    const auto in = sine (400, 8000, 220.0);
    for (const Case c : { Case { 15.9f, 3 },
                          Case { 16.0f, 1 },
                          Case { 3.0f, 2 },
                          Case { -1.0f, 3 },
                          Case { -14.0f, 1 },
                          Case { -13.0f, 2 },
                          Case { 1.0e9f, 1 } })
    {
        ChordLayerModule m;
        auto p = paramsWith ({ { "chord_index", c.index }, { "voice_gain", 0.3f }, { "detune_cents", 0 } });
        const ModuleRun run = runModule (m, in, 8000, p);
        EXPECT_EQ (run.fractions().size(), c.voices + 2) << c.index;
    }
    // -1 is the last row ("shimmer"), the same sound as row 15.
    ChordLayerModule m;
    auto last = paramsWith ({ { "chord_index", 15 }, { "voice_gain", 0.3f }, { "detune_cents", 12 } });
    auto minusOne = paramsWith ({ { "chord_index", -1 }, { "voice_gain", 0.3f }, { "detune_cents", 12 } });
    EXPECT_EQ (runModule (m, in, 8000, last).samples, runModule (m, in, 8000, minusOne).samples);
}

TEST (ChordLayer, VoicesComeBackOnTheInputsTimeBaseAndUpwardOnesAreBandLimited)
{
    // Each voice is a resampling round trip onto the input's own length, so a low tone
    // comes back at its own frequency in every voice: dry + 0.5 * voice = 1.5 times the
    // input. An upward voice is low-passed below sampleRate * 0.9 / (2 * ratio) first, so a
    // 3 kHz tone is lost in the octave-up voice (cutoff 1.8 kHz) but mostly kept an octave
    // down (where only the two cubic interpolations soften it).
    struct Case
    {
        float chord;
        double freq;
        double level;
        double tolerance;
    };
    const int sr = 8000;
    for (const Case c : { Case { 0, 200.0, 0.6, 0.01 },
                          Case { 1, 200.0, 0.6, 0.01 },
                          Case { 2, 200.0, 0.6, 0.01 },
                          Case { 1, 3000.0, 0.4, 0.01 },
                          Case { 2, 3000.0, 0.55, 0.05 } })
    {
        ChordLayerModule m;
        const auto in = sine (8000, sr, c.freq, 0.4f);
        auto p = paramsWith ({ { "chord_index", c.chord }, { "voice_gain", 0.5f }, { "detune_cents", 0 } });
        const ModuleRun run = runModule (m, in, sr, p);
        ASSERT_EQ (run.samples.size(), in.size());
        EXPECT_NEAR (toneLevel (run.samples, sr, c.freq), c.level, c.tolerance) << c.chord << " " << c.freq;
    }
}

TEST (ChordLayer, DetuneThatCancelsTheIntervalAddsAnExactCopy)
{
    // The first voice's detune draw is known; choose the detune that brings the fifth
    // back to (nearly) 0 semitones.
    Rng probe (77);
    const float u = 2.0f * uniformFloat (probe) - 1.0f;
    ASSERT_NE (u, 0.0f);
    const float detune = -700.0f / u;
    const float s = 7.0f + u * detune / 100.0f;
    ASSERT_LT (std::fabs (s), 0.01f);

    ChordLayerModule m;
    const auto in = noise (500, 0.3f);
    auto p = paramsWith ({ { "chord_index", 0 }, { "voice_gain", 0.5f }, { "detune_cents", detune } });
    const ModuleRun run = runModule (m, in, 8000, p, 77);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (run.samples[i], in[i] + in[i] * 0.5f) << i;
}

TEST (ChordLayer, TinyInputs)
{
    ChordLayerModule m;
    // One sample shifted up: no intermediate sample, the voice adds nothing.
    // Its detune draw is still taken.
    auto up = paramsWith ({ { "chord_index", 1 }, { "voice_gain", 0.5f }, { "detune_cents", 0 } });
    Rng rng (6), expected (6);
    EXPECT_EQ (runModule (m, { 0.4f }, 8000, up, rng).samples, (std::vector<float> { 0.4f }));
    expected.discard (1);
    EXPECT_EQ (rng(), expected());
    // One sample shifted an octave down: two intermediate samples; the one output sample
    // sits on the first of them, the input sample itself.
    auto down = paramsWith ({ { "chord_index", 2 }, { "voice_gain", 0.5f }, { "detune_cents", 0 } });
    EXPECT_EQ (runModule (m, { 0.4f }, 8000, down).samples, (std::vector<float> { 0.4f + 0.4f * 0.5f }));
    // Three samples up an octave: one intermediate sample spread over all three.
    const ModuleRun three = runModule (m, { 0.1f, 0.2f, 0.3f }, 8000, up);
    ASSERT_EQ (three.samples.size(), 3u);
    EXPECT_NEAR (three.samples[0] - 0.1f, three.samples[2] - 0.3f, 1.0e-6f);
    EXPECT_NEAR (three.samples[1] - 0.2f, three.samples[2] - 0.3f, 1.0e-6f);
}

TEST (ChordLayer, SilenceStaysSilentAndLoudOutputIsLimited)
{
    ChordLayerModule m;
    auto p = paramsWith ({ { "chord_index", 13 }, { "voice_gain", 0.85f }, { "detune_cents", 5 } });
    const ModuleRun silent = runModule (m, std::vector<float> (800, 0.0f), 8000, p);
    EXPECT_EQ (peakOf (silent.samples), 0.0f);
    const ModuleRun loud = runModule (m, sine (800, 8000, 100.0, 0.9f), 8000, p);
    EXPECT_FLOAT_EQ (peakOf (loud.samples), 0.95f);
}

TEST (ChordLayer, EmptyInputStillTakesOneDetuneDrawPerVoice)
{
    ChordLayerModule m;
    auto p = paramsWith ({ { "chord_index", 8 }, { "voice_gain", 0.3f }, { "detune_cents", 10 } });
    Rng rng (5), expected (5);
    const ModuleRun run = runModule (m, {}, 8000, p, rng);
    EXPECT_TRUE (run.samples.empty());
    expected.discard (3);
    EXPECT_EQ (rng(), expected());
    EXPECT_EQ (run.fractions().size(), 5u);
}

TEST (ChordLayer, LongSignalInterpolatesCleanlyPastSinglePrecisionPositions)
{
    // Past 2^24 samples a float position has no fraction left. The octave-down voice of
    // a slow sine reads input position k * (M - 1) / (n - 1) * 0.5 at output sample k
    // (stage 2 maps the intermediate's last sample onto the input's); it must match the
    // sine there closely up to the very end.
    const int n = (1 << 24) + 4096;
    const int sr = 48000;
    const double period = 4800.0;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * std::fmod ((double) i, period) / period);

    ChordLayerModule m;
    auto p = paramsWith ({ { "chord_index", 2 }, { "voice_gain", 0.5f }, { "detune_cents", 0 } });
    const ModuleRun run = runModule (m, in, sr, p);
    ASSERT_EQ (run.samples.size(), in.size());

    const double voiceStep = (double) (2 * (int64_t) n - 1) / (double) (n - 1) * 0.5;
    double worst = 0.0;
    for (int k = n - 200000; k < n - 4; ++k)
    {
        const double pos = std::fmod ((double) k * voiceStep, period);
        const double voice = 0.3 * std::sin (2.0 * M_PI * pos / period);
        worst = std::max (worst, std::fabs ((double) run.samples[(size_t) k] - in[(size_t) k] - 0.5 * voice));
    }
    EXPECT_LT (worst, 2.0e-5);
}
