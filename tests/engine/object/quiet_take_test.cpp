// Takes at other levels than the chain is made for: a quiet stereo take lands at the
// stereo loudness target, as loud as the same take recorded hotter, and a quiet mono take
// comes out as the same take at the working level does.

#include "engine/support/engine_test_util.h"
#include "engine/support/fixtures.h"
#include "object/engine_impl.h"
#include "render/level_law.h"
#include "render/loudness_meter.h"
#include "render/mastering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
/** A two-note chime of about a second whose partials die away, peaking at peakDb: left
    and right a little apart, interleaved (only the left with one channel). */
std::vector<float> chime (double peakDb, int channels = 2)
{
    const int n = kRate;
    std::vector<float> x (static_cast<size_t> (channels * n));
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double t = static_cast<double> (i) / kRate;
            const double f = c == 0 ? 880.0 : 1108.7;
            double v = 0.0;
            for (const double ratio : { 1.0, 2.76, 5.4 })
                if (ratio * f < kRate / 2)
                    v += std::sin (2.0 * M_PI * ratio * f * t) * std::exp (-t * 4.0 * ratio) / ratio;
            v *= std::min (1.0, t / 0.005);
            x[static_cast<size_t> (channels * i + c)] = static_cast<float> (v);
            peak = std::max (peak, std::abs (v));
        }
    const double gain = std::pow (10.0, peakDb / 20.0) / peak;
    for (float& v : x)
        v = static_cast<float> (v * gain);
    return x;
}

/** A spoken sentence's stand-in of 6 s at kRate: words of 0.6 s with 0.15 s between them,
    a voiced tone whose pitch glides, over a hiss hissUnderDb under the words (none where
    clean: its words fade into digital silence); the right channel 3 dB down and 12 ms late.
    Interleaved, peaking at peakDb. */
std::vector<float> sentence (double peakDb, bool clean = false, double hissUnderDb = 40.0)
{
    const int n = 6 * kRate, word = kRate * 3 / 5, pitch = kRate * 3 / 4, late = kRate * 12 / 1000;
    std::vector<double> voice (static_cast<size_t> (n));
    double phase = 0.0, wordPower = 0.0;
    int wordSamples = 0;
    for (int i = 0; i < n; ++i)
    {
        phase += 2.0 * M_PI * (160.0 + 40.0 * std::sin (2.0 * M_PI * 0.7 * i / kRate)) / kRate;
        const int at = i % pitch;
        if (at >= word)
            continue;
        double v = 0.0;
        for (int k = 1; k < 8; ++k)
            v += std::sin (k * phase) / k;
        voice[static_cast<size_t> (i)] = v * std::sqrt (std::sin (M_PI * at / word));
        wordPower += voice[static_cast<size_t> (i)] * voice[static_cast<size_t> (i)];
        ++wordSamples;
    }
    const double hiss = clean ? 0.0 : std::pow (10.0, -hissUnderDb / 20.0) * std::sqrt (wordPower / wordSamples);
    std::minstd_rand rng (3u);
    std::vector<double> x (static_cast<size_t> (2 * n));
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double v = c == 0 ? voice[static_cast<size_t> (i)]
                                    : (i >= late ? voice[static_cast<size_t> (i - late)] * std::pow (10.0, -3.0 / 20.0) : 0.0);
            const double u = static_cast<double> (rng() - rng.min()) / static_cast<double> (rng.max() - rng.min());
            x[static_cast<size_t> (2 * i + c)] = v + hiss * std::sqrt (3.0) * (2.0 * u - 1.0);
            peak = std::max (peak, std::abs (x[static_cast<size_t> (2 * i + c)]));
        }
    std::vector<float> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float> (x[i] * std::pow (10.0, peakDb / 20.0) / peak);
    return out;
}

/** Level in dB of each whole 3-s window of a stereo output (both channels' power). */
std::vector<double> levelsOverTime (VanteloEngine* engine)
{
    const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
    const size_t window = 3 * kRate;
    std::vector<double> levels;
    for (size_t start = 0; start + window <= left.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i];
        levels.push_back (10.0 * std::log10 (std::max (sum / (2.0 * window), 1e-30)));
    }
    return levels;
}

/** Loudness of the engine's output: the louder channel, as the mastering measures it. */
float outputLoudness (VanteloEngine* engine)
{
    float loudest = -100.0f;
    for (int c = 0; c < vantelo_get_output_num_channels (engine); ++c)
    {
        const auto x = outputChannel (engine, c);
        loudest = std::max (loudest, vantelo::measureChannelLoudness (x.data(), static_cast<int> (x.size()), kRate));
    }
    return loudest;
}
/** Loads the file at path and generates style from it (no preset) at the given minutes, with
    the seed of chaos, brightness, intensity and generator: 0, or the first code that failed. */
int generateFromFile (VanteloEngine* engine, const std::string& path, const char* style, int chaos, int brightness, int intensity,
                      float minutes, uint32_t generator)
{
    if (const int loaded = vantelo_load_audio (engine, path.c_str()))
        return loaded;
    return vantelo_generate (engine,
                             style,
                             nullptr,
                             chaos,
                             brightness,
                             intensity,
                             minutes,
                             vantelo_encode_seed (chaos, brightness, intensity, generator),
                             nullptr,
                             nullptr);
}
} // namespace

