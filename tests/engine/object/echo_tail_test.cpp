// A one-channel result whose delay or reverb left only dying echoes before its end: it is
// made again with its sound stretched up to the closing fade, and what may still be left
// of such a tail lies under a fade grown over it, as the stereo master fade grows over a
// quiet tail, and only there.

#include "engine/render/mastering_test_support.h"
#include "engine/support/engine_test_util.h"
#include "render/master_fade.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** The longest run of 0.1-s windows under -60 dBFS in x[from, to), in seconds. */
double longestRunUnderMinus60 (const std::vector<float>& x, int rate, size_t from, size_t to)
{
    const size_t w = static_cast<size_t> (rate / 10);
    int run = 0, longest = 0;
    for (size_t s = from; s + w <= to; s += w)
    {
        run = mastering_test::rms (x, s, s + w) < 1e-3 ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest * 0.1;
}

/** A finished one-channel result: a body at -40 dBFS RMS up to bodyEnd seconds, then
    0.1-s echoes every 0.4 s that lose dbPerEcho each, and the chain end's 3.5-s sigmoid
    fades at both ends. */
std::vector<float> resultWithEchoTail (int seconds, int rate, double bodyEnd, double dbPerEcho)
{
    std::vector<float> x = mastering_test::noise (seconds * rate, 0.01 * std::sqrt (3.0), 7u);
    for (size_t i = static_cast<size_t> (bodyEnd * rate); i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate - bodyEnd;
        const int echo = static_cast<int> (t / 0.4);
        const bool sounding = t - echo * 0.4 < 0.1;
        x[i] = sounding ? static_cast<float> (x[i] * std::pow (10.0, -dbPerEcho * (echo + 1) / 20.0)) : 0.0f;
    }
    const int f = std::min (static_cast<int> (x.size()) / 4, static_cast<int> (3.5 * rate));
    for (int k = 0; k < f; ++k)
    {
        const float g = (1.0f / (1.0f + std::exp (-(12.0f * k / f - 6.0f))) - 0.002472623f) / 0.9950548f;
        x[static_cast<size_t> (k)] *= g;
        x[x.size() - 1 - static_cast<size_t> (k)] *= g;
    }
    return x;
}
} // namespace

TEST (MonoEchoTail, TheFadeOutGrowsOnlyOverATailThatSitsUnderMinus60dBFS)
{
    struct Case
    {
        const char* what;
        int seconds;
        double bodyEnd;
        double dbPerEcho;
        double grownSeconds; // 0: the result is left as it was
    };
    const int rate = 8000;
    for (const Case c : {
             // Echoes under -60 dBFS from about 2 s after the body on: up to 30 % grows.
             Case { "a minute's dying echoes", 60, 42.0, 4.0, 18.0 },
             Case { "half a minute's", 30, 16.0, 6.0, 9.0 },
             Case { "three minutes'", 180, 160.0, 4.0, 20.0 },
             // Under -60 dBFS only 4 s ahead of the fade: too short to hear as a hole.
             Case { "a short near-silence", 60, 51.0, 4.0, 0.0 },
             // A tail that dies slowly stays audible up to the fade: the sound's own.
             Case { "an audible tail", 60, 42.0, 0.5, 0.0 },
             // No tail: the body runs into the fade.
             Case { "no tail", 60, 60.0, 4.0, 0.0 },
         })
    {
        std::vector<float> x = resultWithEchoTail (c.seconds, rate, c.bodyEnd, c.dbPerEcho);
        const std::vector<float> before = x;
        const int n = static_cast<int> (x.size());
        const std::string log = mastering_test::stderrOf ([&] { vantelo::fadeOutOverSilentTail (x.data(), n, rate, 3.5f); });
        if (c.grownSeconds == 0.0)
        {
            EXPECT_EQ (x, before) << c.what;
            EXPECT_EQ (log, "") << c.what;
            continue;
        }
        const size_t fadeStart = static_cast<size_t> (n - static_cast<int> (c.grownSeconds * rate));
        EXPECT_NE (log.find ("[Vantelo:Chain] Mono fade-out grown over a silent tail: "), std::string::npos) << c.what;
        // Untouched up to the grown fade, and the tail under it only lower.
        EXPECT_TRUE (std::equal (x.begin(), x.begin() + static_cast<std::ptrdiff_t> (fadeStart), before.begin())) << c.what;
        for (size_t i = fadeStart; i < x.size(); ++i)
            ASSERT_LE (std::abs (x[i]), std::abs (before[i])) << c.what << " " << i;
        EXPECT_EQ (x.back(), 0.0f) << c.what;
        // Between the fades the result is sound; what is under -60 dBFS lies in the fade-out.
        EXPECT_LT (longestRunUnderMinus60 (x, rate, static_cast<size_t> (3.5 * rate), fadeStart), 5.0) << c.what;
        EXPECT_GE (
            longestRunUnderMinus60 (before, rate, static_cast<size_t> (3.5 * rate), x.size() - static_cast<size_t> (3.5 * rate)),
            5.0)
            << c.what;
    }
}

