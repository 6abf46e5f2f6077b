// Dreamscape generation through the C interface: the name lists, style and preset
// resolution, the intensity knob, the freeze length, the plan reaching the chain runner,
// the loaded input's measured tone moving the low-pass floor, seeds (a packed 0 draws a
// fresh one and the CHAIN START line reports it), and failures.

#include "generation/dreamscape_plan.h"
#include "engine/object/dreamscape_test_support.h"
#include "generation/random_chains.h"
#include "support/scoped_settings.h"

#include <cmath>
#include <cstdio>

using dreamscape_test::GenerationTest;

namespace
{
// Argument order differs from the C call: intensity and seed come right after the preset, because
// most tests vary those, while chaos, brightness and minutes mostly keep their defaults. The
// generator seed sits from bit 24 up, so the default 0x1234500000000 carries 0x1234500, which is
// nonzero and makes runs repeatable. The default 0.05 minutes asks for 3 seconds.
int generate (VanteloEngine* engine, const char* style, const char* preset, int intensity = 0, uint64_t seed = 0x1234500000000ull,
              int chaos = 30, int brightness = 0, float minutes = 0.05f, EngineProgressCallback progress = nullptr,
              void* user = nullptr)
{
    return vantelo_generate (engine, style, preset, chaos, brightness, intensity, minutes, seed, progress, user);
}

// Runs one generation and hands back everything it wrote to stderr, which is where the plan, chain
// and duration lines are read from. A failed run is recorded with EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value, so the caller still gets the log. Do not call
// it while another stderr capture is open: GoogleTest allows one at a time.
std::string generateLogged (VanteloEngine* engine, const char* style, const char* preset, int intensity = 0,
                            uint64_t seed = 0x1234500000000ull, int chaos = 30, int brightness = 0, float minutes = 0.05f)
{
    testing::internal::CaptureStderr();
    const int result = generate (engine, style, preset, intensity, seed, chaos, brightness, minutes);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ (result, 0) << log;
    return log;
}

// Rebuilds the chain as the runner prints it. Each id is followed by a four-character arrow, and
// the last arrow is cut off. For an empty chain the subtraction wraps to a huge count, which
// substr clips, so the result is an empty string.
std::string modulesLine (const std::vector<std::string>& chain)
{
    std::string line;
    for (const auto& id : chain)
        line += id + " -> ";
    return line.substr (0, line.size() - 4);
}

struct Calls
{
    std::vector<std::pair<float, std::string>> seen;
    // The user pointer must be a Calls object that outlives the run. The text is stored as a
    // std::string, so the record does not depend on the engine's pointer after the callback
    // returns.
    static void callback (float f, const char* text, void* user) { static_cast<Calls*> (user)->seen.emplace_back (f, text); }
};
} // namespace

TEST (DreamscapeInterface, NameListsComeFromTheTables)
{
    EXPECT_EQ (vantelo_get_style_count(), 22);
    EXPECT_STREQ (vantelo_get_style_name (0), "random");
    EXPECT_STREQ (vantelo_get_style_name (12), "retro");
    EXPECT_STREQ (vantelo_get_style_name (21), "sacred");
    // Valid indices run from 0 to count - 1, so 22 is the first one past the end. Both it and a
    // negative index must give a null pointer.
    EXPECT_EQ (vantelo_get_style_name (22), nullptr);
    EXPECT_EQ (vantelo_get_style_name (-1), nullptr);
    EXPECT_EQ (vantelo_get_factory_preset_count(), 15);
    EXPECT_STREQ (vantelo_get_factory_preset_id (0), "dreamy_voice");
    EXPECT_STREQ (vantelo_get_factory_preset_id (14), "cosmic_pulse");
    EXPECT_EQ (vantelo_get_factory_preset_id (15), nullptr);
}

TEST (DreamscapeInterface, WithoutInputReturnsMinusOneAndReportsNothing)
{
    ScopedEngine engine;
    Calls calls;
    // Read by position: intensity 50, seed 0, chaos 30, brightness 0, one minute. The style is a
    // known one, so the missing input is what makes the call fail, and it must do so before the
    // first progress report.
    EXPECT_EQ (generate (engine, "lumineux", nullptr, 50, 0, 30, 0, 1.0f, &Calls::callback, &calls), -1);
    EXPECT_TRUE (calls.seen.empty());
}

