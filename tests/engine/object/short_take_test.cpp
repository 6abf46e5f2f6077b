// Takes of about a second through the C interface. Under a second, a take holds too few of
// the twentieths of a second its level is read in for a lead-in of silence, a click or a
// burst not to decide how loud it comes out: the load refuses it, as the window does.

#include "engine/support/engine_test_util.h"
#include "render/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
enum class Extra
{
    None,
    Click,
    Burst
};

constexpr int kBellFrames = kRate * 14 / 100;

/** A take of `frames` at kRate, mono: a 0.14-s bell (inharmonic partials dying away, at
    `amplitude` peak) after leadFrames of digital silence, and silence after it; with a
    click (one sample at -6 dBFS) or a 50-ms burst of noise (-15 dBFS peak) 0.1 s into
    the lead when asked. */
std::vector<float> bellTake (int leadFrames, int frames, double amplitude, Extra extra = Extra::None)
{
    const int bellFrames = std::min (kBellFrames, frames - leadFrames);
    std::vector<float> x (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < bellFrames; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        double v = 0.0;
        for (const double ratio : { 1.0, 2.76, 5.4 })
            if (ratio * 660.0 < kRate / 2)
                v += std::sin (2.0 * M_PI * ratio * 660.0 * t) * std::exp (-t * 12.0 * ratio) / ratio;
        x[static_cast<size_t> (leadFrames + i)] = static_cast<float> (amplitude * v * std::min (1.0, t / 0.003));
    }
    const auto at = static_cast<size_t> (kRate / 10);
    if (extra == Extra::Click)
        x[at] = 0.5f;
    else if (extra == Extra::Burst)
    {
        std::minstd_rand rng (7u);
        for (size_t i = at; i < at + static_cast<size_t> (kRate / 20); ++i)
            x[i] = static_cast<float> (0.17 * (2.0 * (rng() - rng.min()) / double (rng.max() - rng.min()) - 1.0));
    }
    return x;
}

/** The loudness of the output, in LUFS. */
double outputLoudness (VanteloEngine* engine)
{
    const auto x = outputChannel (engine, 0);
    return vantelo::measureChannelLoudness (x.data(), static_cast<int> (x.size()), kRate);
}

int generateBell (VanteloEngine* engine)
{
    return vantelo_generate (engine, "choral", nullptr, 35, 0, 20, 0.25f, vantelo_encode_seed (35, 0, 20, 22u), nullptr, nullptr);
}
} // namespace

TEST (ShortTakes, ATakeUnderASecondIsRefusedAndOneOfASecondComesOutAsAfterMoreSilence)
{
    const auto dir = fixtures::freshFolder ("short_takes");
    ScopedEngine engine;
    // A take of four seconds that stays loaded through every refusal.
    const std::string earlier = dir + "/earlier.wav";
    fixtures::writeWavFloat (earlier, kRate, 1, bellTake (4 * kRate - kRate / 5, 4 * kRate, 0.008));

    // The bell of a take a second long starts on a twentieth of a second, so that all
    // three twentieths it fills are read, and -42 dBFS is within the working level's reach;
    // -100 dBFS lies far beyond it, where the law reads the take's floor.
    const double loud = 0.008, quiet = 1.0e-5;
    const int least = kRate - kRate / 1000, bellAt = kRate - kRate / 5, shortTake = kRate / 2 + kBellFrames;
    struct Case
    {
        const char* what;
        std::vector<float> take;
        bool loads;
        double mostApartLu; // from the same take after 3 s more of digital silence
    };
    const Case cases[] = {
        { "bell after 0.5 s of silence", bellTake (kRate / 2, shortTake, loud), false, 0.0 },
        { "quiet bell after 0.5 s of silence", bellTake (kRate / 2, shortTake, quiet), false, 0.0 },
        { "bell after a click", bellTake (kRate / 2, shortTake, loud, Extra::Click), false, 0.0 },
        { "bell after a burst", bellTake (kRate / 2, shortTake, loud, Extra::Burst), false, 0.0 },
        { "a frame under the least", bellTake (bellAt, least - 1, loud), false, 0.0 },
        { "a millisecond under a second (a region's rounded ends)", bellTake (bellAt, least, loud), true, 0.5 },
        { "exactly a second", bellTake (bellAt, kRate, loud), true, 0.5 },
        { "a second with a click", bellTake (bellAt, kRate, loud, Extra::Click), true, 1.0 },
        { "a second with a burst", bellTake (bellAt, kRate, loud, Extra::Burst), true, 1.0 },
        // The shortest take beyond reach holds too little floor to be read as its longer
        // copy is: measured 5.4 LU quieter.
        { "a second of a quiet bell", bellTake (bellAt, kRate, quiet), true, 6.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (vantelo_load_audio (engine, earlier.c_str()), VANTELO_OK);
        const int64_t earlierFrames = vantelo_get_num_samples (engine);
        const std::string path = dir + "/take.wav";
        fixtures::writeWavFloat (path, kRate, 1, c.take);
        testing::internal::CaptureStderr();
        const int loaded = vantelo_load_audio (engine, path.c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        if (! c.loads)
        {
            char seconds[16];
            std::snprintf (seconds, sizeof (seconds), "%.3f", static_cast<double> (c.take.size()) / kRate);
            const std::string why = std::string ("too short (") + seconds + " s; the shortest input is 1 s)";
            EXPECT_EQ (loaded, VANTELO_LOAD_TOO_SHORT);
            EXPECT_EQ (vantelo_last_failure(), why);
            EXPECT_EQ (log, "[Vantelo] Input refused: " + why + "\n");
            EXPECT_EQ (vantelo_get_num_samples (engine), earlierFrames);
            continue;
        }
        ASSERT_EQ (loaded, VANTELO_OK);
        EXPECT_EQ (vantelo_get_num_samples (engine), static_cast<int64_t> (c.take.size()));
        ASSERT_EQ (generateBell (engine), VANTELO_OK);
        const double lufs = outputLoudness (engine);

        std::vector<float> longer (static_cast<size_t> (3 * kRate), 0.0f);
        longer.insert (longer.end(), c.take.begin(), c.take.end());
        const std::string longerPath = dir + "/longer.wav";
        fixtures::writeWavFloat (longerPath, kRate, 1, longer);
        ASSERT_EQ (vantelo_load_audio (engine, longerPath.c_str()), VANTELO_OK);
        ASSERT_EQ (generateBell (engine), VANTELO_OK);
        EXPECT_NEAR (lufs, outputLoudness (engine), c.mostApartLu);
    }
}