TEST (QuietTakes, WorkingLevelRaisesOnlyTakesUnderIt)
{
    struct Case
    {
        double peakDb;
        double expectedDb; // the gain; 0 leaves the take as it is
    };
    for (const Case c : { Case { -3.0, 0.0 },
                          Case { -12.0, 0.0 },
                          Case { -15.0, 3.0 },
                          Case { -25.0, 13.0 },
                          Case { -60.0, 48.0 },
                          Case { -70.0, 58.0 } })
    {
        const auto x = chime (c.peakDb);
        std::vector<float> left (x.size() / 2), right (x.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = x[2 * i], right[i] = x[2 * i + 1];
        const float gain = vantelo::workingLevelGain (
            vantelo::readTakeLevel (left.data(), right.data(), static_cast<int64_t> (left.size()), kRate));
        if (c.expectedDb == 0.0)
            EXPECT_EQ (gain, 1.0f) << c.peakDb;
        else
            EXPECT_NEAR (20.0 * std::log10 (gain), c.expectedDb, 0.01) << c.peakDb;
    }
    const std::vector<float> silence (800, 0.0f);
    EXPECT_EQ (vantelo::workingLevelGain (vantelo::readTakeLevel (silence.data(), silence.data(), 800, kRate)), 1.0f);
    // A click 50 dB over a hiss does not leave the hiss under its working level: the level
    // is read from what is heard, the click held at full scale.
    std::vector<float> hiss (static_cast<size_t> (4 * kRate));
    std::minstd_rand rng (8u);
    for (float& v : hiss)
        v = static_cast<float> (1e-4 * (2.0 * static_cast<double> (rng() - rng.min()) / (rng.max() - rng.min()) - 1.0));
    const float plain = vantelo::workingLevelGain (vantelo::readTakeLevel (hiss.data(), hiss.data(), 4 * kRate, kRate));
    hiss[static_cast<size_t> (kRate)] = 0.03f;
    const vantelo::TakeLevel clicked = vantelo::readTakeLevel (hiss.data(), hiss.data(), 4 * kRate, kRate);
    EXPECT_NEAR (20.0 * std::log10 (plain), -12.0 + 80.0, 0.1);
    EXPECT_GE (20.0 * std::log10 (vantelo::workingLevelGain (clicked)), 20.0 * std::log10 (plain) - 30.0);
}

TEST (QuietTakes, OnlyTheFloorOfATakeBeyondTheWorkingReachHoldsItUnderTheTarget)
{
    // Takes at -80 dBFS peak, 20 dB beyond the working level's reach: the sentence (some
    // 40 dB over its hiss) is held none of those dBs under the target, and neither is the
    // sentence beside a hiss some 30 dB under it; hiss alone, or hiss as loud as the
    // sentence on its other side, is all floor and held all 20; a sentence some 15 dB over
    // its hiss is a sound in its noise, held part of them. A side of zeros holds no floor
    // and does not count; a clean sentence, whose words fade into digital silence, has no
    // floor under it at all.
    const auto voice = sentence (-80.0);
    const auto cleanVoice = sentence (-80.0, true);
    const int n = static_cast<int> (voice.size() / 2);
    std::vector<float> words (static_cast<size_t> (n)), cleanWords (static_cast<size_t> (n)),
        zeros (static_cast<size_t> (n), 0.0f), hiss (static_cast<size_t> (n)), quietHiss (static_cast<size_t> (n)),
        nearHiss (static_cast<size_t> (n));
    std::minstd_rand rng (5u);
    for (int i = 0; i < n; ++i)
    {
        words[static_cast<size_t> (i)] = voice[static_cast<size_t> (2 * i)];
        cleanWords[static_cast<size_t> (i)] = cleanVoice[static_cast<size_t> (2 * i)];
        const double u = static_cast<double> (rng() - rng.min()) / static_cast<double> (rng.max() - rng.min());
        hiss[static_cast<size_t> (i)] = static_cast<float> (1e-4 * (2.0 * u - 1.0));
        quietHiss[static_cast<size_t> (i)] = static_cast<float> (1e-6 * (2.0 * u - 1.0));
        nearHiss[static_cast<size_t> (i)] = static_cast<float> (1.2e-5 * (2.0 * u - 1.0));
    }
    struct Case
    {
        const char* name;
        const std::vector<float>* left;
        const std::vector<float>* right;
        double leastHoldDb, mostHoldDb;
    };
    for (const Case& c : { Case { "sentence", &words, &words, 0.0, 0.0 },
                           Case { "sentence, one side zeros", &words, &zeros, 0.0, 0.0 },
                           Case { "hiss", &hiss, &hiss, 20.0, 20.0 },
                           Case { "sentence and hiss", &words, &hiss, 20.0, 20.0 },
                           Case { "sentence and a hiss 30 dB under it", &words, &quietHiss, 0.0, 0.0 },
                           Case { "sentence and a hiss 15 dB under it", &words, &nearHiss, 1.0, 19.0 },
                           Case { "clean sentence", &cleanWords, &cleanWords, 0.0, 0.0 },
                           Case { "clean sentence and hiss", &cleanWords, &hiss, 20.0, 20.0 } })
    {
        const vantelo::TakeLevel take = vantelo::readTakeLevel (c.left->data(), c.right->data(), n, kRate);
        const float beyond = take.beyondReachDb, overFloor = take.soundOverFloorDb, hold = take.underTargetDb;
        ASSERT_GT (beyond, 10.0f) << c.name;
        EXPECT_GE (hold, c.leastHoldDb * beyond / 20.0 - 0.01) << c.name << ", " << overFloor << " dB over its floor";
        EXPECT_LE (hold, c.mostHoldDb * beyond / 20.0 + 0.01) << c.name << ", " << overFloor << " dB over its floor";
        EXPECT_NEAR (20.0 * std::log10 (vantelo::workingLevelGain (take)), 68.0, 0.5) << c.name;
    }
}

TEST (QuietTakes, AQuietChimeReachesTheTargetAsLoudAsAHotterTake)
{
    // A choral soundscape of a one-second chime loses some 50 dB in its chain (the stretch
    // smears the strike, the low-pass and the formant filter take most of what is left);
    // the same chime 10 dB quieter lost still more and ended near-silent, and one at
    // -60 dBFS, raised short of the working level, lost more than the mastering makes up.
    // (Stored as float: in 16 bits its ring at -60 dBFS rounds away, which the format
    // check refuses.)
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("quiet_take");
    ScopedEngine engine;
    for (const uint32_t seed : { 22u, 12u })
    {
        const double peaks[] = { -15.0, -25.0, -60.0 };
        float loudness[3] = {};
        for (int k = 0; k < 3; ++k)
        {
            const std::string path = folder + "/chime" + std::to_string (k) + ".wav";
            fixtures::writeWavFloat (path, kRate, 2, chime (peaks[k]));
            ASSERT_EQ (generateFromFile (engine, path, "choral", 35, 0, 20, 0.25f, seed), 0);
            loudness[k] = outputLoudness (engine);
            vantelo_clear_output_buffer (engine);
        }
        EXPECT_NEAR (loudness[0], -16.0f, 1.5f) << "seed " << seed;
        EXPECT_NEAR (loudness[1], loudness[0], 1.0f) << "seed " << seed;
        EXPECT_NEAR (loudness[2], loudness[0], 2.0f) << "seed " << seed;
    }
}

TEST (QuietTakes, AQuietMonoTakeSoundsAsAtTheWorkingLevel)
{
    // One channel has no loudness stage: the chain's own level checks (a module's lost
    // level made up only over an absolute floor) took far more from a take at -60 dBFS
    // than the quiet-result floor's gain gives back, and it ended under -40 dBFS RMS.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("quiet_mono_take");
    ScopedEngine engine;
    double level[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        const std::string path = folder + "/chime" + std::to_string (k) + ".wav";
        fixtures::writeWavFloat (path, kRate, 1, chime (k == 0 ? -12.0 : -60.0, 1));
        ASSERT_EQ (generateFromFile (engine, path, "choral", 35, 0, 20, 0.25f, 22u), 0);
        const auto x = outputChannel (engine, 0);
        double sum = 0.0;
        for (const float v : x)
            sum += static_cast<double> (v) * v;
        level[k] = 10.0 * std::log10 (std::max (sum / static_cast<double> (x.size()), 1e-30));
        vantelo_clear_output_buffer (engine);
    }
    EXPECT_GE (level[1], -40.0 - 0.1); // a mono result reaches -40 dBFS RMS
    EXPECT_NEAR (level[1], level[0], 2.0);
}

TEST (QuietTakes, AQuietSentenceRisesAndFallsOverTimeAsItsLouderCopyDoes)
{
    // A sentence at -80 dBFS peak, still some 40 dB over its hiss, is the take a user
    // recorded too quietly: its soundscape is the one its copy at -20 dBFS gives. Held 20 dB
    // under the chains' working level, it passed their absolute level checks another way
    // and came out as another soundscape, whose 3-s windows lay up to 22 dB from the
    // louder copy's.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("quiet_sentence");
    ScopedEngine engine;
    for (const uint32_t seed : { 13u, 14u })
    {
        std::vector<double> levels[2];
        for (int k = 0; k < 2; ++k)
        {
            const std::string path = folder + "/sentence" + std::to_string (k) + ".wav";
            const auto x = sentence (k == 0 ? -20.0 : -80.0);
            fixtures::writeWavWithClaim (path, kRate, 2, x, static_cast<unsigned> (x.size() / 2));
            ASSERT_EQ (generateFromFile (engine, path, "spatial", 40, 20, 20, 1.0f, seed), 0);
            levels[k] = levelsOverTime (engine);
            vantelo_clear_output_buffer (engine);
        }
        ASSERT_EQ (levels[0].size(), levels[1].size());
        // The windows between the fade-in and the fade-out.
        for (size_t w = 1; w + 2 < levels[0].size(); ++w)
            EXPECT_NEAR (levels[1][w], levels[0][w], 1.0) << "seed " << seed << ", window from " << 3 * w << " s";
    }
}

TEST (QuietTakes, AGenerationAfterACancelledOneMakesUpTheSameLoss)
{
    // The input's loudness, which sets how much of a chain's loss the mastering makes up, is
    // read beside the chains: a generation cancelled while it was being read leaves nothing
    // behind that the next one uses. Cancelled at the first report of the chains, or of the
    // mastering, the next generation of the quiet chime comes out bit for bit as before.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string path = fixtures::freshFolder ("quiet_take_cancel") + "/chime.wav";
    fixtures::writeWav16 (path, kRate, 2, chime (-25.0));
    ScopedEngine engine;
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const uint64_t seed = vantelo_encode_seed (35, 0, 20, 22u);
    const auto run = [&] (EngineProgressCallback progress, void* user) {
        return vantelo_generate (engine, "choral", nullptr, 35, 0, 20, 0.25f, seed, progress, user);
    };
    ASSERT_EQ (run (nullptr, nullptr), 0);
    const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
    struct Cancel
    {
        VanteloEngine* engine;
        float from;
        static void at (float f, const char*, void* user)
        {
            auto* c = static_cast<Cancel*> (user);
            if (f >= c->from)
                vantelo_cancel (c->engine);
        }
    };
    for (const float from : { 0.01f, 0.93f })
    {
        Cancel cancel { engine, from };
        EXPECT_EQ (run (Cancel::at, &cancel), -3) << from;
        ASSERT_EQ (run (nullptr, nullptr), 0) << from;
        EXPECT_TRUE (outputChannel (engine, 0) == left && outputChannel (engine, 1) == right) << from;
    }
}

namespace
{
enum class Colour
{
    white,
    pink,
    brown
};

/** A take of noise alone, `seconds` long at kRate, peaking at peakDb: faded in over
    fadeIn seconds and out over fadeOut (linear, to exact zeros), the fades padded with
    0.2 s of digital silence as an editor's fade to silence leaves them, then held at
    `bits` (0: float). */
std::vector<float> noiseTake (Colour colour, double peakDb, int bits, double fadeIn, double fadeOut, double seconds = 8.0)
{
    const int n = static_cast<int> (seconds * kRate), pad = kRate / 5;
    std::minstd_rand rng (7u);
    std::vector<double> x (static_cast<size_t> (n));
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, peak = 0.0;
    for (double& v : x)
    {
        const double w = 2.0 * static_cast<double> (rng() - rng.min()) / static_cast<double> (rng.max() - rng.min()) - 1.0;
        if (colour == Colour::white)
            v = w;
        else if (colour == Colour::pink) // three first-order sections, 1/f within a dB
        {
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            v = b0 + b1 + b2 + w * 0.1848;
        }
        else
            v = b0 = 0.995 * b0 + w;
        peak = std::max (peak, std::abs (v));
    }
    const double lsb = bits > 0 ? std::pow (2.0, 1 - bits) : 0.0;
    std::vector<float> take;
    if (fadeIn > 0.0)
        take.assign (static_cast<size_t> (pad), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        const double fade = std::min ({ 1.0, fadeIn > 0.0 ? t / fadeIn : 1.0, fadeOut > 0.0 ? (seconds - t) / fadeOut : 1.0 });
        const double v = x[static_cast<size_t> (i)] / peak * std::pow (10.0, peakDb / 20.0) * fade;
        take.push_back (static_cast<float> (bits > 0 ? std::round (v / lsb) * lsb : v));
    }
    if (fadeOut > 0.0)
        take.insert (take.end(), static_cast<size_t> (pad), 0.0f);
    return take;
}
} // namespace

TEST (QuietTakes, ANoiseIsHeldAsAFloorWhateverItsFades)
{
    // A fade to digital silence at either end of a take of noise is an editor's, not a clean
    // recording's: white, pink and brown noise at -90 and -120 dBFS (24 bits), -150 dBFS
    // (float) and a 16-bit take of its last two bits read as the floor they are, as the same
    // noise unfaded does, and keep the 48 dB bound on the way to the working level. A fade that met digital silence read as a clean take with no floor under it,
    // raised 74-124 dB into a full-loudness hiss.
    struct Fades
    {
        double in, out;
    };
    const Fades fades[] = { { 0.0, 0.1 }, { 0.0, 0.5 }, { 0.1, 2.0 }, { 2.0, 0.0 }, { 1.0, 1.0 } };
    struct Level
    {
        double peakDb;
        int bits;
    };
    const Level levels[] = { { -90.0, 24 }, { -120.0, 24 }, { -150.0, 0 }, { -84.0, 16 } };
    for (const Colour colour : { Colour::white, Colour::pink, Colour::brown })
        for (const Level level : levels)
        {
            const auto floorOf = [] (const std::vector<float>& x) {
                return vantelo::measureChannelFloor (x.data(), static_cast<int> (x.size()), kRate).overFloor.value_or (-1.0f);
            };
            const auto plain = noiseTake (colour, level.peakDb, level.bits, 0.0, 0.0);
            const float plainFloor = floorOf (plain);
            ASSERT_LT (plainFloor, vantelo::kLeastSoundOverFloorDb);
            for (const Fades f : fades)
            {
                const auto take = noiseTake (colour, level.peakDb, level.bits, f.in, f.out);
                const std::string what = "colour " + std::to_string (static_cast<int> (colour)) + ", "
                    + std::to_string (level.peakDb) + " dBFS, " + std::to_string (level.bits) + " bits, fades "
                    + std::to_string (f.in) + "/" + std::to_string (f.out) + " s";
                EXPECT_LT (floorOf (take), vantelo::kLeastSoundOverFloorDb) << what;
                // Read band by band as the hold reads it, the take is all floor: its result
                // is kept under the target by every dB it lies beyond the working reach.
                const vantelo::TakeLevel read = vantelo::readTakeLevel (
                    take.data(), take.data(), static_cast<int64_t> (take.size()), kRate);
                EXPECT_NEAR (read.underTargetDb, read.beyondReachDb, 0.01) << what << ", " << read.soundOverFloorDb;
            }
        }
    // What stays a clean take: words that part in digital silence, and a bell that decays
    // into it over seconds (its onset stands far over its ring, which is no floor).
    const auto voice = sentence (-80.0, true);
    std::vector<float> words (voice.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = voice[2 * i];
    std::vector<float> bell (static_cast<size_t> (8 * kRate), 0.0f);
    for (int i = 0; i < 7 * kRate; ++i)
        bell[static_cast<size_t> (i)] = static_cast<float> (
            std::round (std::sin (2.0 * M_PI * 660.0 * i / kRate) * std::exp (-1.6 * i / kRate) * 1e-4 * 8388608.0) / 8388608.0);
    for (const auto* clean : { &words, &bell })
    {
        const auto read = vantelo::measureChannelFloor (clean->data(), static_cast<int> (clean->size()), kRate);
        EXPECT_TRUE (read.overFloor.has_value() && std::isinf (*read.overFloor)) << (clean == &bell ? "bell" : "words");
    }
}

TEST (QuietTakes, NoStyleCarriesAFloorToTheTarget)
{
    // Brown noise at -92 dBFS peak, 24 bits, 8 s at 48 kHz, with and without a 0.5-s
    // fade to zero: all floor, heard some 23 dB beyond the working level's reach, it is
    // kept those dBs under the target (within a dB), whatever a style's own gains do on the
    // way, and the fade changes nothing. Vintage's and Lumineux's chains brought such a take
    // to -13 to -22 LUFS, and the faded take went to -13 LUFS through every style.
    const std::string folder = fixtures::freshFolder ("floor_take");
    ScopedEngine engine;
    float loudness[2][2] = {};
    for (int faded = 0; faded < 2; ++faded)
    {
        const std::string path = folder + "/brown" + std::to_string (faded) + ".wav";
        std::vector<std::string> sox { "sox", "-R", "-n",    "-r", "48000",      "-b",  "24",   "-c",
                                       "2",   path, "synth", "8",  "brownnoise", "vol", "-92dB" };
        if (faded == 1)
            sox.insert (sox.end(), { "fade", "0", "8", "0.5" });
        ASSERT_TRUE (fixtures::run (sox));
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        const char* styles[] = { "vintage", "lumineux" };
        for (int s = 0; s < 2; ++s)
        {
            testing::internal::CaptureStderr();
            const int result = vantelo_generate (
                engine, styles[s], nullptr, 35, 0, 20, 0.25f, vantelo_encode_seed (35, 0, 20, 11u), nullptr, nullptr);
            const std::string log = testing::internal::GetCapturedStderr();
            ASSERT_EQ (result, 0) << styles[s] << "\n" << log;
            float loudest = -100.0f;
            for (int c = 0; c < 2; ++c)
            {
                const auto x = outputChannel (engine, c);
                loudest = std::max (loudest, vantelo::measureChannelLoudness (x.data(), static_cast<int> (x.size()), 48000));
            }
            loudness[faded][s] = loudest;
            // The target is -16 LUFS a channel.
            const float held = vantelo_get_output_held_under_target (engine, nullptr);
            EXPECT_GE (held, 20.0f) << styles[s] << (faded ? ", faded" : "");
            EXPECT_NEAR (loudest, -16.0f - held, 1.0f) << styles[s] << (faded ? ", faded" : "") << "\n" << log;
        }
    }
    for (int s = 0; s < 2; ++s)
        EXPECT_NEAR (loudness[1][s], loudness[0][s], 1.0f) << s;
}

TEST (QuietTakes, AResultOfAFloorUnderTheSilenceLineIsAFailureThatSaysSo)
{
    // White noise at -160 dBFS peak in a float file, 8 s at 48 kHz: a floor whose hold
    // leaves it under the meter's line for silence (-100 LUFS) is no result. Stereo and mono, Dreamscape and Custom: the run fails with its reason
    // and keeps nothing. It was listed as a result, a file of nothing (or, read as a clean
    // take, raised 138 dB into a loud hiss).
    const std::string folder = fixtures::freshFolder ("floor_silent");
    ScopedEngine engine;
    std::minstd_rand rng (9u);
    for (const int channels : { 2, 1 })
    {
        std::vector<float> x (static_cast<size_t> (8 * 48000 * channels));
        for (float& v : x)
            v = static_cast<float> (
                std::pow (10.0, -160.0 / 20.0)
                * (2.0 * static_cast<double> (rng() - rng.min()) / static_cast<double> (rng.max() - rng.min()) - 1.0));
        const std::string path = folder + "/hiss" + std::to_string (channels) + ".wav";
        fixtures::writeWavFloat (path, 48000, channels, x);
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        for (const bool custom : { false, true })
        {
            std::vector<const char*> chain { "paulstretch", "lowpass", "chorus", "reverb" };
            testing::internal::CaptureStderr();
            const uint64_t seed = vantelo_encode_seed (35, 0, 20, 11u);
            const int result = custom ? vantelo_generate_pro (engine, chain.data(), 4, 35, 0, 0.25f, seed, nullptr, nullptr)
                                      : vantelo_generate (engine, "lumineux", nullptr, 35, 0, 20, 0.25f, seed, nullptr, nullptr);
            const std::string log = testing::internal::GetCapturedStderr();
            const std::string what = std::to_string (channels) + " channel(s), " + (custom ? "Custom" : "Dreamscape");
            EXPECT_EQ (result, VANTELO_GENERATE_NO_SOUND_OVER_FLOOR) << what << "\n" << log;
            EXPECT_EQ (vantelo_get_output_num_samples (engine), 0) << what;
            EXPECT_NE (log.find ("the recording holds no sound over its noise floor"), std::string::npos) << what << "\n" << log;
        }
    }
}

namespace
{
/** Samples held at `bits` (0: float), as a file of that depth gives them back. */
std::vector<float> heldAt (std::vector<float> x, int bits)
{
    if (bits > 0)
    {
        const double step = std::pow (2.0, 1 - bits);
        for (float& v : x)
            v = static_cast<float> (std::round (v / step) * step);
    }
    return x;
}

/** A stereo take (interleaved) scaled to peak at peakDb. */
std::vector<float> peakingAt (std::vector<float> x, double peakDb)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::abs (v));
    for (float& v : x)
        v = static_cast<float> (v * std::pow (10.0, peakDb / 20.0) / peak);
    return x;
}

/** One channel twice, interleaved. */
std::vector<float> bothSides (const std::vector<float>& x)
{
    std::vector<float> out (2 * x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[2 * i] = out[2 * i + 1] = x[i];
    return out;
}

/** A pad of 16 s: four sines under 8-s swells from 0.3 to 1.0, with a noise 60 dB under
    it, the sides' noises apart; interleaved, peaking at 1. */
std::vector<float> swellingPad()
{
    const int n = 16 * kRate;
    std::minstd_rand rng (11u);
    std::vector<float> x (static_cast<size_t> (2 * n));
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        double v = 0.0;
        int k = 0;
        for (const double f : { 220.0, 277.18, 329.63, 440.0 })
            v += std::sin (2.0 * M_PI * f * t + k++);
        v *= 0.65 - 0.35 * std::cos (2.0 * M_PI * t / 8.0);
        for (int c = 0; c < 2; ++c)
        {
            const double u = static_cast<double> (rng() - rng.min()) / static_cast<double> (rng.max() - rng.min());
            // The four sines' power is 2, their mean under the swells 0.45 of it.
            x[static_cast<size_t> (2 * i + c)] = static_cast<float> (v / 4.0 + 1e-3 * std::sqrt (0.9 * 3.0) / 4.0 * (2.0 * u - 1.0));
        }
    }
    return peakingAt (x, 0.0);
}

/** The loudness of the result of a stereo take written at path: rendered by style (no
    preset) at 0.25 min with chaos, brightness and intensity and the generator seed; the
    result code in rc, and the louder channel's loudness (as the mastering reads it). */
float resultLoudness (VanteloEngine* engine, const std::string& path, const std::vector<float>& take, const char* style,
                      int chaos, int brightness, int intensity, uint32_t generator, int& rc, std::string* log = nullptr)
{
    fixtures::writeWavFloat (path, kRate, 2, take);
    if (log != nullptr)
        testing::internal::CaptureStderr();
    rc = generateFromFile (engine, path, style, chaos, brightness, intensity, 0.25f, generator);
    if (log != nullptr)
        *log = testing::internal::GetCapturedStderr();
    const float loudness = rc == 0 ? outputLoudness (engine) : vantelo::kSilenceLineLufs;
    vantelo_clear_output_buffer (engine);
    return loudness;
}
} // namespace

