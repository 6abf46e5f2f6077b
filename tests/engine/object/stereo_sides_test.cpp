// A stereo take whose one side stops sounding before the other: the stretch and the freeze
// choose their segment and read positions once for both sides, and a choice that falls
// where one side is silent loses that side for the whole result.

#include "engine/render/mastering_test_support.h"
#include "engine/support/engine_test_util.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** 7.5 s of voice-like syllables on both sides (harmonic bursts of 0.15 to 0.3 s on a
    gliding pitch, with short gaps) at rate, interleaved; each side silent from its stop on. */
std::vector<float> syllables (int rate, double leftStops, double rightStops)
{
    const int n = static_cast<int> (7.5 * rate);
    std::vector<float> x (static_cast<size_t> (2 * n), 0.0f);
    uint32_t state = 11u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / static_cast<double> (1u << 24);
    };
    for (double start = 0.2; start < 7.3;)
    {
        const double length = 0.15 + 0.15 * next(), f0 = 140.0 + 80.0 * next();
        for (int i = static_cast<int> (start * rate); i < std::min (n, static_cast<int> ((start + length) * rate)); ++i)
        {
            const double t = static_cast<double> (i) / rate, u = (t - start) / length;
            const double envelope = std::sin (M_PI * u);
            double v = 0.0;
            for (int h = 1; h <= 12; ++h)
                v += std::sin (2.0 * M_PI * h * f0 * (1.0 + 0.1 * u) * t) / h;
            const auto sample = static_cast<float> (0.3 * envelope * v);
            x[static_cast<size_t> (2 * i)] = t < leftStops ? sample : 0.0f;
            x[static_cast<size_t> (2 * i + 1)] = t < rightStops ? sample : 0.0f;
        }
        start += length + 0.04 + 0.12 * next();
    }
    return x;
}

/** Mean square above 300 Hz (two second-order high-pass sections) of x[from, to), in dB. */
double levelAbove300Hz (const std::vector<float>& x, int rate, size_t from, size_t to)
{
    const double w = 2.0 * M_PI * 300.0 / rate, alpha = std::sin (w) / (2.0 * M_SQRT1_2), c = std::cos (w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double s[2][4] = {};
    double sum = 0.0;
    for (size_t i = 0; i < to; ++i)
    {
        double v = x[i];
        for (auto& z : s)
        {
            const double y = b0 * v + b1 * z[0] + b2 * z[1] - a1 * z[2] - a2 * z[3];
            z[1] = z[0], z[0] = v, z[3] = z[2], z[2] = y;
            v = y;
        }
        if (i >= from)
            sum += v * v;
    }
    return 10.0 * std::log10 (sum / static_cast<double> (to - from) + 1e-30);
}
} // namespace

TEST (StereoSides, BothSidesOfATakeWhoseOneSideStopsEarlyAreHeardThroughoutTheResult)
{
    // On the old code each of these lost the side that stops early: its modules "produced
    // SILENCE" and the whole result sat 25 dB and more to one side, or for tens of seconds
    // the drone or the stretch read only where that side is silent (30 to 44 dB). The last
    // two read mostly that silence from the few windows or segments that reach into it
    // from the sound of both: 10 dB and 6.5 dB to one side over 10 s. The last two are heard
    // on both sides for little more than a second, less than the stretch's segment: a
    // segment chosen there reached into the loss, and 10-s windows sat 11 to 13 dB to one side.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    struct Case
    {
        int rate;
        double leftStops, rightStops;
        const char* style; // a Dreamscape style, or null for the chain
        std::vector<const char*> chain;
        uint32_t seed;
        float minutes;
    };
    const Case cases[] = {
        { 44100, 7.5, 3.5, "choral", {}, 11u, 0.5f },
        { 44100, 2.5, 7.5, "minimal", {}, 11u, 0.5f },
        { 44100, 7.5, 3.5, nullptr, { "spectral_freeze", "reverb" }, 2u, 0.5f },
        { 44100, 7.5, 3.5, nullptr, { "spectral_freeze", "reverb" }, 6u, 0.5f },
        { 44100, 3.0, 7.5, nullptr, { "paulstretch", "lowpass", "chorus", "reverb" }, 4u, 0.5f },
        { 48000, 2.5, 7.5, nullptr, { "paulstretch", "lowpass", "chorus", "reverb" }, 1u, 0.5f },
        { 8000, 7.5, 4.5, nullptr, { "spectral_freeze", "reverb" }, 4u, 1.0f },
        { 16000, 7.5, 1.5, "choral", {}, 22u, 0.5f },
        { 8000, 1.2, 7.5, "minimal", {}, 1u, 0.5f },
    };
    const std::string folder = fixtures::freshFolder ("stereo_sides");
    for (const Case& c : cases)
    {
        const std::string what = std::string (c.style != nullptr ? c.style : c.chain.front()) + " at " + std::to_string (c.rate)
            + " Hz, left stops at " + std::to_string (c.leftStops) + " s, right at " + std::to_string (c.rightStops) + " s";
        const std::string path = folder + "/take.wav";
        fixtures::writeWav16 (path, c.rate, 2, syllables (c.rate, c.leftStops, c.rightStops));
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        // The window's settings for a style; a Custom chain runs at chaos 50, brightness 0.
        const uint64_t seed = c.style != nullptr ? vantelo_encode_seed (40, 20, 20, c.seed)
                                                 : vantelo_encode_seed (50, 0, 20, c.seed);
        int rc = -1;
        const std::string log = mastering_test::stderrOf ([&] {
            rc = c.style != nullptr ? vantelo_generate (engine, c.style, nullptr, 40, 20, 20, c.minutes, seed, nullptr, nullptr)
                                    : generateChain (engine, c.chain, c.minutes, seed);
        });
        ASSERT_EQ (rc, 0) << what;
        EXPECT_EQ (log.find ("produced SILENCE"), std::string::npos) << what;
        // Above the bass the mastering folds into both sides, from the end of the fade-in:
        // the whole and every 10-s window within 6 dB of centre on a meter of our own.
        const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
        const size_t w = 10 * static_cast<size_t> (c.rate), from = static_cast<size_t> (3.5 * c.rate);
        ASSERT_GT (left.size(), from + w) << what;
        EXPECT_NEAR (levelAbove300Hz (left, c.rate, from, left.size()), levelAbove300Hz (right, c.rate, from, right.size()), 6.0)
            << what;
        for (size_t s = from; s + w <= left.size(); s += w / 2)
            EXPECT_NEAR (levelAbove300Hz (left, c.rate, s, s + w), levelAbove300Hz (right, c.rate, s, s + w), 6.0)
                << what << ", window at " << static_cast<double> (s) / c.rate << " s";
    }
}