TEST_F (GenerationTest, IntensityFixesTheStretchFactor)
{
    loadSeconds (1.0);
    // The knob maps 0..100 linearly onto 3..100: at 50 the factor is 3 + 97 x 0.5 = 51.5. Values
    // outside the knob's range are clamped first, so -5 acts as 0 and 150 as 100.
    const std::pair<int, float> cases[] = { { 0, 3.0f }, { 50, 51.5f }, { 100, 100.0f }, { -5, 3.0f }, { 150, 100.0f } };
    for (const auto& [intensity, expected] : cases)
    {
        generateLogged (engine, "minimal", nullptr, intensity);
        EXPECT_EQ (dreamscape_test::resolvedParams (engine).at ("paulstretch.stretch_factor"), expected) << intensity;
    }
    // A preset that ranges the stretch factor itself wins over the knob.
    generateLogged (engine, "minimal", "pure_silence", 100);
    // At intensity 100 the knob alone would give 100, which lies outside 40..60, so these bounds
    // can only hold if the preset's range was used.
    const float pure = dreamscape_test::resolvedParams (engine).at ("paulstretch.stretch_factor");
    EXPECT_GE (pure, 40.0f);
    EXPECT_LE (pure, 60.0f);
}

TEST_F (GenerationTest, EveryPlannedRangeReachesTheChainRunner)
{
    loadSeconds (1.0);
    const std::tuple<const char*, const char*, int, int> cases[] = {
        { "minimal", nullptr, 20, -80 },
        { "random", "abyss", 90, 0 },
        { "chaud", "warm_embrace", 0, 60 },
    };
    for (const auto& [style, preset, chaos, brightness] : cases)
    {
        const uint64_t seed = vantelo_encode_seed (chaos, brightness, 0, 4242u);
        const std::string log = generateLogged (engine, style, preset, 0, seed, chaos, brightness);
        // The planner takes the bare generator seed 4242, while the engine gets it packed. Both
        // must start from the same number and the same controls, or a randomly drawn plan would
        // differ from the one the engine ran.
        const auto expected = vantelo::planDreamscape (style, preset, chaos, brightness, 0, 0.05f, 4242u, {});
        EXPECT_EQ (dreamscape_test::lineAfter (log, "[Vantelo:Chain] Modules: "), modulesLine (expected.chain)) << style;

        const auto got = dreamscape_test::resolvedParams (engine);
        // The loop walks the plan rather than the engine's results, so parameters the engine
        // resolves beyond the plan are not failures. A planned one that is missing stops the test
        // before at() could throw.
        for (const auto& [module, params] : expected.ranges)
            for (const auto& [param, range] : params)
            {
                const std::string key = module + "." + param;
                ASSERT_TRUE (got.count (key)) << style << ": " << key;
                EXPECT_GE (got.at (key), range.min) << style << ": " << key;
                EXPECT_LE (got.at (key), range.max) << style << ": " << key;
            }
    }
}

TEST_F (GenerationTest, PresetResolvesItsStyleAndUnknownIdsFallBack)
{
    loadSeconds (1.0);
    // A preset overrides the style passed with it, as starlight does over chaud. A null style and
    // an empty one are different: null gets the six-module chain, while an empty or unknown name
    // gets the plain three-module one. The capital in "Lumineux" is enough to make it unknown.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "random", "abyss", "paulstretch -> lowpass -> spectral_blur -> reverb -> breathing" },
        { "chaud", "starlight", "paulstretch -> lowpass -> tape_saturation -> formant -> breathing -> reverb" },
        { nullptr, nullptr, "paulstretch -> lowpass -> chord_layer -> resonator -> shimmer_reverb -> stereo_width" },
        { nullptr, "", "paulstretch -> lowpass -> chord_layer -> resonator -> shimmer_reverb -> stereo_width" },
        { "Lumineux", nullptr, "paulstretch -> lowpass -> reverb" },
        { "", nullptr, "paulstretch -> lowpass -> reverb" },
    };
    for (const auto& [style, preset, modules] : cases)
        EXPECT_EQ (dreamscape_test::lineAfter (generateLogged (engine, style, preset), "[Vantelo:Chain] Modules: "), modules)
            << (style ? style : "(null)") << " / " << (preset ? preset : "(null)");

    // abyss's cutoff 120..1600, narrowed around its geometric centre at brightness 0, chaos 30.
    generateLogged (engine, "random", "abyss");
    // The centre is sqrt(120 x 1600) = 438.178, so the value must fall in about 412..482, far
    // narrower than the preset's own range.
    const float cutoff = dreamscape_test::resolvedParams (engine).at ("lowpass.cutoff");
    EXPECT_GE (cutoff, 438.178f * 0.94f - 0.01f);
    EXPECT_LE (cutoff, 438.178f * 1.1f + 0.01f);
}