TEST (QuietTakes, ASpokenSentenceWhosePausesAreDigitalSilenceIsAsLoudAsItsLouderCopyAtEveryLevel)
{
    // A French sentence as espeak-ng speaks it, made 48 kHz stereo and 24-bit by sox: its
    // pauses are digital silence, and the resampler's faint tails beside them round to
    // zeros further into each word the quieter the copy. Where those runs of zeros came to
    // meet the words at about their own level, the sentence was taken for a noise switched
    // on and off and read as its own floor: 24-41 dB under the target from -88 dBFS, while
    // a copy 2 dB louder reached it. Its quietest frames lie far under its words, as no
    // noise's do.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("spoken_sentence");
    ScopedEngine engine;
    const std::string spoken = folder + "/spoken.wav";
    ASSERT_TRUE (fixtures::run (
        { "espeak-ng", "-v", "fr", "-w", spoken, "Le vent se lève sur la mer, et les oiseaux rentrent au port avant la nuit." }));
    float louder = 0.0f;
    for (const int peakDb : { -40, -84, -88, -90, -96, -100 })
    {
        const std::string take = folder + "/take" + std::to_string (-peakDb) + ".wav";
        ASSERT_TRUE (fixtures::run (
            { "sox", spoken, "-r", "48000", "-c", "2", "-b", "24", take, "remix", "1", "1v0.8", "gain", "-n", std::to_string (peakDb) }));
        ASSERT_EQ (generateFromFile (engine, take, "choral", 40, 20, 20, 0.25f, 11u), 0) << peakDb << " dBFS";
        const float loudness = outputLoudness (engine);
        vantelo_clear_output_buffer (engine);
        if (peakDb == -40)
            louder = loudness;
        EXPECT_NEAR (loudness, louder, 1.0f) << peakDb << " dBFS";
    }
}