TEST (MonoEchoTail, ANoiseBurstThroughSpatialEchoesSoundsUpToItsClosingFade)
{
    // A 1.4-s noise burst in the spatial style at these seeds: the delay carried the chain
    // output to about two thirds of the target, and the correction's read wander, held
    // against the end of what the tail trim kept, read its faint last window for seconds:
    // 5.5-5.7 s under -60 dBFS ahead of the 3.5-s fade. Made again with the sound read in
    // order, the result sounds up to that fade, with no fade grown over a hole.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const int rate = 48000;
    const int n = 67579;
    std::vector<float> burst = mastering_test::noise (n, 0.43, 11u);
    for (int i = 0; i < 480; ++i)
    {
        const float g = static_cast<float> (i) / 480.0f;
        burst[static_cast<size_t> (i)] *= g;
        burst[static_cast<size_t> (n - 1 - i)] *= g;
    }
    const std::string folder = fixtures::freshFolder ("mono_echo_tail");
    const std::string path = folder + "/burst.wav";
    fixtures::writeWav16 (path, rate, 1, burst);
    ScopedEngine engine;
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    struct Seed
    {
        int chaos, brightness, intensity;
        uint32_t seed;
    };
    for (const Seed s : { Seed { 66, -42, 90, 4221888579u }, Seed { 67, -86, 73, 2904197448u } })
    {
        int rc = -1;
        std::vector<float> fractions;
        const auto collect = [] (float fraction, const char*, void* to) {
            static_cast<std::vector<float>*> (to)->push_back (fraction);
        };
        const std::string log = mastering_test::stderrOf ([&] {
            rc = vantelo_generate (engine,
                                   "spatial",
                                   nullptr,
                                   s.chaos,
                                   s.brightness,
                                   s.intensity,
                                   1.0f,
                                   vantelo_encode_seed (s.chaos, s.brightness, s.intensity, s.seed),
                                   collect,
                                   &fractions);
        });
        ASSERT_EQ (rc, 0) << s.seed;
        const auto x = outputChannel (engine, 0);
        ASSERT_EQ (x.size(), static_cast<size_t> (60 * rate));
        EXPECT_NE (log.find ("made again up to it"), std::string::npos) << s.seed;
        EXPECT_EQ (log.find ("Mono fade-out grown over a silent tail"), std::string::npos) << s.seed;
        const size_t fade = static_cast<size_t> (3.5 * rate);
        EXPECT_LT (longestRunUnderMinus60 (x, rate, fade, x.size() - fade), 1.0) << s.seed;
        // The second run's progress stays in the last steps: it does not start over.
        const auto done = std::find_if (fractions.begin(), fractions.end(), [] (float f) { return f >= 0.95f; });
        ASSERT_NE (done, fractions.end()) << s.seed;
        EXPECT_TRUE (std::all_of (done, fractions.end(), [] (float f) { return f >= 0.95f && f <= 1.0f; })) << s.seed;
        vantelo_clear_output_buffer (engine);
    }
}
