// Sparse recordings, seed by seed: plucked notes that die away, a short voice-like burst
// followed by ten seconds of near-silence, and one word in a short mono clip. Every seed
// must give an audible result, not one stretched from a pause or a decayed tail; a silent
// input still gives a result.

#include "engine/support/engine_test_util.h"
#include "engine/support/heard_opening.h"
#include "modules/spectral/paulstretch.h"
#include "render/mastering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** 8 s of a plucked C3 (left) and E3 (right): harmonics that die away at 9 dB a second
    and faster, about 60 dB down by the last second, which fades out; interleaved. */
std::vector<float> plucksThatDieAway()
{
    const int n = 8 * kRate;
    std::vector<float> x (static_cast<size_t> (2 * n));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / kRate;
            const double f = c == 0 ? 130.81 : 164.81;
            double v = 0.0;
            for (int h = 1; h * f < kRate / 2; ++h)
                v += 0.7 / h * std::sin (2.0 * M_PI * h * f * t) * std::exp (-t * (1.04 + 0.3 * (h - 1)));
            x[static_cast<size_t> (2 * i + c)] = static_cast<float> (v * std::min (1.0, 8.0 - t));
        }
    return x;
}

/** 1.3 s of a voice-like burst (three vowels of a falling harmonic series with formant
    weights) and then ten seconds of a faint noise floor, the same in both channels,
    interleaved. */
std::vector<float> burstThenNearSilence()
{
    const int n = static_cast<int> (11.3 * kRate);
    std::vector<float> x (static_cast<size_t> (2 * n));
    uint32_t noise = 1u;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        double v = 0.0;
        if (t < 1.3)
        {
            const int vowel = static_cast<int> (t / 0.43);
            const double local = (t - vowel * 0.43) / 0.4;
            const double envelope = local < 1.0 ? std::sin (M_PI * local) : 0.0;
            const double formant = 500.0 + 400.0 * vowel;
            for (int h = 1; h * 140.0 < kRate / 2; ++h)
            {
                const double f = h * 140.0 * (1.0 - 0.1 * t);
                const double weight = 1.0 / (1.0 + std::pow ((f - formant) / 250.0, 2.0));
                v += 0.12 * envelope * weight * std::sin (2.0 * M_PI * f * t);
            }
        }
        noise = noise * 1664525u + 1013904223u;
        v += 3e-4 * (static_cast<double> (noise >> 8) / 16777216.0 - 0.5);
        x[static_cast<size_t> (2 * i)] = x[static_cast<size_t> (2 * i + 1)] = static_cast<float> (v);
    }
    return x;
}

/** 1.4 s of a faint noise floor with one voice-like syllable (0.3 s) near its end: most
    random segments of so short an input hold the syllable at an edge or not at all. */
std::vector<float> oneWordInNearSilence()
{
    const int n = static_cast<int> (1.4 * kRate);
    std::vector<float> x (static_cast<size_t> (n));
    uint32_t noise = 7u;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / kRate, local = (t - 1.05) / 0.3;
        double v = 0.0;
        if (local >= 0.0 && local < 1.0)
            for (int h = 1; h * 150.0 < kRate / 2; ++h)
                v += 0.15 / h * std::sin (M_PI * local) * std::sin (2.0 * M_PI * h * 150.0 * t);
        noise = noise * 1664525u + 1013904223u;
        x[static_cast<size_t> (i)] = static_cast<float> (v + 3e-4 * (static_cast<double> (noise >> 8) / 16777216.0 - 0.5));
    }
    return x;
}

/** leadSeconds of digital silence, then 4 s of voice-like syllables (the same on every
    channel), interleaved: a take recorded with a pause before the speaker starts. */
std::vector<float> wordsAfterSilence (int channels, double leadSeconds)
{
    const int lead = static_cast<int> (leadSeconds * kRate), n = lead + 4 * kRate;
    std::vector<float> x (static_cast<size_t> (channels * n), 0.0f);
    for (int i = lead; i < n; ++i)
    {
        const double t = static_cast<double> (i - lead) / kRate;
        const int syllable = static_cast<int> (t / 0.31);
        const double local = (t - syllable * 0.31) / 0.26;
        const double envelope = local < 1.0 ? std::sin (M_PI * local) : 0.0;
        const double formant = 500.0 + 300.0 * (syllable % 4);
        double v = 0.0;
        for (int h = 1; h * 130.0 < kRate / 2; ++h)
        {
            const double f = h * 130.0 * (1.0 + 0.05 * std::sin (t));
            v += 0.15 * envelope / (1.0 + std::pow ((f - formant) / 250.0, 2.0)) * std::sin (2.0 * M_PI * f * t);
        }
        for (int c = 0; c < channels; ++c)
            x[static_cast<size_t> (channels * i + c)] = static_cast<float> (v);
    }
    return x;
}

/** One channel of an interleaved stereo signal. */
std::vector<float> channelOf (const std::vector<float>& interleaved, int channel)
{
    std::vector<float> x (interleaved.size() / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = interleaved[2 * i + static_cast<size_t> (channel)];
    return x;
}

/** A chain's Paulstretch step over one channel: segment selection from the run's
    generator, then a 2x stretch. */
std::vector<float> stretched (const std::vector<float>& x, uint32_t seed)
{
    vantelo::PaulstretchModule module;
    vantelo::ModuleParams params;
    params.stretchFactor = 2.0f;
    params.windowSizeSec = 0.35f;
    params.values["phase_seed"] = 777.0f;
    vantelo::Rng rng (seed);
    auto result = module.process (x.data(), static_cast<int> (x.size()), kRate, params, rng, {});
    std::vector<float> out (result.data, result.data + result.numSamples);
    result.release();
    return out;
}
} // namespace

