#include "modules/pitch/harmonic_shift.h"
#include "engine/modules/pitch/pitch_test_support.h"

using namespace vantelo;
using namespace pitchtest;

TEST (HarmonicShift, ScaleDegreeAndOctavesGiveTheSemitones)
{
    struct Case
    {
        int64_t scale, octave, interval, semitones;
    };
    for (const Case c : { Case { 0, 0, 4, 7 }, // major, fifth degree
                          Case { 8, 0, 6, 15 }, // pentatonic minor wraps into the next octave
                          Case { 0, -2, 0, -24 }, // two octaves down
                          Case { 14, 0, 4, 7 }, // scale 14 is major again
                          Case { 0, 0, -1, -1 }, // degree -1: the top degree an octave down
                          Case { 0, 0, -8, -13 }, // and one further
                          Case { -1, 0, 9, 14 }, // scale -1 is the last one (diminished, 8 degrees)
                          Case { 7, 1, 5, 24 } }) // pentatonic major: 5 wraps to degree 0 plus an octave
        EXPECT_EQ (harmonicShiftSemitones (c.scale, c.octave, c.interval), c.semitones)
            << c.scale << " " << c.octave << " " << c.interval;
}

TEST (HarmonicShift, NoShiftIsAnExactCopy)
{
    HarmonicShiftModule m;
    const auto in = noise (1000, 0.99f);
    auto p = paramsWith ({ { "scale_index", 3 }, { "octave_shift", 0.4f }, { "interval_index", -0.4f } });
    const ModuleRun run = runModule (m, in, 8000, p);
    EXPECT_EQ (run.samples, in);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f }));
    // The map keeps the unrounded values.
    EXPECT_EQ (p.values["octave_shift"], 0.4f);
}

TEST (HarmonicShift, RoundedIndexesSelectTheSameScale)
{
    HarmonicShiftModule m;
    const auto in = sine (2000, 8000, 300.0);
    auto rounded = paramsWith ({ { "scale_index", 13.5f }, { "octave_shift", 0 }, { "interval_index", 4 } });
    auto major = paramsWith ({ { "scale_index", 0 }, { "octave_shift", 0 }, { "interval_index", 4 } });
    auto other = paramsWith ({ { "scale_index", 13 }, { "octave_shift", 0 }, { "interval_index", 4 } });
    const auto a = runModule (m, in, 8000, rounded).samples;
    EXPECT_EQ (a, runModule (m, in, 8000, major).samples);
    EXPECT_NE (a, runModule (m, in, 8000, other).samples);
}

TEST (HarmonicShift, UpwardShiftBandLimitsOnTheInputsTimeBase)
{
    // A fifth up (ratio about 1.498) low-passes at 0.9 * 8000 / (2 * 1.498) = 2.4 kHz;
    // the round trip brings every tone back at its own frequency.
    HarmonicShiftModule m;
    auto p = paramsWith ({ { "scale_index", 0 }, { "octave_shift", 0 }, { "interval_index", 4 } });
    const auto low = runModule (m, sine (8000, 8000, 300.0, 0.5f), 8000, p).samples;
    const auto high = runModule (m, sine (8000, 8000, 3500.0, 0.5f), 8000, p).samples;
    EXPECT_NEAR (toneLevel (low, 8000, 300.0), 0.5, 0.01);
    EXPECT_LT (toneLevel (high, 8000, 3500.0), 0.05);
}

TEST (HarmonicShift, VeryShortBlocks)
{
    HarmonicShiftModule m;
    auto octaveUp = paramsWith ({ { "scale_index", 0 }, { "octave_shift", 1 }, { "interval_index", 0 } });
    // One sample up an octave: no intermediate sample at all, so a plain copy.
    EXPECT_EQ (runModule (m, { 0.5f }, 8000, octaveUp).samples, (std::vector<float> { 0.5f }));
    // Two samples up an octave: one intermediate sample fills the block.
    const auto two = runModule (m, { 0.5f, -0.5f }, 8000, octaveUp).samples;
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0], two[1]);
    // One sample two octaves down: several intermediate samples, the output sits on the first.
    auto down = paramsWith ({ { "scale_index", 0 }, { "octave_shift", -2 }, { "interval_index", 0 } });
    EXPECT_EQ (runModule (m, { 0.5f }, 8000, down).samples, (std::vector<float> { 0.5f }));
}

TEST (HarmonicShift, LoudOutputIsLimitedQuietIsNot)
{
    HarmonicShiftModule m;
    auto p = paramsWith ({ { "scale_index", 1 }, { "octave_shift", -1 }, { "interval_index", 2 } });
    EXPECT_FLOAT_EQ (peakOf (runModule (m, sine (2000, 8000, 100.0, 1.0f), 8000, p).samples), 0.95f);
    const auto quiet = runModule (m, sine (2000, 8000, 100.0, 0.5f), 8000, p).samples;
    EXPECT_LT (peakOf (quiet), 0.95f);
    EXPECT_GT (peakOf (quiet), 0.45f);
}

TEST (HarmonicShift, LongSignalRunsInBlocksAndInterpolatesCleanly)
{
    // 2^24 + 1 samples are three blocks of 2^23, 2^23 and 1. A shift of -19 semitones
    // (ratio 0.334) puts stage-1 positions up to 2^23 and stage-2 positions past 2^24,
    // where single-precision positions would lose their fractions.
    const int n = (1 << 24) + 1;
    const int block = 1 << 23;
    const double period = 4800.0;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * std::fmod ((double) i, period) / period);

    HarmonicShiftModule m;
    auto p = paramsWith ({ { "scale_index", 0 }, { "octave_shift", -2 }, { "interval_index", 3 } });
    const ModuleRun run = runModule (m, in, 48000, p);
    ASSERT_EQ (run.samples.size(), in.size());
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f }));

    // Within a block, output i reads the input at i * (M - 1) / (len - 1) * ratio.
    const float ratio = std::pow (2.0f, -19.0f / 12.0f);
    const auto mid = (int64_t) ((float) block / ratio);
    const double step = (double) (mid - 1) / (double) (block - 1) * (double) ratio;
    double worst = 0.0;
    for (int b = 0; b < 2; ++b)
        for (int i = block - 100000; i < block - 4; ++i)
        {
            const double pos = std::fmod ((double) b * block + (double) i * step, period);
            const double expected = 0.3 * std::sin (2.0 * M_PI * pos / period);
            worst = std::max (worst, std::fabs ((double) run.samples[(size_t) (b * block + i)] - expected));
        }
    EXPECT_LT (worst, 2.0e-5);
    // The one-sample block sits on its own input sample.
    EXPECT_EQ (run.samples.back(), in.back());
}

TEST (HarmonicShift, StoredIndexesFarOutOfRangeSoundLikeTheNearestSetting)
{
    // Both lie below the lowest setting; the larger must not overflow into another shift.
    HarmonicShiftModule m;
    const auto in = sine (4000, 8000, 300.0);
    for (const float sign : { -1.0f, 1.0f })
    {
        auto huge = paramsWith ({ { "scale_index", 2 }, { "octave_shift", 0 }, { "interval_index", sign * 1e30f } });
        auto large = paramsWith ({ { "scale_index", 2 }, { "octave_shift", 0 }, { "interval_index", sign * 1e7f } });
        EXPECT_EQ (runModule (m, in, 8000, huge).samples, runModule (m, in, 8000, large).samples) << sign;
    }
}