TEST (QuietTakes, AQuietTakesLoudnessFollowsItsLevelWithNoStep)
{
    // Pink noise (all floor) and a sentence with a hiss 15 dB under its words (a sound in
    // its noise), 24 bits, stepped from -20 dBFS peak down to -90: within the working
    // level's reach the result is as loud as the louder copy's, beyond it the result never
    // grows louder as the take grows quieter and loses at most about a dB for each dB. A
    // take less than 20 dB over its floor and 0.5 dB beyond the reach was mastered as a
    // floor some 30 dB under its louder copy.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("quiet_take_sweep");
    ScopedEngine engine;
    struct Take
    {
        const char* name;
        std::vector<float> samples;
    };
    const Take takes[] = { { "pink noise", bothSides (noiseTake (Colour::pink, 0.0, 0, 0.0, 0.0, 6.0)) },
                           { "sentence over a hiss 15 dB under it", sentence (0.0, false, 15.0) } };
    const double peaks[] = { -20.0, -50.0, -59.0, -60.5, -62.0, -66.0, -72.0, -80.0, -90.0 };
    for (const Take& take : takes)
    {
        std::vector<float> loudness;
        for (const double peakDb : peaks)
        {
            int rc = 0;
            loudness.push_back (resultLoudness (
                engine, folder + "/take.wav", heldAt (peakingAt (take.samples, peakDb), 24), "choral", 40, 20, 20, 11u, rc));
            ASSERT_EQ (rc, 0) << take.name << " at " << peakDb << " dBFS";
        }
        EXPECT_NEAR (loudness[1], loudness[0], 1.0f) << take.name << ": within the reach";
        for (size_t k = 1; k < loudness.size(); ++k)
        {
            const double stepDb = peaks[k - 1] - peaks[k];
            const std::string what = std::string (take.name) + " from " + std::to_string (peaks[k - 1]) + " to "
                + std::to_string (peaks[k]) + " dBFS: " + std::to_string (loudness[k - 1]) + " to " + std::to_string (loudness[k])
                + " LUFS";
            EXPECT_LE (loudness[k], loudness[k - 1] + 0.5f) << what;
            EXPECT_GE (loudness[k], loudness[k - 1] - stepDb - 1.0) << what;
        }
    }
}

