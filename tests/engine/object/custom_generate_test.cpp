// Custom generation through the C interface: brightness ranges for the chain's modules,
// user values fixed exactly over them, per-channel values, skipped entries, values that
// are not finite dropped as if not given, the user's own freeze length, the chain as
// given, and no input.

#include "engine/object/dreamscape_test_support.h"

#include <cmath>
#include <limits>
#include <tuple>

using dreamscape_test::GenerationTest;

namespace
{
struct UserValues
{
    std::vector<const char*> modules;
    std::vector<const char*> names;
    std::vector<float> values;
};

std::string runCustom (VanteloEngine* engine, std::vector<const char*> chain, UserValues user, int brightness, int count = -1)
{
    testing::internal::CaptureStderr();
    const int result = vantelo_generate_pro_with_params (engine,
                                                         chain.data(),
                                                         static_cast<int> (chain.size()),
                                                         user.modules.data(),
                                                         user.names.data(),
                                                         user.values.data(),
                                                         count >= 0 ? count : static_cast<int> (user.values.size()),
                                                         30,
                                                         brightness,
                                                         0.05f,
                                                         0x4d00000000ull,
                                                         nullptr,
                                                         nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ (result, 0) << log;
    return log;
}

void expectWithin (const std::map<std::string, float>& got, const char* key, float lo, float hi)
{
    ASSERT_TRUE (got.count (key)) << key;
    EXPECT_GE (got.at (key), lo) << key;
    EXPECT_LE (got.at (key), hi) << key;
}
} // namespace

TEST_F (GenerationTest, UserValuesWinOverBrightnessWhichFillsTheRest)
{
    loadSeconds (1.0);
    // Brightness -80 ranges reverb room_size 0.7..0.95 and damping 0.6..0.9.
    const UserValues user { { "reverb", "reverb" }, { "room_size", "wet" }, { 0.31f, 0.123456f } };
    const std::string log = runCustom (engine, { "reverb" }, user, -80);
    EXPECT_NE (log.find ("[Vantelo:Pro] Applied 2 UI param overrides\n"), std::string::npos) << log;
    const auto got = dreamscape_test::resolvedParams (engine);
    EXPECT_EQ (got.at ("reverb.room_size"), 0.31f);
    EXPECT_EQ (got.at ("reverb.wet"), 0.123456f);
    expectWithin (got, "reverb.damping", 0.6f, 0.9f);

    // Without user values the whole brightness set of each chain module applies.
    ASSERT_EQ (
        vantelo_generate_pro (
            engine, std::vector<const char*> { "reverb", "delay" }.data(), 2, 30, -80, 0.05f, 0x4d00000000ull, nullptr, nullptr),
        0);
    const auto plain = dreamscape_test::resolvedParams (engine);
    expectWithin (plain, "reverb.room_size", 0.7f, 0.95f);
    expectWithin (plain, "reverb.damping", 0.6f, 0.9f);
    expectWithin (plain, "delay.delay_time", 0.4f, 0.8f);
    expectWithin (plain, "delay.feedback", 0.5f, 0.8f);
}

TEST_F (GenerationTest, NonFiniteUserValuesCountAsNotGiven)
{
    loadSeconds (1.0);
    const float inf = std::numeric_limits<float>::infinity();
    const UserValues user { { "reverb", "reverb", "reverb" }, { "room_size", "damping", "wet" }, { inf, std::nanf (""), 1.5f } };
    const std::string log = runCustom (engine, { "reverb" }, user, -80);
    EXPECT_NE (log.find ("[Vantelo:Pro] Applied 3 UI param overrides\n"), std::string::npos) << log;
    const auto got = dreamscape_test::resolvedParams (engine);
    // The brightness ranges stand in for the dropped values; a finite value is used as given.
    expectWithin (got, "reverb.room_size", 0.7f, 0.95f);
    expectWithin (got, "reverb.damping", 0.6f, 0.9f);
    for (const auto& [key, value] : got)
        EXPECT_TRUE (std::isfinite (value)) << key;
}

TEST_F (GenerationTest, NullEntriesAreSkippedAndTheCountIsReportedAsGiven)
{
    loadSeconds (1.0);
    const UserValues user { { "reverb", "reverb", nullptr }, { "room_size", nullptr, "damping" }, { 0.42f, 0.9f, 0.1f } };
    const std::string log = runCustom (engine, { "reverb" }, user, 0);
    EXPECT_NE (log.find ("[Vantelo:Pro] Applied 3 UI param overrides\n"), std::string::npos) << log;
    EXPECT_EQ (dreamscape_test::resolvedParams (engine).at ("reverb.room_size"), 0.42f);

    // Arrays with a count of 0: no user values and no line.
    EXPECT_EQ (runCustom (engine, { "reverb" }, user, 0, 0).find ("Applied"), std::string::npos);
    // A value for a module outside the chain is stored but runs nowhere.
    runCustom (engine, { "reverb" }, UserValues { { "delay" }, { "feedback" }, { 0.5f } }, 0);
    for (const auto& [key, value] : dreamscape_test::resolvedParams (engine))
        EXPECT_EQ (key.rfind ("delay.", 0), std::string::npos) << key;
}

TEST_F (GenerationTest, ChannelOneValueReachesOnlyTheSecondChannel)
{
    loadSeconds (1.0, 2);
    const UserValues user { { "reverb", "reverb" }, { "wet", "wet@1" }, { 0.25f, 0.75f } };
    runCustom (engine, { "reverb" }, user, 0);
    const auto got = dreamscape_test::resolvedParams (engine);
    EXPECT_EQ (got.at ("reverb.wet"), 0.25f);
    EXPECT_EQ (got.at ("reverb.wet@1"), 0.75f);
}

TEST_F (GenerationTest, NullModuleIdsAreSkippedAndTheRestRunsInOrder)
{
    loadSeconds (1.0);
    std::vector<const char*> chains[] = { { "fade", nullptr, "normalize" }, { nullptr, "normalize", nullptr, "fade" } };
    for (auto& chain : chains)
    {
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_generate_pro (
                       engine, chain.data(), static_cast<int> (chain.size()), 30, 0, 0.05f, 0x4d00000000ull, nullptr, nullptr),
                   0);
        const std::string log = testing::internal::GetCapturedStderr();
        std::string expected;
        for (const char* id : chain)
            if (id != nullptr)
                expected += std::string (expected.empty() ? "" : " -> ") + id;
        EXPECT_EQ (dreamscape_test::lineAfter (log, "[Vantelo:Chain] Modules: "), expected) << log;
        EXPECT_NE (log.find ("CHAIN START === ch=0, 2 modules"), std::string::npos) << log;
    }

