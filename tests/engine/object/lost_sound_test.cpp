// A knock or a click: most of its sound is a faint ring far under its onset. A stretch
// reads mostly that ring, and a dark chain keeps little of it, so the chains' output can
// fall under the silence line although the take is plainly audible.

#include "engine/render/mastering_test_support.h"
#include "engine/support/engine_test_util.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** A knock of a second at 44.1 kHz: a 2.5-kHz onset at half scale that dies in
    milliseconds, and a 1.2-kHz ring 45 dB under it. */
std::vector<float> knock (int channels)
{
    const int rate = 44100, n = rate;
    std::vector<float> x;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double v = 0.5 * std::exp (-t / 0.004) * std::sin (2.0 * M_PI * 2500.0 * t)
            + std::pow (10.0, -45.0 / 20.0) * std::exp (-t / 0.15) * std::sin (2.0 * M_PI * 1200.0 * t);
        for (int c = 0; c < channels; ++c)
            x.push_back (static_cast<float> (v));
    }
    return x;
}
/** The knock on `channels` channels, loaded into engine and made through a dark Choral
    (brightness -86) with the generator seed given: the result code, and what was logged. */
std::pair<int, std::string> knockThroughADarkChain (VanteloEngine* engine, const std::string& folder, int channels, uint32_t seed)
{
    const std::string path = folder + "/knock" + std::to_string (channels) + ".wav";
    fixtures::writeWav16 (path, 44100, channels, knock (channels));
    EXPECT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    int rc = -1;
    const std::string log = mastering_test::stderrOf ([&] {
        rc = vantelo_generate (
            engine, "choral", nullptr, 15, -86, 30, 0.5f, vantelo_encode_seed (15, -86, 30, seed), nullptr, nullptr);
    });
    return { rc, log };
}
} // namespace

TEST (LostSound, AKnockThroughADarkChainIsMadeAgainLouderRatherThanFailingAsSilent)
{
    // At brightness -86 the low-pass sits near 950 Hz, under all of the knock: on the old
    // code every one of these runs failed as "came out silent".
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("lost_sound");
    for (const int channels : { 1, 2 })
        for (const uint32_t seed : { 2u, 5u })
        {
            ScopedEngine engine;
            const auto [rc, log] = knockThroughADarkChain (engine, folder, channels, seed);
            const std::string what = std::to_string (channels) + " ch, seed " + std::to_string (seed);
            ASSERT_EQ (rc, 0) << what;
            EXPECT_NE (log.find ("made again 48.0 dB louder"), std::string::npos) << what;
            EXPECT_EQ (log.find ("generation failed"), std::string::npos) << what;
            // A result, not a lifted trace: its body sounds, nowhere near -60 dBFS for long.
            for (int c = 0; c < channels; ++c)
            {
                const auto x = outputChannel (engine, c);
                ASSERT_EQ (x.size(), static_cast<size_t> (30 * 44100)) << what;
                const size_t w = 4410, fade = static_cast<size_t> (3.5 * 44100);
                int quiet = 0, windows = 0;
                for (size_t s = fade; s + w <= x.size() - fade; s += w, ++windows)
                {
                    ASSERT_TRUE (std::all_of (x.begin() + static_cast<std::ptrdiff_t> (s),
                                              x.begin() + static_cast<std::ptrdiff_t> (s + w),
                                              [] (float v) { return std::isfinite (v); }))
                        << what;
                    quiet += mastering_test::rms (x, s, s + w) < 1e-3 ? 1 : 0;
                }
                EXPECT_LT (quiet * 5, windows) << what;
            }
        }
}

TEST (LostSound, TheBarMovesThroughTheLouderRunAndNamesIt)
{
    // The window keeps only fractions that do not go back. The second run takes as long as
    // the first: it must have a part of the bar to move through, not the last hundredths.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("lost_sound_progress");
    const int channels = 2; // the mono road shares the mapping
    const std::string path = folder + "/knock" + std::to_string (channels) + ".wav";
    fixtures::writeWav16 (path, 44100, channels, knock (channels));
    ScopedEngine engine;
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    struct Bar
    {
        float kept = 0.0f, atSecondRun = -1.0f;
        std::string stage;
    } bar;
    const auto report = [] (float fraction, const char* stage, void* user) {
        auto& b = *static_cast<Bar*> (user);
        b.stage = stage != nullptr ? stage : "";
        if (b.atSecondRun < 0.0f && b.stage.rfind ("Again, louder: ", 0) == 0)
            b.atSecondRun = b.kept;
        b.kept = std::max (b.kept, fraction);
    };
    int rc = -1;
    const std::string log = mastering_test::stderrOf ([&] {
        rc = vantelo_generate (engine, "choral", nullptr, 15, -86, 30, 0.5f, vantelo_encode_seed (15, -86, 30, 2u), report, &bar);
    });
    ASSERT_EQ (rc, 0);
    ASSERT_NE (log.find ("made again 48.0 dB louder"), std::string::npos);
    EXPECT_GE (bar.atSecondRun, 0.3f);
    EXPECT_LE (bar.atSecondRun, 0.55f);
    EXPECT_GE (bar.kept, 0.9f);
}

TEST (LostSound, TheLouderRunNeverFeedsTheChainsOverFullScale)
{
    // Made again 48 dB louder, the knock's onset went into the chains at +42 dBFS; its ring
    // is what the raise is for. Every channel's chain input, as the chain reports it, stays
    // at or under full scale, and the ring is still raised enough to be made a result.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("lost_sound_full_scale");
    for (const int channels : { 1, 2 })
    {
        ScopedEngine engine;
        const auto [rc, log] = knockThroughADarkChain (engine, folder, channels, 2u);
        ASSERT_EQ (rc, 0) << channels << " ch";
        ASSERT_NE (log.find ("made again 48.0 dB louder"), std::string::npos) << channels << " ch";
        const std::string tag = "[Vantelo:Chain] INPUT: ";
        int inputs = 0;
        for (size_t at = log.find (tag); at != std::string::npos; at = log.find (tag, at + 1), ++inputs)
        {
            const size_t peakAt = log.find ("peak=", at);
            ASSERT_NE (peakAt, std::string::npos);
            EXPECT_LE (std::stod (log.substr (peakAt + 5)), 1.0) << channels << " ch: " << log.substr (at, 90);
        }
        EXPECT_GE (inputs, 2 * channels) << channels << " ch: the first run and the louder one";
    }
}