TEST (QuietTakes, ACleanSwellingTakeReachesTheTargetAtAnyLevel)
{
    // A pad whose sines swell and fall 10 dB every 8 s over a noise 60 dB under it: its
    // troughs are its own, not a floor. At -66 dBFS (24 bits) and at -130 dBFS (float) its
    // result is as loud as that of its copy at -20 dBFS. Its quietest frames read as its
    // floor: mastered some 20 dB under its louder copy at -66, refused as a recording of no
    // sound over its floor at -130.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("quiet_pad");
    ScopedEngine engine;
    const auto pad = swellingPad();
    struct Level
    {
        double peakDb;
        int bits;
    };
    float louder = 0.0f;
    for (const Level level : { Level { -20.0, 24 }, Level { -66.0, 24 }, Level { -130.0, 0 } })
    {
        int rc = 0;
        const float loudness = resultLoudness (
            engine, folder + "/pad.wav", heldAt (peakingAt (pad, level.peakDb), level.bits), "lumineux", 50, 0, 50, 21u, rc);
        ASSERT_EQ (rc, 0) << level.peakDb << " dBFS";
        if (level.peakDb == -20.0)
            louder = loudness;
        EXPECT_NEAR (loudness, louder, 1.0f) << level.peakDb << " dBFS";
    }
}