    // A count of 0 (or below) is an empty chain, whatever the array holds.
    for (int count : { 0, -3 })
    {
        const char* chain[] = { "fade" };
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_generate_pro (engine, chain, count, 30, 0, 0.05f, 0x4d00000000ull, nullptr, nullptr), 0);
        EXPECT_NE (testing::internal::GetCapturedStderr().find ("CHAIN START === ch=0, 0 modules"), std::string::npos) << count;
    }
}

TEST_F (GenerationTest, UsersOwnFreezeLengthStaysInForce)
{
    loadSeconds (1.0);
    const std::vector<const char*> chain { "spectral_freeze" };
    // A finite value stays as given and no duration line is printed; a value that is not
    // finite counts as not given, so the duration fixes the freeze length.
    const std::tuple<float, float, const char*> cases[] = {
        { 1.5f, 1.5f, nullptr },
        { std::nanf (""), 3.0f, "[Vantelo:ProParams] Duration: set spectral_freeze.freeze_duration = 3s (target=3s)\n" },
    };
    for (const auto& [given, expected, line] : cases)
    {
        const std::string log = runCustom (engine, chain, UserValues { { "spectral_freeze" }, { "freeze_duration" }, { given } }, 0);
        if (line != nullptr)
            EXPECT_NE (log.find (line), std::string::npos) << log;
        else
            EXPECT_EQ (log.find ("Duration: set"), std::string::npos) << log;
        EXPECT_EQ (dreamscape_test::resolvedParams (engine).at ("spectral_freeze.freeze_duration"), expected) << given;
    }
}