TEST (SparseInputs, EverySeedStretchesSoundAndReachesTheTargetLoudness)
{
    // The whole road takes too long for a test (the seed-by-seed sweep through the engine
    // is a benchmark); its two decisive steps are run here: the stretch of each channel
    // from its chosen source, then the loudness stage over both.
    struct Case
    {
        const char* name;
        std::vector<float> interleaved;
    };
    for (const Case& c : { Case { "plucks", plucksThatDieAway() }, Case { "burst then near-silence", burstThenNearSilence() } })
    {
        const auto left = channelOf (c.interleaved, 0), right = channelOf (c.interleaved, 1);
        for (uint32_t seed = 0; seed < 16; ++seed)
        {
            auto l = stretched (left, 2 * seed + 1), r = stretched (right, 2 * seed + 2);
            const int n = static_cast<int> (std::min (l.size(), r.size()));
            vantelo::stereoLufsNormalize ({ l.data(), r.data(), n, kRate });
            const float loudness = std::max (vantelo::measureChannelLoudness (l.data(), n, kRate),
                                             vantelo::measureChannelLoudness (r.data(), n, kRate));
            EXPECT_TRUE (std::isfinite (loudness)) << c.name << " seed " << seed;
            EXPECT_NEAR (loudness, -16.0f, 6.0f) << c.name << " seed " << seed;
        }
    }
}

TEST (SparseInputs, AWordInNearSilenceGivesAnAudibleMonoResult)
{
    // Mono results have no loudness stage: the source selection and the floor for quiet
    // mono results are what keep them audible.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("sparse_word");
    const std::string path = folder + "/word.wav";
    fixtures::writeWav16 (path, kRate, 1, oneWordInNearSilence());
    ScopedEngine engine;
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    // Seeds whose results came out between -52 and -80 dBFS RMS when a segment with the
    // word at its edge counted as sound and quiet mono results were left as they were; a
    // sweep over every seed is the sparse-inputs benchmark.
    for (uint32_t seed : { 1u, 5u, 10u, 12u })
    {
        ASSERT_EQ (vantelo_generate (
                       engine, "choral", "dreamy_voice", 40, 20, 20, 0.5f, vantelo_encode_seed (40, 20, 20, seed), nullptr, nullptr),
                   0);
        const auto x = outputChannel (engine, 0);
        double sum = 0.0;
        for (float v : x)
            sum += static_cast<double> (v) * v;
        const double rmsDb = 10.0 * std::log10 (std::max (1e-30, sum / static_cast<double> (std::max<size_t> (1, x.size()))));
        EXPECT_TRUE (std::isfinite (rmsDb)) << "seed " << seed;
        EXPECT_GE (rmsDb, -40.01) << "seed " << seed;
        vantelo_clear_output_buffer (engine);
    }
}

TEST (SparseInputs, ASilentInputIsRefusedBeforeItsChainsWithNoOutput)
{
    // Digital silence is a recording of nothing: the run is refused at once, says why and
    // keeps no output, rather than handing back a result of silence.
    const std::string folder = fixtures::freshFolder ("sparse_silent");
    const std::string path = folder + "/silence.wav";
    fixtures::writeWav16 (path, kRate, 2, std::vector<float> (static_cast<size_t> (2 * 12 * kRate), 0.0f));
    ScopedEngine engine;
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    testing::internal::CaptureStderr();
    const int rc = vantelo_generate (
        engine, "choral", "dreamy_voice", 40, 20, 20, 0.1f, vantelo_encode_seed (40, 20, 20, 3u), nullptr, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ (rc, VANTELO_GENERATE_NO_SOUND_OVER_FLOOR) << log;
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 0);
    EXPECT_NE (log.find ("no result was made"), std::string::npos) << log;
}

TEST (SparseInputs, ATakeThatOpensWithSilenceSoundsFromTheResultsOpening)
{
    // Through a stretch, three seconds of zeros ahead of the words became up to 24 s of
    // the result's opening; cut to half a minute, some seeds kept nothing but that silence
    // and a trace, returned as a result. Every seed must sound from its fade-in on.
    const std::string folder = fixtures::freshFolder ("sparse_lead");
    const char* chain[] = { "stretch", "reverb" };
    for (const int channels : { 1, 2 })
    {
        const std::string path = folder + "/lead" + std::to_string (channels) + ".wav";
        fixtures::writeWav16 (path, kRate, channels, wordsAfterSilence (channels, 3.0));
        ScopedEngine engine;
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        for (uint32_t seed = 1; seed <= 8; ++seed)
        {
            const std::string what = std::to_string (channels) + " ch, seed " + std::to_string (seed);
            ASSERT_EQ (vantelo_generate_pro (engine, chain, 2, 35, 0, 0.5f, vantelo_encode_seed (35, 0, 20, seed), nullptr, nullptr), 0)
                << what;
            for (int c = 0; c < channels; ++c)
            {
                const auto x = outputChannel (engine, c);
                const double opening = firstHeardSeconds (x, kRate, 0.1);
                EXPECT_GE (opening, 0.0) << what;
                EXPECT_LE (opening, 3.5) << what; // within the fade-in
                double sum = 0.0;
                for (const float v : x)
                    sum += static_cast<double> (v) * v;
                EXPECT_GE (sum / static_cast<double> (std::max<size_t> (1, x.size())), 1e-4) << what; // -40 dBFS
            }
        }
    }
}