TEST (QuietTakes, AFloorIsKeptUnderTheTargetByItsLevelAndATakeItsFormatNoLongerHoldsIsNoResult)
{
    // White noise, 8 s, plain and with 0.5-s fades to digital silence: at -90 and -95 dBFS
    // peak (24 bits), heard 4.8 dB lower, it is kept 20.8 and 25.8 dB under the -16 LUFS a
    // channel the target gives (within a dB), faded or not, and the run says so, with the
    // result's loudness, on standard error and to its caller. Stored in 16 bits at -80 dBFS
    // it stands 16 dB over that format's rounding noise, a hiss anyone hears: held alike.
    // At -93 dBFS its samples round to a step either side of zero at the most, the format's
    // rounding alone: no result. Every floor from -75 to -104 dBFS came out at the same
    // -45.7 LUFS a channel (-42.7 for the two), 31 to 60 dB over its own loudness.
    const std::string folder = fixtures::freshFolder ("floor_held");
    ScopedEngine engine;
    struct Copy
    {
        double peakDb;
        int bits;
    };
    for (const Copy copy : { Copy { -90.0, 24 }, Copy { -95.0, 24 }, Copy { -80.0, 16 }, Copy { -93.0, 16 } })
    {
        const double peakDb = copy.peakDb;
        float plain = 0.0f;
        for (const double fade : { 0.0, 0.5 })
        {
            const std::string what = std::to_string (peakDb) + " dBFS, " + std::to_string (copy.bits) + " bits"
                + (fade > 0.0 ? ", faded" : "");
            std::string log;
            int rc = 0;
            const auto take = bothSides (noiseTake (Colour::white, peakDb, copy.bits, fade, fade));
            fixtures::writeWavFloat (folder + "/hiss.wav", kRate, 2, take);
            ASSERT_EQ (vantelo_load_audio (engine, (folder + "/hiss.wav").c_str()), 0);
            testing::internal::CaptureStderr();
            rc = vantelo_generate (
                engine, "lumineux", nullptr, 35, 0, 20, 0.25f, vantelo_encode_seed (35, 0, 20, 11u), nullptr, nullptr);
            log = testing::internal::GetCapturedStderr();
            if (copy.bits == 16 && peakDb < -92.0)
            {
                EXPECT_EQ (rc, VANTELO_GENERATE_NO_SOUND_OVER_FLOOR) << what << "\n" << log;
                EXPECT_NE (log.find ("the recording holds no sound over its noise floor"), std::string::npos) << what;
                continue;
            }
            ASSERT_EQ (rc, 0) << what << "\n" << log;
            const float loudness = outputLoudness (engine);
            // A uniform noise's power lies 4.8 dB under its peak.
            const float beyondDb = static_cast<float> (vantelo::kReachLevelDb - (peakDb - 10.0 * std::log10 (3.0)));
            EXPECT_NEAR (loudness, -16.0f - beyondDb, 1.0f) << what;
            float heldLoudness = 0.0f;
            EXPECT_NEAR (vantelo_get_output_held_under_target (engine, &heldLoudness), beyondDb, 0.5f) << what;
            // As a meter of the stereo result reads it: both channels alike, 3 dB over one.
            EXPECT_NEAR (heldLoudness, loudness + 3.0f, 0.2f) << what;
            EXPECT_NE (log.find ("mostly its noise floor"), std::string::npos) << what << "\n" << log;
            if (fade == 0.0)
                plain = loudness;
            else
                EXPECT_NEAR (loudness, plain, 1.0f) << what;
            vantelo_clear_output_buffer (engine);
            EXPECT_EQ (vantelo_get_output_held_under_target (engine, nullptr), 0.0f) << what;
        }
    }
}

