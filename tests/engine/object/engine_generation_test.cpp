// The mono road through the C interface: exact output lengths, fades, the soft-limit
// ceiling, determinism, cancellation, the diagnostic switches and buffer files.

#include "engine/support/engine_test_util.h"
#include "dsp/signal_analysis.h"
#include "support/scoped_settings.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace
{
float minutesFor (int samples)
{
    return static_cast<float> (samples) / kRate / 60.0f;
}

struct ProgressLog
{
    std::vector<std::pair<float, std::string>> calls;
    VanteloEngine* cancelOn = nullptr;
    std::string cancelStage;

    static void callback (float f, const char* stage, void* user)
    {
        auto* log = static_cast<ProgressLog*> (user);
        log->calls.emplace_back (f, stage);
        if (log->cancelOn != nullptr && log->cancelStage == stage)
            vantelo_cancel (log->cancelOn);
    }

    bool saw (const std::string& stage) const
    {
        for (const auto& c : calls)
            if (c.second == stage)
                return true;
        return false;
    }
};

class MonoRoad : public ::testing::Test
{
protected:
    // No module and no correction is skipped unless a test says so through these; the next
    // test finds both switches as they were before this one.
    const ScopedEnv bypassed { "VANTELO_BYPASS_MODULE", nullptr };
    const ScopedEnv straight { "VANTELO_BYPASS_CORRECTION", nullptr };

    void SetUp() override
    {
        folder = fixtures::freshFolder (::testing::UnitTest::GetInstance()->current_test_info()->name());
        loadTone (engine, folder, kRate, 1, 2 * kRate); // 2 s
    }

    ScopedEngine engine;
    std::string folder;
};
} // namespace

TEST_F (MonoRoad, ChainOutputNearTheTargetOrTooLongLastsExactlyTheTarget)
{
    // A mono result has nothing after the chain end to bring it to the target, so the
    // chain end does: within 5 % it is cut or padded with silence, beyond that cut.
    struct Case
    {
        int target;
        int64_t expected;
    } cases[] = {
        { 2 * kRate, 2 * kRate }, // at the target
        { 15300, 15300 }, // 16000 <= 1.05 x 15300: cut
        { 16500, 16500 }, // 16000 >= 0.95 x 16500: padded
        { 9600, 9600 }, // too long: cut to the target
        { 0, 2 * kRate }, // no target: 5 minutes for Custom, so see the next test
    };
    for (const auto& c : cases)
    {
        if (c.target == 0)
            continue;
        const float minutes = minutesFor (c.target);
        ASSERT_EQ (generateChain (engine, {}, minutes), 0);
        // The target as the engine counts it, in single precision.
        const auto asked = static_cast<int64_t> (minutes * 60.0f * static_cast<float> (kRate));
        EXPECT_EQ (vantelo_get_output_num_samples (engine), c.expected == c.target ? asked : c.expected) << c.target;
        EXPECT_EQ (vantelo_get_output_num_channels (engine), 1);
    }
}

TEST_F (MonoRoad, CutOutputFadesOutLinearlyAndRespectsTheCeiling)
{
    ASSERT_EQ (generateChain (engine, {}, minutesFor (9600)), 0);
    const auto out = outputChannel (engine, 0);
    ASSERT_EQ (out.size(), 9600u);
    // The fade spans a quarter of the target; the tail is far quieter than the body.
    float body = 0.0f, tail = 0.0f;
    for (int i = 1000; i < 5000; ++i)
        body = std::max (body, std::abs (out[static_cast<size_t> (i)]));
    for (int i = 9500; i < 9600; ++i)
        tail = std::max (tail, std::abs (out[static_cast<size_t> (i)]));
    EXPECT_GT (body, 0.2f);
    EXPECT_LT (tail, body * 0.05f);
    EXPECT_LE (vantelo::estimateTruePeak (out.data(), static_cast<int> (out.size())), kMinusOneDbfs * 1.0001f);
}

TEST_F (MonoRoad, ShortOutputIsStretchedToExactlyTheTargetWithSCurveFades)
{
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module in this build";
    const int target = 6 * kRate;
    ProgressLog log;
    ASSERT_EQ (generateChain (engine, {}, minutesFor (target), 0x1234567000000ull, &ProgressLog::callback, &log), 0);
    const auto out = outputChannel (engine, 0);
    ASSERT_EQ (out.size(), static_cast<size_t> (target));
    EXPECT_NEAR (vantelo_get_output_duration (engine), 6.0f, 1e-4f);
    EXPECT_NEAR (out.front(), 0.0f, 1e-6f);
    EXPECT_NEAR (out.back(), 0.0f, 1e-3f);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.1f);
    EXPECT_LE (vantelo::estimateTruePeak (out.data(), target), kMinusOneDbfs * 1.0001f);
    EXPECT_TRUE (log.saw ("Initializing"));
    EXPECT_TRUE (log.saw ("Adjusting duration..."));
    EXPECT_EQ (log.calls.back(), std::make_pair (0.95f, std::string ("Mastering")));
}