TEST (CustomInterface, WithoutInputReturnsMinusOneAndReportsNothing)
{
    ScopedEngine engine;
    std::vector<std::pair<float, std::string>> seen;
    const auto callback = [] (float f, const char* text, void* user) {
        static_cast<std::vector<std::pair<float, std::string>>*> (user)->emplace_back (f, text);
    };
    const char* chain[] = { "reverb" };
    const char* modules[] = { "reverb" };
    const char* names[] = { "wet" };
    const float values[] = { 0.5f };
    EXPECT_EQ (vantelo_generate_pro (engine, chain, 1, 30, 0, 1.0f, 0, callback, &seen), -1);
    EXPECT_EQ (vantelo_generate_pro_with_params (engine, chain, 1, modules, names, values, 1, 30, 0, 1.0f, 0, callback, &seen), -1);
    EXPECT_TRUE (seen.empty());
}

TEST_F (GenerationTest, ASilentResultFromASoundingInputIsAFailureWithNoOutput)
{
    // A gate that closes on everything turns a tone into silence: the run fails with its
    // reason and keeps nothing. So does one that leaves a trace of the dry tone about
    // 80 dB under it (peak near -90 dBFS): the mono raise and the loudness stage would
    // lift that trace by 54 dB and more, over the silence test, into a "result" of lost
    // sound. A gate that lets the tone through is an ordinary result; a constant offset
    // (no sound to begin with) is a recording of nothing, refused before its chain.
    struct Case
    {
        const char* what;
        bool tone;
        float thresholdDb, wet;
        int expected;
    };
    const Case cases[] = {
        { "tone, closed gate", true, 100.0f, 1.0f, VANTELO_GENERATE_SILENT },
        { "tone, closed gate leaving a trace", true, 100.0f, 0.999875f, VANTELO_GENERATE_SILENT },
        { "tone, open gate", true, -60.0f, 1.0f, VANTELO_OK },
        { "offset only, closed gate", false, 100.0f, 1.0f, VANTELO_GENERATE_NO_SOUND_OVER_FLOOR },
    };
    for (const Case& c : cases)
    {
        for (const int channels : { 1, 2 })
        {
            if (c.tone)
                loadSeconds (1.0, channels);
            else
            {
                const std::string path = folder + "/offset.wav";
                fixtures::writeWav16 (path, kRate, channels, std::vector<float> (static_cast<size_t> (kRate * channels), 0.25f));
                ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0) << c.what;
            }
            std::vector<const char*> chain { "spectral_gate" };
            UserValues user { { "spectral_gate", "spectral_gate", "spectral_gate" },
                              { "threshold_db", "wet", "inverse" },
                              { c.thresholdDb, c.wet, 0.0f } };
            testing::internal::CaptureStderr();
            const int result = vantelo_generate_pro_with_params (engine,
                                                                 chain.data(),
                                                                 1,
                                                                 user.modules.data(),
                                                                 user.names.data(),
                                                                 user.values.data(),
                                                                 3,
                                                                 30,
                                                                 0,
                                                                 0.05f,
                                                                 0x4d00000000ull,
                                                                 nullptr,
                                                                 nullptr);
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ (result, c.expected) << c.what << ", " << channels << " channel(s)\n" << log;
            if (c.expected == VANTELO_GENERATE_SILENT)
            {
                EXPECT_EQ (vantelo_get_output_num_samples (engine), 0) << c.what;
                EXPECT_NE (log.find ("The result is silent"), std::string::npos) << log;
            }
            else if (c.expected == VANTELO_GENERATE_NO_SOUND_OVER_FLOOR)
            {
                EXPECT_EQ (vantelo_get_output_num_samples (engine), 0) << c.what;
                EXPECT_NE (log.find ("no result was made"), std::string::npos) << log;
            }
            else
                EXPECT_GT (vantelo_get_output_num_samples (engine), 0) << c.what;
        }
    }
}
