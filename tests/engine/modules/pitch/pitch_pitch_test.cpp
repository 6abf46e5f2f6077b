/*
 * Runs PitchModule over short synthetic signals and checks semitone rounding, which frequencies
 * survive, that a constant stays constant, and that length and peak level hold. A small helper
 * wraps one stored value in a parameter map, which goes to runModule with the samples and rate.
 * Results are read from the returned run: its samples and, in the first test, its progress
 * fractions, which tell a plain copy from a full shift.
 */
#include "modules/pitch/pitch.h"
#include "engine/modules/pitch/pitch_test_support.h"

#include <limits>

using namespace vantelo;
using namespace pitchtest;

namespace
{
ModuleParams semitones (float s)
{
    return paramsWith ({ { "semitones", s } });
}
} // namespace

TEST (Pitch, SemitonesRoundHalfAwayFromZeroAndZeroIsACopy)
{
    struct Case
    {
        float value;
        bool copy;
    };
    const std::vector<float> fullRun { 0.0f, 0.3f, 0.5f, 0.7f, 1.0f };
    const auto in = sine (800, 8000, 3000.0, 0.6f);
    // 0.5 and -0.5 must become 1 and -1; rounding halves to even would give 0 for both, and the
    // copy would fail the false rows. NaN is expected to act as zero.
    for (const Case c : { Case { 0.4f, true },
                          Case { -0.4f, true },
                          Case { 0.5f, false },
                          Case { -0.5f, false },
                          Case { std::numeric_limits<float>::quiet_NaN(), true } })
    {
        PitchModule m;
        auto p = semitones (c.value);
        const ModuleRun run = runModule (m, in, 8000, p);
        ASSERT_EQ (run.samples.size(), in.size());
        if (c.copy)
        {
            EXPECT_EQ (run.samples, in) << c.value;
            EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f })) << c.value;
        }
        else
        {
            EXPECT_NE (run.samples, in) << c.value;
            EXPECT_EQ (run.fractions(), fullRun) << c.value;
        }
    }
}

TEST (Pitch, RoundTripKeepsTheTimeBaseAndCutsAtCutoffOverRatio)
{
    // At 48 kHz an octave up cuts at 21.6 kHz / 2 / 2 = 5.4 kHz on the input's time base;
    // an octave down leaves only the interpolation smoothing.
    struct Case
    {
        float shift;
        double freq;
        double low, high;
    };
    for (const Case c : { Case { 12, 2000.0, 0.45, 0.55 },
                          Case { 12, 9000.0, 0.0, 0.05 },
                          Case { -12, 2000.0, 0.45, 0.55 },
                          Case { -12, 12000.0, 0.3, 0.55 } })
    {
        PitchModule m;
        auto p = semitones (c.shift);
        // 4800 samples at 48 kHz last 100 ms, so each tone fits whole cycles (2000 Hz gives 200).
        const auto out = runModule (m, sine (4800, 48000, c.freq, 0.5f), 48000, p).samples;
        const double level = toneLevel (out, 48000, c.freq);
        EXPECT_GE (level, c.low) << c.shift << " " << c.freq;
        EXPECT_LE (level, c.high) << c.shift << " " << c.freq;
    }
}

TEST (Pitch, ConstantInputStaysConstantAwayFromTheEdges)
{
    PitchModule m;
    auto p = semitones (7);
    const auto out = runModule (m, std::vector<float> (4000, 0.5f), 8000, p).samples;
    // Skips 1000 samples at either end, where the signal's edges may disturb the level; in between
    // the gain must be 1.
    for (size_t i = 1000; i < 3000; ++i)
        ASSERT_NEAR (out[i], 0.5f, 1e-4f) << i;
}

TEST (Pitch, TinyInputsKeepTheirLength)
{
    PitchModule m;
    auto up = semitones (12);
    // Three samples up an octave: one intermediate sample, spread over all three.
    const auto three = runModule (m, { 0.2f, 0.4f, 0.6f }, 8000, up).samples;
    ASSERT_EQ (three.size(), 3u);
    EXPECT_EQ (three[0], three[1]);
    EXPECT_EQ (three[1], three[2]);
    // Two infinities would pass the equality checks above, while a NaN would already fail them.
    EXPECT_TRUE (std::isfinite (three[0]));
    // One sample up: no intermediate sample, so a copy; one sample down: still one sample.
    EXPECT_EQ (runModule (m, { 0.3f }, 8000, up).samples, (std::vector<float> { 0.3f }));
    auto down = semitones (-12);
    const auto one = runModule (m, { 0.3f }, 8000, down).samples;
    ASSERT_EQ (one.size(), 1u);
    EXPECT_TRUE (std::isfinite (one[0]));
}

TEST (Pitch, LoudOutputIsLimitedQuietIsNot)
{
    PitchModule m;
    auto p = semitones (-3);
    EXPECT_FLOAT_EQ (peakOf (runModule (m, sine (2000, 8000, 200.0, 1.0f), 8000, p).samples), 0.95f);
    // Half scale tells limiting from normalising, which would lift this peak to 0.95 as well.
    const auto quiet = runModule (m, sine (2000, 8000, 200.0, 0.5f), 8000, p).samples;
    EXPECT_LT (peakOf (quiet), 0.95f);
    EXPECT_GT (peakOf (quiet), 0.45f);
}