TEST (QuietTakes, AResultUnderTheSilenceLineIsRaisedAsFarAsTheLawReadsItsTakeOverItsFloor)
{
    // A take within the working level's reach whose chains left its result under the
    // meter's line for silence (here: 110 dB down). The swelling pad stands well over its
    // floor as the law reads it band by band (its troughs are its own): its result reaches
    // the target. Pink noise is all floor: its result is left as silence. Read from its
    // quietest frames alone, the pad stood some 10 dB over a floor and was left as silence.
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module";
    const std::string folder = fixtures::freshFolder ("under_the_line");
    ScopedEngine engine;
    auto& impl = *static_cast<vantelo::VanteloEngineImpl*> (engine.engine);
    struct Take
    {
        const char* name;
        std::vector<float> samples;
        bool reachesTarget;
    };
    const Take takes[] = { { "swelling pad", peakingAt (swellingPad(), -20.0), true },
                           { "pink noise", bothSides (noiseTake (Colour::pink, -20.0, 0, 0.0, 0.0, 6.0)), false } };
    for (const Take& take : takes)
    {
        // The law's reading and one of the quietest frames alone, apart for the pad.
        std::vector<float> sides[2];
        for (size_t i = 0; i < take.samples.size(); ++i)
            sides[i % 2].push_back (take.samples[i]);
        const int n = static_cast<int> (sides[0].size());
        const float law = vantelo::readTakeLevel (sides[0].data(), sides[1].data(), n, kRate, 0.0, true).soundOverFloorDb;
        const float quietest = vantelo::soundOverFloorOfSides (vantelo::measureChannelLoudnessAndFloor (sides[0].data(), n, kRate),
                                                               vantelo::measureChannelLoudnessAndFloor (sides[1].data(), n, kRate));
        ASSERT_EQ (law >= vantelo::kLeastSoundOverFloorDb, take.reachesTarget) << take.name << ": " << law;
        ASSERT_LT (quietest, vantelo::kLeastSoundOverFloorDb) << take.name;

        const std::string path = folder + "/take.wav";
        fixtures::writeWavFloat (path, kRate, 2, take.samples);
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        testing::internal::CaptureStderr();
        // A run reads the take for the law; the next render's result is then taken down.
        ASSERT_EQ (generateChain (engine, { "reverse" }, 0.125f), 0) << take.name;
        ASSERT_EQ (impl.renderStereoChannels ({ "reverse" }, 50, 0, {}, 0.125f, 7, nullptr, nullptr), 0);
        for (int c = 0; c < 2; ++c)
        {
            auto* x = const_cast<float*> (vantelo_get_output_channel_data (engine, c));
            for (int64_t i = 0; i < vantelo_get_output_num_samples (engine); ++i)
                x[i] *= 3.16227766e-6f; // -110 dB
        }
        ASSERT_LE (outputLoudness (engine), vantelo::kSilenceLineLufs) << take.name;
        const std::optional<float> read = impl.masterStereoOutput (nullptr, nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE (read.has_value());
        const float loudness = outputLoudness (engine);
        if (take.reachesTarget)
        {
            EXPECT_NEAR (loudness, vantelo::kTargetLufs, 1.0f) << take.name << "\n" << log;
        }
        else
        {
            EXPECT_LE (loudness, vantelo::kSilenceLineLufs) << take.name << "\n" << log;
        }
        // The figure the mastering hands on is the finished result's own.
        EXPECT_NEAR (*read, loudness, 0.01f) << take.name;
        vantelo_clear_output_buffer (engine);
    }
}