TEST_F (MonoRoad, OneSeedGivesTheSameSoundAndTheSameResolvedParameters)
{
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module in this build";
    auto run = [&] {
        EXPECT_EQ (generateChain (engine, { "paulstretch" }, minutesFor (3 * kRate), 0x00abcdef12000000ull), 0);
        std::vector<std::pair<std::string, float>> params;
        for (int i = 0; i < vantelo_get_resolved_param_count (engine); ++i)
        {
            char module[64], name[64];
            float value = 0.0f;
            EXPECT_EQ (vantelo_get_resolved_param (engine, i, module, 64, name, 64, &value), 0);
            EXPECT_STREQ (module, "paulstretch");
            params.emplace_back (name, value);
        }
        return std::make_pair (outputChannel (engine, 0), params);
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ (first.first, second.first);
    EXPECT_EQ (first.second, second.second);
    // Without ranges the stretch runs on its defaults and an auto-sampled phase seed;
    // the stretch factor is never defaulted into the record.
    std::vector<std::string> names;
    for (const auto& p : first.second)
        names.push_back (p.first);
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "phase_seed", "segment_duration", "window_size_sec" }));
}

TEST_F (MonoRoad, UserValuesAreFixedAndNonFiniteOnesAreDropped)
{
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module in this build";
    const char* chain[] = { "paulstretch", nullptr };
    const char* modules[] = { "paulstretch", "paulstretch", nullptr };
    const char* names[] = { "stretch_factor", "phase_seed", "window_size_sec" };
    const float values[] = { 2.0f, std::nanf (""), 0.2f };
    testing::internal::CaptureStderr();
    ASSERT_EQ (vantelo_generate_pro_with_params (
                   engine, chain, 2, modules, names, values, 3, 50, 0, minutesFor (3 * kRate), 0x77000000ull, nullptr, nullptr),
               0);
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("[Vantelo:Pro] Applied 3 UI param overrides\n"), std::string::npos);
    std::map<std::string, float> got;
    for (int i = 0; i < vantelo_get_resolved_param_count (engine); ++i)
    {
        char module[64], name[64];
        float value = 0.0f;
        vantelo_get_resolved_param (engine, i, module, 64, name, 64, &value);
        got[name] = value;
    }
    EXPECT_EQ (got.at ("stretch_factor"), 2.0f);
    EXPECT_TRUE (std::isfinite (got.at ("phase_seed"))); // drawn, not NaN
    EXPECT_EQ (got.at ("window_size_sec"), 0.35f); // its module entry was null

    // A 1-byte buffer receives only the terminator.
    char one[1] = { 'x' };
    char name[64];
    ASSERT_EQ (vantelo_get_resolved_param (engine, 0, one, 1, name, 64, nullptr), 0);
    EXPECT_EQ (one[0], '\0');
    EXPECT_EQ (vantelo_get_resolved_param (engine, vantelo_get_resolved_param_count (engine), one, 1, name, 64, nullptr), -1);

    vantelo_clear_output_buffer (engine);
    EXPECT_EQ (vantelo_get_resolved_param_count (engine), 0);
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 0);
}

TEST_F (MonoRoad, ASecondShorterGenerationDoesNotKeepTheFirstOnesTail)
{
    ASSERT_EQ (generateChain (engine, {}, minutesFor (14400)), 0);
    ASSERT_EQ (vantelo_get_output_num_samples (engine), 14400);
    ASSERT_EQ (generateChain (engine, {}, minutesFor (9600)), 0);
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 9600);
}

TEST_F (MonoRoad, CancelFromTheProgressCallbackStopsTheGeneration)
{
    for (const char* stage : { "Initializing", "paulstretch: processing" })
    {
        if (std::string (stage) != "Initializing" && ! havePaulstretch())
            continue;
        ProgressLog log;
        log.cancelOn = engine;
        log.cancelStage = stage;
        EXPECT_EQ (generateChain (engine, { "paulstretch" }, minutesFor (3 * kRate), 1ull << 24, &ProgressLog::callback, &log), -3)
            << stage;
        EXPECT_FALSE (log.saw ("Mastering"));
    }
    // A cancel before the generation has no effect on it.
    vantelo_cancel (engine);
    EXPECT_EQ (generateChain (engine, {}, minutesFor (2 * kRate)), 0);
}

