#include "engine/modules/pitch/pitch_test_support.h"
#include "modules/pitch/resonator.h"

#include <limits>

using namespace vantelo;
using namespace pitchtest;

namespace
{
ModuleParams resonator (float preset, float root, float octave, float resonance = 0.9f, float mix = 1.0f, float brightness = 1.0f)
{
    return paramsWith ({ { "preset_index", preset },
                         { "root_index", root },
                         { "octave", octave },
                         { "resonance", resonance },
                         { "mix", mix },
                         { "brightness", brightness } });
}
} // namespace

TEST (Resonator, RingsAtTheRootAndThePresetsRatios)
{
    // Root A, octave 3: base 440 Hz; preset "fifth" rings at 440 and 660 Hz. Driven by an
    // impulse, the output is the bank's own response.
    ResonatorModule m;
    std::vector<float> impulse (16000, 0.0f);
    impulse[0] = 1.0f;
    auto p = resonator (0, 9, 3);
    const auto out = runModule (m, impulse, 16000, p).samples;
    const double at440 = toneLevel (out, 16000, 440.0), at660 = toneLevel (out, 16000, 660.0);
    for (double off : { 300.0, 550.0, 900.0, 2000.0 })
        EXPECT_GT (std::min (at440, at660), 2.5 * toneLevel (out, 16000, off)) << off;
    // The wet signal is normalised to 1 before the mix, then the peak guard holds 0.95.
    EXPECT_FLOAT_EQ (peakOf (out), 0.95f);
}

TEST (Resonator, TableIndexesTruncateAndWrap)
{
    ResonatorModule m;
    const auto in = noise (3000);
    const auto run = [&] (float preset, float root) {
        auto p = resonator (preset, root, 2);
        return runModule (m, in, 8000, p).samples;
    };
    EXPECT_EQ (run (11.99f, 0), run (11, 0));
    EXPECT_EQ (run (12, 0), run (0, 0));
    EXPECT_EQ (run (-1, 0), run (11, 0));
    EXPECT_EQ (run (3, -1), run (3, 11));
    EXPECT_EQ (run (3, 13.5f), run (3, 1));
    EXPECT_NE (run (3, 0), run (3, 1));
}

TEST (Resonator, QIsCappedAndANegativeQTakesTheCap)
{
    // Resonance 0.918 and above reaches the cap of 12; above 1.001 the formula turns
    // negative, which rings at the cap too, as does a NaN.
    ResonatorModule m;
    const auto in = noise (3000);
    auto capped = resonator (6, 4, 2, 0.95f);
    const auto expected = runModule (m, in, 8000, capped).samples;
    for (float r : { 2.0f, 1.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto p = resonator (6, 4, 2, r);
        EXPECT_EQ (runModule (m, in, 8000, p).samples, expected) << r;
    }
    auto lower = resonator (6, 4, 2, 0.7f);
    EXPECT_NE (runModule (m, in, 8000, lower).samples, expected);
}

TEST (Resonator, PartialsAtOrAboveNyquistAreSkipped)
{
    ResonatorModule m;
    const auto in = noise (4000, 0.8f);
    // Root A octave 5 at 1 kHz: base 1760 Hz, every partial above Nyquist; the wet
    // signal stays silent and the output is the dry share, then peak-limited.
    auto p = resonator (9, 9, 5, 0.9f, 0.25f);
    const auto out = runModule (m, in, 1000, p).samples;
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i] * 0.75f);

    // At 8 kHz "bells" on root A octave 5 keeps 1760 and 3520 Hz only (2.4, 3 and 4.2
    // times 1760 are past 4 kHz).
    std::vector<float> impulse (8000, 0.0f);
    impulse[0] = 1.0f;
    auto bells = resonator (9, 9, 5);
    const auto b = runModule (m, impulse, 8000, bells).samples;
    EXPECT_GT (toneLevel (b, 8000, 1760.0), 2.5 * toneLevel (b, 8000, 1200.0));
    EXPECT_GT (toneLevel (b, 8000, 3520.0), 2.5 * toneLevel (b, 8000, 2600.0));
}

TEST (Resonator, SilenceStaysSilentAndEmptyInputResolves)
{
    ResonatorModule m;
    auto p = resonator (10, 2, 2);
    EXPECT_EQ (peakOf (runModule (m, std::vector<float> (500, 0.0f), 8000, p).samples), 0.0f);

    ModuleParams drawn;
    const ModuleRun run = runModule (m, {}, 8000, drawn);
    EXPECT_TRUE (run.samples.empty());
    EXPECT_EQ (drawn.values.size(), 6u);
    EXPECT_EQ (run.fractions(), (std::vector<float> { 0.0f, 1.0f }));
}

TEST (Resonator, BrightnessTiltsThePartialLevels)
{
    // Preset "harmonics" on root C, octave 3 (261.6 Hz): partial k rings at k times the
    // base with weight (1 / k)^(1 / brightness), so the second partial sits at 0.5 of the
    // first at brightness 1, at 0.71 at brightness 2 and at 0.1 at brightness 0.3.
    struct Case
    {
        float brightness;
        double ratio;
    };
    std::vector<float> impulse (16000, 0.0f);
    impulse[0] = 1.0f;
    for (const Case c : { Case { 1.0f, 0.5 }, Case { 2.0f, 0.7071 }, Case { 0.3f, 0.0992 } })
    {
        ResonatorModule m;
        auto p = resonator (6, 0, 3, 0.9f, 1.0f, c.brightness);
        const auto out = runModule (m, impulse, 16000, p).samples;
        const double base = 65.41 * 4.0;
        const double measured = toneLevel (out, 16000, 2.0 * base) / toneLevel (out, 16000, base);
        // The neighbouring partials leak a little into each measurement.
        EXPECT_NEAR (measured, c.ratio, 0.03) << c.brightness;
    }
}
