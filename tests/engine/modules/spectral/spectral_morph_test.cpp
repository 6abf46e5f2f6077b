#include "modules/spectral/spectral_morph.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace spectraltest;

namespace
{
ModuleRun morph (const std::vector<float>& input, int sampleRate, Values values)
{
    Values all { { "capture_pos_a", 0.1f }, { "capture_pos_b", 0.8f }, { "morph_curve", 1.0f },
                 { "window_size", 0.25f },  { "smoothness", 0.7f },    { "wet", 0.5f } };
    all.insert (all.end(), values.begin(), values.end());
    SpectralMorphModule module;
    return runModule (module, input, sampleRate, all);
}
} // namespace

TEST (SpectralMorph, OutputHasTheInputLengthOrIsEmptyBelowAFourSampleFrame)
{
    struct Case
    {
        int n, sampleRate;
        float windowSize;
        int expected;
    };
    for (const auto c : { Case { 6, 8000, 0.25f, 6 }, // frame 4, hop 1
                          Case { 7, 8000, 0.25f, 7 },
                          Case { 5, 8000, 0.25f, 0 }, // below six samples
                          Case { 8000, 8000, 0.0f, 0 }, // no window at all
                          Case { 8000, 8000, -1.0f, 0 },
                          Case { 8000, 10, 0.25f, 0 }, // 2.5 samples of window
                          Case { 8000, 12, 0.25f, 8000 }, // 3 samples: frame 4
                          Case { 12345, 8000, 0.4f, 12345 } })
    {
        const ModuleRun r = morph (texture (c.n, std::max (c.sampleRate, 100)), c.sampleRate, { { "window_size", c.windowSize } });
        EXPECT_EQ (r.numSamples, c.expected) << c.n << " " << c.sampleRate << " " << c.windowSize;
        EXPECT_EQ (r.empty(), c.expected == 0);
        EXPECT_TRUE (allFinite (r.samples));
    }
}

TEST (SpectralMorph, FrameSizeLeavesUnweightedSamplesToTheDryInput)
{
    // At 44100 Hz a 0.275 s window asks for 12127 samples: frame 16384. An input of 20000
    // samples then has one frame, and from sample 16384 on only the dry part remains, as
    // at sample 0 where the window is 0.
    const auto input = texture (20000, 44100, 0.2f);
    const ModuleRun r = morph (input, 44100, { { "window_size", 0.275f }, { "wet", 0.6f } });
    ASSERT_EQ (r.numSamples, 20000);
    const float dry = 1.0f - 0.6f;
    EXPECT_EQ (r.samples[0], input[0] * dry);
    for (size_t i = 16384; i < input.size(); ++i)
        ASSERT_EQ (r.samples[i], input[i] * dry) << i;
    EXPECT_NE (r.samples[8192], input[8192] * dry);
}

TEST (SpectralMorph, CapturePositionsAreUsedInOrderButStoredAsGiven)
{
    const auto input = texture (16000, 8000);
    ModuleParams swapped = paramsWith ({ { "capture_pos_a", 0.9f },
                                         { "capture_pos_b", 0.1f },
                                         { "morph_curve", 1.0f },
                                         { "window_size", 0.1f },
                                         { "smoothness", 0.7f },
                                         { "wet", 0.5f } });
    SpectralMorphModule module;
    const ModuleRun a = runModule (module, input, 8000, swapped);
    const ModuleRun b = morph (input, 8000, { { "capture_pos_a", 0.1f }, { "capture_pos_b", 0.9f }, { "window_size", 0.1f } });
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_EQ (swapped.values["capture_pos_a"], 0.9f);
    EXPECT_EQ (swapped.values["capture_pos_b"], 0.1f);
}

TEST (SpectralMorph, SilenceStaysNearSilentAndLoudOutputEndsAt09)
{
    const ModuleRun silent = morph (std::vector<float> (8000, 0.0f), 8000, {});
    ASSERT_EQ (silent.numSamples, 8000);
    EXPECT_TRUE (allFinite (silent.samples));
    EXPECT_LT (peakOf (silent.samples), 1e-6f);

    const ModuleRun loud = morph (sine (8000, 8000, 200.0, 1.0f), 8000, { { "wet", 1.0f } });
    EXPECT_FLOAT_EQ (peakOf (loud.samples), 0.9f);
}

TEST (SpectralMorph, MovesFromTheFirstCaptureToTheSecond)
{
    // First half a 300 Hz tone, second half 1200 Hz: the morph starts on one, ends on the other.
    const int rate = 8000;
    std::vector<float> input = sine (4 * rate, rate, 300.0, 0.5f);
    const auto high = sine (4 * rate, rate, 1200.0, 0.5f);
    std::copy (high.begin() + 2 * rate, high.end(), input.begin() + 2 * rate);
    const ModuleRun r = morph (input, rate, { { "wet", 1.0f }, { "window_size", 0.05f } });
    const auto& y = r.samples;
    EXPECT_GT (toneLevel (y, rate, 300.0, 1000, 5000), 3.0 * toneLevel (y, rate, 1200.0, 1000, 5000));
    EXPECT_GT (toneLevel (y, rate, 1200.0, 26000, 30000), 3.0 * toneLevel (y, rate, 300.0, 26000, 30000));
}

TEST (SpectralMorph, WindowEdgesDoNotTurnTheBodyDown)
{
    // Morphed frames are not window-shaped; divided by the bare weight near the ends they
    // spiked above the body, and the level match then pushed the body down.
    const int rate = 8000;
    const auto input = texture (4 * rate, rate);
    const ModuleRun r = morph (input, rate, { { "wet", 1.0f }, { "window_size", 0.25f } });
    const std::vector<float> body (r.samples.begin() + 4096, r.samples.end() - 4096);
    EXPECT_GT (peakOf (body), 0.6f * peakOf (input));
}

TEST (SpectralMorph, ASingleFrameComesFromTheFirstCaptureAlone)
{
    // 20000 samples with a 16384-sample frame make one frame, at t = 0: it is built from
    // capture A only, so moving capture B changes nothing and moving A does.
    const auto input = texture (20000, 44100);
    auto run = [&] (float a, float b) {
        return morph (input, 44100, { { "window_size", 0.275f }, { "capture_pos_a", a }, { "capture_pos_b", b } }).samples;
    };
    const auto first = run (0.0f, 0.6f);
    EXPECT_EQ (run (0.0f, 1.0f), first);
    EXPECT_NE (run (0.3f, 0.6f), first);
}