TEST_F (MonoRoad, BypassCorrectionWritesTheChainOutputAndSilenceUpToTheTarget)
{
    straight.set ("1");
    ProgressLog log;
    ASSERT_EQ (generateChain (engine, {}, minutesFor (4 * kRate), 1ull << 24, &ProgressLog::callback, &log), 0);
    const auto out = outputChannel (engine, 0);
    ASSERT_EQ (out.size(), static_cast<size_t> (4 * kRate));
    float firstHalf = 0.0f, secondHalf = 0.0f;
    for (int i = 0; i < 2 * kRate; ++i)
        firstHalf = std::max (firstHalf, std::abs (out[static_cast<size_t> (i)]));
    for (int i = 2 * kRate; i < 4 * kRate; ++i)
        secondHalf = std::max (secondHalf, std::abs (out[static_cast<size_t> (i)]));
    EXPECT_GT (firstHalf, 0.1f);
    EXPECT_EQ (secondHalf, 0.0f);
    EXPECT_FALSE (log.saw ("Mastering"));
}

TEST_F (MonoRoad, BypassedAndUnknownModulesAreSkippedWithTheirLines)
{
    bypassed.set ("paulstretch,reverb");
    testing::internal::CaptureStderr();
    ASSERT_EQ (generateChain (engine, { "paulstretch", "no_such_module" }, minutesFor (2 * kRate)), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE (err.find ("[Vantelo:Chain] [1/2] paulstretch: DEBUG BYPASS — module skipped\n"), std::string::npos);
    EXPECT_NE (err.find ("[Vantelo:Chain] [2/2] no_such_module: MODULE NOT FOUND — SKIPPING!\n"), std::string::npos);
    EXPECT_NE (err.find ("[Vantelo:Chain] Modules: paulstretch -> no_such_module\n"), std::string::npos);
    EXPECT_EQ (vantelo_get_resolved_param_count (engine), 0);
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 2 * kRate);
}

TEST_F (MonoRoad, TemporaryDirectoryHoldsOneFilePerChannelUntilCleared)
{
    const std::string dir = folder + "/buffers";
    std::filesystem::create_directories (dir);
    vantelo_set_temp_directory (engine, dir.c_str());
    ASSERT_EQ (generateChain (engine, {}, minutesFor (2 * kRate)), 0);
    const std::string file = dir + "/vantelo_buf_0_" + std::to_string (getpid()) + ".tmp";
    ASSERT_TRUE (std::filesystem::exists (file));
    EXPECT_EQ (std::filesystem::file_size (file) % static_cast<uintmax_t> (sysconf (_SC_PAGESIZE)), 0u);
    EXPECT_GE (std::filesystem::file_size (file), 2u * kRate * 4u);
    vantelo_clear_output_buffer (engine);
    EXPECT_FALSE (std::filesystem::exists (file));

    vantelo_set_temp_directory (engine, nullptr);
    ASSERT_EQ (generateChain (engine, {}, minutesFor (2 * kRate)), 0);
    EXPECT_TRUE (std::filesystem::is_empty (dir));
}

// The temporary folder is walked as any folder the engine writes to: given as another
// user's link in a shared sticky folder, it is not used (the buffers are held in memory,
// and the line on standard error says why), and nothing of the user's lands where the
// neighbour chose.
TEST_F (MonoRoad, ATemporaryFolderThroughANeighboursLinkIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's is made by the superuser";
    namespace fs = std::filesystem;
    const fs::path shared = folder + "/shared", theirs = folder + "/theirs";
    fs::create_directories (shared);
    fs::create_directories (theirs);
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
    fs::create_directory_symlink (theirs, shared / "tmp");
    ASSERT_EQ (::lchown ((shared / "tmp").c_str(), 65534, 65534), 0);
    vantelo_set_temp_directory (engine, (shared / "tmp").c_str());
    testing::internal::CaptureStderr();
    const int rc = generateChain (engine, {}, minutesFor (2 * kRate));
    const std::string err = testing::internal::GetCapturedStderr();
    vantelo_set_temp_directory (engine, nullptr);
    EXPECT_EQ (rc, 0);
    EXPECT_TRUE (fs::is_empty (theirs));
    EXPECT_NE (err.find ("[Vantelo] The temporary folder '" + (shared / "tmp").string()
                         + "' is not used: it is another user's link in a shared folder\n"),
               std::string::npos)
        << err;
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 2 * kRate);
}

