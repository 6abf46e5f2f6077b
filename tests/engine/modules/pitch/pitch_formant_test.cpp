#include "modules/pitch/formant.h"
#include "engine/modules/pitch/pitch_test_support.h"

using namespace vantelo;
using namespace pitchtest;

namespace
{
ModuleParams formant (float vowel, float shift = 0.0f, float wet = 1.0f)
{
    return paramsWith ({ { "vowel_index", vowel }, { "intensity", 0.8f }, { "formant_shift", shift }, { "wet", wet } });
}

std::vector<float> impulse (int n)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST (Formant, VowelABoostsItsFormants)
{
    FormantModule m;
    auto p = formant (0);
    const auto out = runModule (m, impulse (16000), 16000, p).samples;
    EXPECT_GT (toneLevel (out, 16000, 800.0), 3.0 * toneLevel (out, 16000, 1800.0));
    EXPECT_GT (toneLevel (out, 16000, 1200.0), 2.0 * toneLevel (out, 16000, 1800.0));
    EXPECT_GT (toneLevel (out, 16000, 2500.0), 2.0 * toneLevel (out, 16000, 3500.0));
    EXPECT_GT (toneLevel (out, 16000, 800.0), 2.0 * toneLevel (out, 16000, 400.0));
}

TEST (Formant, VowelIndexTruncatesAndWraps)
{
    FormantModule m;
    const auto in = noise (2000);
    const auto run = [&] (float vowel) {
        auto p = formant (vowel, 0.0f, 0.7f);
        return runModule (m, in, 16000, p).samples;
    };
    EXPECT_EQ (run (7.9f), run (7));
    EXPECT_EQ (run (8), run (0));
    EXPECT_EQ (run (-1), run (7));
    EXPECT_NE (run (1), run (2));
}

TEST (Formant, FrequenciesAreFlooredAt100AndLimitedBelowNyquist)
{
    FormantModule m;
    const auto in = noise (4000);
    const auto run = [&] (int sr, float shift, float limit) {
        auto p = formant (2, shift);
        if (limit > 0.0f)
            p.values["max_formant_freq"] = limit;
        return runModule (m, in, sr, p).samples;
    };
    // Vowel "I" under a 150 Hz limit: formants 2 and 3 sit at the limit, and a first
    // formant below 100 Hz (280 - 200 or 280 - 250) is raised to 100 whatever the shift;
    // at 280 - 150 it stays at 130.
    EXPECT_EQ (run (16000, -200, 150), run (16000, -250, 150));
    EXPECT_NE (run (16000, -150, 150), run (16000, -250, 150));
    // At 6 kHz the Nyquist limit (2900 Hz) wins over the stored 3000 Hz; at 8 kHz 3000 does.
    EXPECT_EQ (run (6000, 200, 0), run (6000, 200, 2900));
    EXPECT_NE (run (6000, 200, 0), run (6000, 200, 2800));
    EXPECT_EQ (run (8000, 200, 0), run (8000, 200, 3000));
    EXPECT_NE (run (8000, 200, 0), run (8000, 200, 3100));
}

TEST (Formant, PeakGuardActsOnlyAboveFullScale)
{
    FormantModule m;
    auto dry = formant (0, 0, 0); // wet 0: the output is the input
    const auto soft = sine (800, 8000, 200.0, 0.98f);
    EXPECT_EQ (runModule (m, soft, 8000, dry).samples, soft);
    const auto loud = runModule (m, sine (800, 8000, 200.0, 1.2f), 8000, dry).samples;
    EXPECT_FLOAT_EQ (peakOf (loud), 0.95f);
}

TEST (Formant, SilenceStaysSilentAndEmptyInputResolvesAllFive)
{
    FormantModule m;
    auto p = formant (4, 50);
    EXPECT_EQ (peakOf (runModule (m, std::vector<float> (300, 0.0f), 8000, p).samples), 0.0f);

    ModuleParams drawn;
    const ModuleRun run = runModule (m, {}, 8000, drawn);
    EXPECT_TRUE (run.samples.empty());
    EXPECT_EQ (drawn.values.size(), 5u);
    EXPECT_EQ (drawn.values["max_formant_freq"], 3000.0f);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f }));
}

TEST (Formant, FormantsAreWeightedByTheirFixedGains)
{
    // Each band-pass peaks at unity, so the formants of vowel "A" ring at the levels
    // 0.5, 0.33 and 0.17 relative to each other.
    FormantModule m;
    auto p = formant (0);
    const auto out = runModule (m, impulse (16000), 16000, p).samples;
    const double first = toneLevel (out, 16000, 800.0);
    EXPECT_NEAR (toneLevel (out, 16000, 1200.0) / first, 0.33 / 0.5, 0.05);
    EXPECT_NEAR (toneLevel (out, 16000, 2500.0) / first, 0.17 / 0.5, 0.05);
}