TEST_F (GenerationTest, LowpassCutoffRangeFollowsBrightnessAndChaos)
{
    loadSeconds (1.0);
    // "minimal" ranges its low-pass cutoff 2000..5000; the chain runner logs the range it
    // draws from after the rescaling.
    const std::tuple<int, int, float, float> cases[] = {
        { 0, 0, 3162.28f, 3478.51f },
        { 0, 100, 2529.82f, 3794.73f },
        { 100, 0, 9486.83f, 10435.52f },
        { -100, 0, 1054.09f, 1159.50f },
    };
    // The centre is sqrt(2000 x 5000) = 3162.28. Brightness 100 multiplies it by 3 and -100
    // divides it by 3. Chaos 100 spreads it to 0.8..1.2 times the centre, giving 2529.82..3794.73.
    // At chaos 0 the range does not collapse to a point: its top stays 1.1 times its bottom.
    for (const auto& [brightness, chaos, lo, hi] : cases)
    {
        const std::string log = generateLogged (engine, "minimal", nullptr, 0, 0x1234500000000ull, chaos, brightness);
        const std::string line = dreamscape_test::lineAfter (log, "param lowpass.cutoff = ");
        float value = 0.0f, min = 0.0f, max = 0.0f;
        // An absent log line comes back as an empty string, for which sscanf does not return 3, so
        // the test stops here instead of comparing zeros.
        ASSERT_EQ (std::sscanf (line.c_str(), "%f (range [%f, %f])", &value, &min, &max), 3) << line;
        EXPECT_NEAR (min, lo, 0.01f) << brightness << " " << chaos;
        EXPECT_NEAR (max, hi, 0.01f) << brightness << " " << chaos;
        EXPECT_NEAR (dreamscape_test::resolvedParams (engine).at ("lowpass.cutoff"), value, 0.001f);
    }
}

TEST_F (GenerationTest, FreezeLengthFollowsTheDurationAndIsLogged)
{
    loadSeconds (1.0);
    const std::string log = generateLogged (engine, "spectral", nullptr, 0, 0x1234500000000ull, 0, 0, 0.05f);
    // 0.05 minutes x 60 = 3 seconds. The newline in the searched text pins the end of the line, so
    // nothing may follow the target.
    EXPECT_NE (log.find ("[Vantelo] Duration: set spectral_freeze.freeze_duration = 3s (target=3s)\n"), std::string::npos) << log;
    EXPECT_EQ (dreamscape_test::resolvedParams (engine).at ("spectral_freeze.freeze_duration"), 3.0f);

    // Without a duration the style's own range stays and nothing is printed.
    bypassed.set ("spectral_freeze");
    EXPECT_EQ (generateLogged (engine, "spectral", nullptr, 0, 0x1234500000000ull, 0, 0, 0.0f).find ("Duration: set"),
               std::string::npos);
}

TEST_F (GenerationTest, RandomStyleRunsTheChainItsSeedDraws)
{
    loadSeconds (1.0);
    const uint64_t packed = vantelo_encode_seed (70, 40, 0, 777u);
    const std::string first = generateLogged (engine, "random", nullptr, 0, packed, 70, 40);
    // The expected chain comes from a new generator seeded with 777, the number packed above. It
    // matches only if the engine's chain builder starts from a generator in that same state, so an
    // extra draw ahead of it would break this test.
    vantelo::Rng rng (777u);
    EXPECT_EQ (dreamscape_test::lineAfter (first, "[Vantelo:Chain] Modules: "),
               modulesLine (vantelo::buildRandomChain (70, 40, rng)));
    const auto params = dreamscape_test::resolvedParams (engine);
    // Kept as a separate vector, because the second run replaces the engine's output. The
    // comparison below is exact, sample for sample.
    const auto samples = outputChannel (engine, 0);

    const std::string second = generateLogged (engine, "random", nullptr, 0, packed, 70, 40);
    EXPECT_EQ (dreamscape_test::lineAfter (second, "[Vantelo:Chain] Modules: "),
               dreamscape_test::lineAfter (first, "[Vantelo:Chain] Modules: "));
    EXPECT_EQ (dreamscape_test::resolvedParams (engine), params);
    EXPECT_EQ (outputChannel (engine, 0), samples);
}

TEST_F (GenerationTest, PackedSeedZeroDrawsAFreshGeneratorSeedAndReportsIt)
{
    loadSeconds (1.0);
    EXPECT_EQ (dreamscape_test::reportedSeed (generateLogged (engine, "minimal", nullptr, 0, 12345ull << 24)), "12345");
    // Only bits 24..55 count: the packed controls and the top byte are ignored.
    EXPECT_EQ (dreamscape_test::reportedSeed (
                   generateLogged (engine, "minimal", nullptr, 0, (0xffull << 56) | (12345ull << 24) | 0xffffffull)),
               "12345");

    const std::string a = dreamscape_test::reportedSeed (generateLogged (engine, "minimal", nullptr, 0, 0));
    const std::string b = dreamscape_test::reportedSeed (generateLogged (engine, "minimal", nullptr, 0, 0));
    // Without this check a missing seed report would leave an empty string, which could pass as
    // different from a real seed.
    ASSERT_FALSE (a.empty());
    EXPECT_NE (a, b); // two fresh 32-bit seeds: equal once in four billion runs
}