TEST (StereoRoad, EachChannelRunsItsOwnChain)
{
    ScopedEngine engine;
    const auto folder = fixtures::freshFolder ("stereo_road");
    loadTone (engine, folder, kRate, 2, 2 * kRate);
    ASSERT_EQ (generateChain (engine, {}, minutesFor (9600)), 0);
    EXPECT_EQ (vantelo_get_output_num_channels (engine), 2);
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 9600);
    const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
    EXPECT_NE (left, right); // the channels carry different tones
    EXPECT_EQ (vantelo_get_output_channel_data (engine, 2), nullptr);
}

TEST_F (MonoRoad, CustomDurationFixesTheFreezeLengthUnlessTheUserSetIt)
{
    // The lines are the point, not the freeze or the stretch.
    straight.set ("1");
    bypassed.set ("spectral_freeze");
    const char* chain[] = { "spectral_freeze" };
    const char* modules[] = { "spectral_freeze" };
    const char* names[] = { "freeze_duration" };
    const float values[] = { 42.0f };
    struct Case
    {
        bool withParams;
        int paramCount;
        float minutes;
        const char* line;
    } cases[] = {
        { false, 0, 0.0f, "[Vantelo:Pro] Duration: set spectral_freeze.freeze_duration = 300s (target=300s)\n" },
        { false, 0, -1.0f, "[Vantelo:Pro] Duration: set spectral_freeze.freeze_duration = 300s (target=300s)\n" },
        { true, 0, std::nanf (""), "[Vantelo:ProParams] Duration: set spectral_freeze.freeze_duration = 300s (target=300s)\n" },
        { true, 0, 15.0f, "[Vantelo:ProParams] Duration: set spectral_freeze.freeze_duration = 600s (target=900s)\n" },
        { true, 1, 15.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        const int result = c.withParams
            ? vantelo_generate_pro_with_params (
                engine, chain, 1, modules, names, values, c.paramCount, 50, 0, c.minutes, 1ull << 24, nullptr, nullptr)
            : vantelo_generate_pro (engine, chain, 1, 50, 0, c.minutes, 1ull << 24, nullptr, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ (result, 0);
        if (c.line != nullptr)
            EXPECT_NE (err.find (c.line), std::string::npos) << err;
        else
            EXPECT_EQ (err.find ("Duration: set"), std::string::npos) << err;
        EXPECT_EQ (vantelo_get_output_num_samples (engine),
                   static_cast<int64_t> ((c.minutes > 0.0f ? c.minutes : 5.0f) * 60 * kRate));
    }
}

TEST_F (MonoRoad, TargetsBeyondHalfAnHourHoldSoundToTheEnd)
{
    if (! havePaulstretch())
        GTEST_SKIP() << "no paulstretch module in this build";
    // 35 minutes at 8 kHz: pre-looped, then stretched 50 times into the output. Listing
    // micro drift (bypassed) in the chain spares the test the finaliser's pass.
    bypassed.set ("micro_drift");
    const int target = 35 * 60 * kRate;
    ASSERT_EQ (generateChain (engine, { "micro_drift" }, 35.0f), 0);
    const float* out = vantelo_get_output_channel_data (engine, 0);
    ASSERT_EQ (vantelo_get_output_num_samples (engine), target);
    auto rms = [out] (int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (out[i]) * out[i];
        return std::sqrt (sum / (to - from));
    };
    const double middle = rms (target / 2 - 30 * kRate, target / 2 + 30 * kRate);
    const double lastMinute = rms (target - 70 * kRate, target - 10 * kRate);
    EXPECT_GT (middle, 0.01);
    EXPECT_GT (lastMinute, 0.25 * middle);
}

TEST_F (MonoRoad, AnOutputThatCannotBeMappedFailsAndTheEngineStaysUsable)
{
    // In a child with little address space left, the 35-minute output cannot be mapped.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        int failed = 0;
        bool noOutput = false, named = false;
        {
            AddressSpaceLimit limit (24u << 20);
            straight.set ("1"); // straight to a 35-minute output
            failed = generateChain (engine, {}, 35.0f);
            straight.set (nullptr);
            noOutput = vantelo_get_output_num_samples (engine) == 0 && vantelo_get_output_channel_data (engine, 0) == nullptr;
            // The caller can tell the window why, not only that it failed.
            named = std::string (vantelo_last_failure()) == "out of memory";
        }
        const int again = generateChain (engine, {}, minutesFor (2 * kRate));
        _exit (failed == VANTELO_ERROR_INTERNAL && noOutput && named && again == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