TEST_F (GenerationTest, ReportsInitializingFirstAndRunsAStereoInputThroughBothChannels)
{
    // Removes the bypass the fixture sets, so this run goes through the chain end's correction
    // before its exact length is checked. The fixture's scoped setting restores the variable
    // afterwards.
    correction.set (nullptr);
    loadSeconds (1.0, 2);
    Calls calls;
    testing::internal::CaptureStderr();
    const int result = generate (engine, "minimal", nullptr, 0, 0x1234500000000ull, 30, 0, 0.05f, &Calls::callback, &calls);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ (result, 0);
    ASSERT_FALSE (calls.seen.empty());
    EXPECT_EQ (calls.seen.front(), std::make_pair (0.0f, std::string ("Initializing")));
    EXPECT_EQ (vantelo_get_output_num_channels (engine), 2);
    // The same float arithmetic as a 0.05-minute request: 3 seconds, or 24000 samples at 8 kHz.
    EXPECT_EQ (vantelo_get_output_num_samples (engine), static_cast<int64_t> (0.05f * 60 * kRate));
    EXPECT_TRUE (dreamscape_test::resolvedParams (engine).count ("reverb.room_size@1"));
}

TEST_F (GenerationTest, TheLoadedInputsMeasuredToneMovesTheLowpassFloor)
{
    // A 1500 Hz sine, long enough to be measured: dark (nothing above the mids), its
    // centroid near 1500 Hz, so the floor becomes 1.5 x the measured centroid.
    std::vector<float> sine (static_cast<size_t> (4.5 * kRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 1500.0 * static_cast<double> (i) / kRate));
    const std::string path = folder + "/sine.wav";
    fixtures::writeWav16 (path, kRate, 1, sine);
    testing::internal::CaptureStderr();
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const std::string loadLog = testing::internal::GetCapturedStderr();
    ASSERT_NE (loadLog.find ("tonal class=DARK centroid="), std::string::npos) << loadLog;
    // The centroid is kept as the text the engine printed, cut at the next space, because the
    // adaptive line is later searched for that same text. The number parsed from it serves for the
    // arithmetic.
    const std::string centroidText =
        dreamscape_test::lineAfter (loadLog, "centroid=").substr (0, dreamscape_test::lineAfter (loadLog, "centroid=").find (' '));
    const float centroid = std::stof (centroidText);
    ASSERT_NEAR (centroid, 1500.0f, 50.0f);

    // Only the low-pass runs: the plan's lines and its drawn range are the point.
    bypassed.set ("paulstretch,chord_layer,resonator,shimmer_reverb,stereo_width,spectral_blur,reverb,breathing");
    const std::string log = generateLogged (engine, "lumineux", nullptr, 0, 0x1234500000000ull, 30, -100);
    EXPECT_NE (log.find ("[Vantelo:Adaptive] DARK input (centroid " + centroidText + " Hz) — LP cutoff floor raised to "),
               std::string::npos)
        << log;
    // lumineux's 3000..6000 at brightness -100 would centre on 1414 Hz; the floor holds it up.
    float value = 0.0f, min = 0.0f, max = 0.0f;
    const std::string line = dreamscape_test::lineAfter (log, "param lowpass.cutoff = ");
    ASSERT_EQ (std::sscanf (line.c_str(), "%f (range [%f, %f])", &value, &min, &max), 3) << line;
    // For a centroid of 1500 Hz the floor is 2250 Hz and the top 1.1 x 2250 = 2475 Hz. The 1 Hz
    // tolerance leaves room for the rounding of the printed centroid.
    EXPECT_NEAR (min, 1.5f * centroid, 1.0f);
    EXPECT_NEAR (max, 1.1f * 1.5f * centroid, 1.0f); // the minimum width beats the spread of chaos 30

    // A chain dark by design keeps its own range and says why.
    const std::string sombre = generateLogged (engine, "sombre", nullptr, 0, 0x1234500000000ull, 30, -100);
    EXPECT_NE (sombre.find ("[Vantelo:Adaptive] DARK input + dark-by-design chain (LP max ≤ 2 kHz) — adaptive floor SKIPPED\n"),
               std::string::npos)
        << sombre;
    // With the floor applied the cutoff could not be drawn below 1.5 times the centroid, so a
    // lower value shows that the skip took effect and was not merely logged.
    EXPECT_LT (dreamscape_test::resolvedParams (engine).at ("lowpass.cutoff"), 1.5f * centroid);
}
