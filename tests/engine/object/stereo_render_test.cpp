// The stereo road through the engine: exact target length, the ceiling after mastering,
// merged progress, identical results in parallel and sequential mode, cancellation in
// either channel, file-backed buffers, and an output that cannot be mapped.

#include "object/engine_impl.h"
#include "engine/support/engine_test_util.h"
#include "dsp/signal_analysis.h"
#include "object/stereo_render.h"
#include "support/scoped_settings.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <tuple>

namespace
{
constexpr float kMinutes = 0.125f; // 7.5 s, exact in float
constexpr int kTarget = static_cast<int> (kRate * kMinutes * 60.0f); // 60000

struct RenderProgressLog
{
    std::mutex mutex;
    std::vector<std::pair<float, std::string>> calls;
    VanteloEngine* engine = nullptr;
    float cancelFrom = 2.0f, cancelTo = 2.0f; // cancel at the first report in [from, to)

    static void callback (float f, const char* stage, void* user)
    {
        auto* log = static_cast<RenderProgressLog*> (user);
        std::lock_guard<std::mutex> lock (log->mutex);
        log->calls.emplace_back (f, stage);
        if (log->engine != nullptr && f >= log->cancelFrom && f < log->cancelTo)
            vantelo_cancel (log->engine);
    }

    bool saw (const std::string& stage) const
    {
        return std::any_of (calls.begin(), calls.end(), [&] (const auto& c) { return c.second == stage; });
    }
};

using Record = std::tuple<std::string, std::string, float>;

std::vector<Record> sortedResolved (VanteloEngine* engine)
{
    std::vector<Record> out;
    for (int i = 0; i < vantelo_get_resolved_param_count (engine); ++i)
    {
        char module[64], name[64];
        float value = 0.0f;
        vantelo_get_resolved_param (engine, i, module, 64, name, 64, &value);
        out.emplace_back (module, name, value);
    }
    std::sort (out.begin(), out.end());
    return out;
}

float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

class StereoRender : public ::testing::Test
{
protected:
    // The whole road runs with the default limiter; the switches come back as they were.
    const ScopedEnv straight { "VANTELO_BYPASS_CORRECTION", nullptr };
    const ScopedEnv limiter { "VANTELO_LIMITER_MODE", nullptr };

    void SetUp() override
    {
        if (! havePaulstretch())
            GTEST_SKIP() << "no paulstretch module in this build";
        folder = fixtures::freshFolder (::testing::UnitTest::GetInstance()->current_test_info()->name());
        loadTone (engine, folder, kRate, 2, 2 * kRate); // 2 s, two different chords
        ASSERT_EQ (vantelo_get_num_channels (engine), 2);
    }

    int generate (std::vector<const char*> chain, RenderProgressLog* log = nullptr, uint64_t seed = 0x1234567000000ull)
    {
        return generateChain (
            engine, std::move (chain), kMinutes, seed, log != nullptr ? RenderProgressLog::callback : nullptr, log);
    }

    ScopedEngine engine;
    std::string folder;
};
} // namespace

TEST_F (StereoRender, EndsAtTheTargetLengthUnderTheCeilingInBothLimiterModes)
{
    for (const char* mode : { "", "brickwall" })
    {
        ScopedEnv env ("VANTELO_LIMITER_MODE", mode);
        testing::internal::CaptureStderr();
        ASSERT_EQ (generate ({ "paulstretch" }), 0) << mode;
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ (vantelo_get_output_num_samples (engine), kTarget) << mode;
        ASSERT_EQ (vantelo_get_output_num_channels (engine), 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto x = outputChannel (engine, ch);
            EXPECT_LE (peakOf (x), kMinusOneDbfs) << mode << " ch " << ch;
            EXPECT_GT (peakOf (x), 0.1f) << mode << " ch " << ch;
            // The master fade takes both ends down to silence.
            EXPECT_LT (std::abs (x.front()), 1e-3f);
            EXPECT_LT (std::abs (x.back()), 1e-3f);
        }
        EXPECT_NE (log.find ("[Vantelo:Stereo] Pre-allocated outputBuffer: 2 ch x 69000 samples (8.6s)\n"), std::string::npos);
        EXPECT_NE (log.find ("[Vantelo:Stereo] Trimmed outputBuffer: 69000 → 60000 samples (7.50s)\n"), std::string::npos);
        EXPECT_NE (log.find ("[Vantelo:Stereo] Parallel mode — processing L+R concurrently\n"), std::string::npos);
        EXPECT_EQ (log.find ("Flushed"), std::string::npos); // no temporary directory: nothing to write back
        EXPECT_NE (log.find ("[Vantelo:Stereo] Applied bass mono-ification (<200Hz centered)\n"), std::string::npos);
        EXPECT_NE (log.find ("[Vantelo:Stereo] Master fade: in=1.88s out=1.88s (sigmoid, post-ceiling)\n"), std::string::npos)
            << log;
        EXPECT_NE (log.find (*mode != '\0' ? "Brickwall limiter:" : "Final ceiling:"), std::string::npos) << mode;
    }
}

TEST_F (StereoRender, WithoutDurationCorrectionTheOutputStillEndsAtTheTarget)
{
    // The chain output goes in as it is, silent after its end, and is mastered all the same.
    ScopedEnv env ("VANTELO_BYPASS_CORRECTION", "1");
    testing::internal::CaptureStderr();
    ASSERT_EQ (generate ({ "reverb" }), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ (vantelo_get_output_num_samples (engine), kTarget);
    EXPECT_LE (peakOf (outputChannel (engine, 0)), kMinusOneDbfs);
    EXPECT_NE (log.find ("DEBUG BYPASS"), std::string::npos);
    EXPECT_NE (log.find ("Master fade:"), std::string::npos);
}

TEST_F (StereoRender, ProgressMapsLeftAndRightIntoTheirHalvesThenMasters)
{
    for (bool sequential : { true, false })
    {
        vantelo_set_sequential_stereo (engine, sequential);
        RenderProgressLog log;
        ASSERT_EQ (generate ({ "paulstretch" }, &log), 0);
        ASSERT_GE (log.calls.size(), 9u);
        EXPECT_EQ (log.calls.front(), (std::pair<float, std::string> { 0.0f, "Initializing" }));
        const std::vector<std::pair<float, std::string>> mastering {
            { 0.93f, "Taming resonances..." },  { 0.94f, "Master tone EQ..." },    { 0.945f, "Master low-cut..." },
            { 0.95f, "Normalizing stereo..." }, { 0.96f, "Finalizing stereo..." }, { 0.97f, "Applying fade..." },
            { 0.98f, "Finalizing..." },
        };
        const std::vector<std::pair<float, std::string>> tail (log.calls.end() - 7, log.calls.end());
        EXPECT_EQ (tail, mastering);

        // Each channel ends with "Mastering" at 0.95 of its own range: 0.475 and 0.975.
        bool sawLeftEnd = false, sawRightEnd = false;
        for (size_t i = 1; i + 7 < log.calls.size(); ++i)
        {
            const auto& [f, stage] = log.calls[i];
            EXPECT_LT (f, 1.0f) << stage;
            sawLeftEnd = sawLeftEnd || (stage == "Mastering" && std::abs (f - 0.475f) < 1e-6f);
            sawRightEnd = sawRightEnd || (stage == "Mastering" && std::abs (f - 0.975f) < 1e-6f);
        }
        EXPECT_TRUE (sawLeftEnd && sawRightEnd) << sequential;
        if (sequential)
        {
            // One after the other through the modules: every left module's report comes
            // before every right one. The chain ends follow both, as their one time map
            // is decided from both channels.
            const auto firstRight = std::find_if (
                log.calls.begin() + 1, log.calls.end(), [] (const auto& c) { return c.first >= 0.5f; });
            EXPECT_TRUE (std::all_of (firstRight, log.calls.end(), [] (const auto& c) {
                return c.first >= 0.5f || c.second == "Mastering" || c.second == "Adjusting duration...";
            }));
        }
    }
}

TEST_F (StereoRender, ParallelAndSequentialGiveTheSameResult)
{
    const std::vector<const char*> chain { "paulstretch", "reverb", "chorus", "delay" };
    vantelo_set_sequential_stereo (engine, true);
    ASSERT_EQ (generate (chain), 0);
    const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
    const auto records = sortedResolved (engine);
    vantelo_clear_output_buffer (engine);

    vantelo_set_sequential_stereo (engine, false);
    ASSERT_EQ (generate (chain), 0);
    EXPECT_EQ (outputChannel (engine, 0), left);
    EXPECT_EQ (outputChannel (engine, 1), right);
    EXPECT_EQ (sortedResolved (engine), records);
    EXPECT_NE (left, right);
    EXPECT_FALSE (records.empty());
}

TEST_F (StereoRender, CancelInEitherChannelReturnsWithoutMastering)
{
    struct Case
    {
        bool sequential;
        float from, to; // the half whose first report cancels
    };
    for (const Case c :
         { Case { true, 0.01f, 0.5f }, Case { true, 0.5f, 1.0f }, Case { false, 0.01f, 0.5f }, Case { false, 0.5f, 1.0f } })
    {
        vantelo_set_sequential_stereo (engine, c.sequential);
        RenderProgressLog log;
        log.engine = engine;
        log.cancelFrom = c.from;
        log.cancelTo = c.to;
        testing::internal::CaptureStderr();
        EXPECT_EQ (generate ({ "paulstretch", "reverb" }, &log), -3) << c.sequential << " " << c.from;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE (log.saw ("Taming resonances..."));
        EXPECT_EQ (err.find ("Trimmed outputBuffer"), std::string::npos);
        if (c.sequential && c.from < 0.5f)
        {
            EXPECT_EQ (err.find ("ch=1"), std::string::npos) << err; // the right channel never started
        }
    }
    // And the engine renders again afterwards.
    EXPECT_EQ (generate ({ "paulstretch" }), 0);
    EXPECT_EQ (vantelo_get_output_num_samples (engine), kTarget);
}

TEST_F (StereoRender, FileBackedBuffersFlushBetweenStagesAndKeepTheSound)
{
    vantelo_set_sequential_stereo (engine, true);
    ASSERT_EQ (generate ({ "paulstretch" }), 0);
    const auto left = outputChannel (engine, 0), right = outputChannel (engine, 1);
    vantelo_clear_output_buffer (engine);

    vantelo_set_temp_directory (engine, folder.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ (generate ({ "paulstretch" }), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE (log.find ("Pre-allocated FILE-BACKED outputBuffer: 2 ch x 69000 samples (8.6s) — pages are clean/evictable"),
               std::string::npos);
    EXPECT_NE (log.find ("[Vantelo:Stereo] Flushed L channel to disk — pages evictable\n"), std::string::npos);
    EXPECT_NE (log.find ("[Vantelo:Stereo] Flushed + evicted all channels before mastering\n"), std::string::npos);
    // Dropped pages come back from the files: the sound is the same as in memory.
    EXPECT_EQ (outputChannel (engine, 0), left);
    EXPECT_EQ (outputChannel (engine, 1), right);
}

TEST_F (StereoRender, ZeroMinutesMeansThirtyTimesTheInput)
{
    // The Custom entry points turn 0 minutes into 5; the Dreamscape road passes it on.
    auto& impl = *static_cast<vantelo::VanteloEngineImpl*> (engine.engine);
    testing::internal::CaptureStderr();
    ASSERT_EQ (impl.renderStereoChannels ({}, 50, 0, {}, 0.0f, 7, nullptr, nullptr), 0);
    ASSERT_TRUE (impl.masterStereoOutput (nullptr, nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (vantelo_get_output_num_samples (engine), 30 * 2 * kRate);
    EXPECT_LE (peakOf (outputChannel (engine, 1)), kMinusOneDbfs);
}

TEST (StereoTarget, CountsIn64BitsAndClampsWhatAnIntCannotHold)
{
    using vantelo::kMaxStereoTarget;
    using vantelo::stereoTarget;
    struct Case
    {
        int rate;
        float minutes;
        int64_t inputLength, target;
        int capacity;
    };
    const Case cases[] = {
        { 48000, 10.0f, 1, 28800000, 33120000 },
        { 8000, 0.0f, 16000, 480000, 552000 }, // 30 x the input
        { 44100, -1.0f, 1000, 30000, 34500 },
        { 48000, std::nanf (""), 7, 210, 241 },
        { 48000, 0.0f, vantelo::kMaxInputSamples, kMaxStereoTarget, 2147483520 }, // 30 x two hours overflows an int
    };
    for (const Case& c : cases)
    {
        const auto t = stereoTarget (c.rate, c.minutes, c.inputLength);
        EXPECT_EQ (t.target, c.target) << c.rate << " " << c.minutes;
        EXPECT_EQ (t.capacity, c.capacity) << c.rate << " " << c.minutes;
        EXPECT_GE (static_cast<int64_t> (t.capacity), t.target);
    }
    // A target past the clamp: the chains are told the clamped length, which still fits.
    const auto huge = stereoTarget (48000, 1.0e6f, 1);
    EXPECT_EQ (huge.target, kMaxStereoTarget);
    EXPECT_LE (static_cast<int64_t> (huge.chainMinutes * 60.0f * 48000.0f), static_cast<int64_t> (huge.capacity));
    EXPECT_GT (huge.chainMinutes, 600.0f);
    EXPECT_EQ (stereoTarget (48000, 2.5f, 1).chainMinutes, 2.5f);
}

TEST_F (StereoRender, AnOutputThatCannotBeMappedFailsWithoutMastering)
{
    // In a child with room for one channel of a 35-minute output but not two: the partial
    // buffer is released, nothing is rendered or mastered, and the engine still works.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        int failed = 0;
        bool noOutput = false, quiet = false, named = false;
        {
            const rlim_t channelBytes = static_cast<rlim_t> (35 * 60 * kRate * 1.15 * 4);
            AddressSpaceLimit limit (channelBytes + (8u << 20));
            testing::internal::CaptureStderr();
            failed = generateChain (engine, {}, 35.0f);
            const std::string err = testing::internal::GetCapturedStderr();
            noOutput = vantelo_get_output_num_samples (engine) == 0 && vantelo_get_output_channel_data (engine, 0) == nullptr;
            quiet = err.find ("CHAIN START") == std::string::npos && err.find ("Pre-allocated") == std::string::npos;
            // One line, and the same words for the caller to show.
            named = std::string (vantelo_last_failure()) == "out of memory"
                && err.find ("[Vantelo] vantelo_generate_pro failed: out of memory\n") != std::string::npos;
        }
        const int again = generateChain (engine, {}, kMinutes);
        _exit (failed == VANTELO_ERROR_INTERNAL && noOutput && quiet && named && again == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST (StereoTone, TheMasterEqAimsAtTheLoadedInputsBalance)
{
    // Two seconds of white noise at 48 kHz: bright, with equal bass and mid levels. The
    // ratio the load logs is the one the tone-EQ stage compares the output with.
    ScopedEngine engine;
    const auto folder = fixtures::freshFolder ("stereo_tone");
    std::vector<float> noise (2 * 96000);
    uint32_t state = 3u;
    for (auto& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        v = 0.4f * (static_cast<float> (state) / 2147483648.0f - 1.0f);
    }
    const std::string path = folder + "/noise.wav";
    fixtures::writeWav16 (path, 48000, 2, noise);
    testing::internal::CaptureStderr();
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    const std::string load = testing::internal::GetCapturedStderr();
    const auto at = load.find ("[Vantelo:Input] tonal class=BRIGHT centroid=");
    ASSERT_NE (at, std::string::npos) << load;
    const auto ratioAt = load.find ("bass/mid=", at);
    ASSERT_NE (ratioAt, std::string::npos);
    const std::string ratio = load.substr (ratioAt + 9, load.find (" dB", ratioAt) - ratioAt - 9);
    EXPECT_NEAR (std::stof (ratio), 0.0f, 1.0f);

    testing::internal::CaptureStderr();
    ASSERT_EQ (generateChain (engine, {}, 0.05f), 0);
    const std::string run = testing::internal::GetCapturedStderr();
    EXPECT_NE (run.find ("(input ratio " + ratio + " dB"), std::string::npos) << run;
}

namespace
{
double leanDb (const std::vector<float>& left, const std::vector<float>& right)
{
    const auto meanSquare = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x)
            sum += static_cast<double> (v) * v;
        return sum / static_cast<double> (std::max<size_t> (1, x.size()));
    };
    return 10.0 * std::log10 (meanSquare (left) / meanSquare (right));
}

/** 3 s of a low note left and a high one right, at equal level, interleaved. */
std::vector<float> lowLeftHighRight (float gain)
{
    std::vector<float> x (static_cast<size_t> (2 * 3 * kRate));
    for (int i = 0; i < 3 * kRate; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        x[static_cast<size_t> (2 * i)] = static_cast<float> (gain * 0.3 * std::sin (2.0 * M_PI * 330.0 * t));
        x[static_cast<size_t> (2 * i + 1)] = static_cast<float> (gain * 0.3 * std::sin (2.0 * M_PI * 2640.0 * t));
    }
    return x;
}
} // namespace

TEST (StereoBalance, APairLeaningFarBeyondItsInputGetsTheInputsBalanceBack)
{
    struct Case
    {
        float left, right, inputLeft, inputRight;
        bool restored;
    };
    const Case cases[] = {
        { 1.0f, 0.1f, 1.0f, 0.5f, true }, // 20 dB against 6 dB
        { 0.05f, 1.0f, 0.5f, 1.0f, true }, // 26 dB the other way
        { 1.0f, 0.4f, 1.0f, 0.5f, false }, // 8 dB against 6 dB: within 4 dB
        { 1.0f, 0.5f, 0.5f, 1.0f, false }, // the other side, but no further
        { 1.0f, 0.0f, 1.0f, 1.0f, false }, // a silent channel is not lifted
        { 1.0f, 0.1f, 1.0f, 0.0f, false }, // nor measured against a silent input side
    };
    for (const Case& c : cases)
    {
        std::vector<float> left (400), right (400), inLeft (300), inRight (300);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float wave = std::sin (0.07f * static_cast<float> (i));
            left[i] = c.left * wave;
            right[i] = c.right * wave;
        }
        for (size_t i = 0; i < inLeft.size(); ++i)
        {
            inLeft[i] = c.inputLeft * std::sin (0.05f * static_cast<float> (i));
            inRight[i] = c.inputRight * std::sin (0.05f * static_cast<float> (i));
        }
        const auto leftBefore = left, rightBefore = right;
        testing::internal::CaptureStderr();
        const double correction = vantelo::restoreInputBalance (left.data(), right.data(), 400, inLeft.data(), inRight.data(), 300);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.restored)
        {
            EXPECT_NEAR (leanDb (left, right), leanDb (inLeft, inRight), 0.01) << c.left << " " << c.right;
            // Half on each side: the pair's level in dB stays where it was.
            EXPECT_NEAR (leanDb (left, leftBefore) + leanDb (right, rightBefore), 0.0, 0.01);
            EXPECT_NE (log.find ("[Vantelo:Stereo] L/R balance: result"), std::string::npos);
        }
        else
        {
            EXPECT_EQ (correction, 0.0);
            EXPECT_EQ (left, leftBefore);
            EXPECT_EQ (right, rightBefore);
            EXPECT_EQ (log, "");
        }
    }
}

TEST_F (StereoRender, AResultKeepsItsInputsBalanceAtAnyInputLevel)
{
    // A low-pass at 800 Hz leaves the low note and takes most of the high one: rendered
    // alone, the right channel would end some 30 dB under the left. Played 8 dB quieter,
    // the result leans the same.
    const char* chain[] = { "paulstretch", "lowpass" };
    const char* modules[] = { "lowpass", "lowpass", "lowpass" };
    const char* names[] = { "cutoff", "order", "lfo_enabled" };
    const float values[] = { 800.0f, 4.0f, 0.0f };
    std::vector<double> leans;
    for (const float gain : { 1.0f, 0.39810717f })
    {
        const std::string path = folder + "/lopsided.wav";
        const auto input = lowLeftHighRight (gain);
        fixtures::writeWav16 (path, kRate, 2, input);
        ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
        std::vector<float> inLeft, inRight;
        for (size_t i = 0; i < input.size(); i += 2)
            inLeft.push_back (input[i]), inRight.push_back (input[i + 1]);
        const double inputLean = leanDb (inLeft, inRight);
        testing::internal::CaptureStderr();
        ASSERT_EQ (vantelo_generate_pro_with_params (
                       engine, chain, 2, modules, names, values, 3, 50, 0, kMinutes, 0x1234567000000ull, nullptr, nullptr),
                   0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE (log.find ("L/R balance: result"), std::string::npos);
        const double lean = leanDb (outputChannel (engine, 0), outputChannel (engine, 1));
        EXPECT_LE (std::abs (lean), std::abs (inputLean) + 4.0) << gain; // at most 4 dB further than the input
        leans.push_back (lean);
    }
    EXPECT_NEAR (leans[0], leans[1], 0.5);
}

namespace
{
/** The lean in dB of every 10-s window of a pair, in steps of 5 s, from `from` samples to
    `before` samples before its end. */
std::vector<double> windowLeans (const std::vector<float>& left, const std::vector<float>& right, int rate, int from, int before)
{
    std::vector<double> leans;
    const size_t w = static_cast<size_t> (10 * rate);
    for (size_t s = static_cast<size_t> (from); s + w + static_cast<size_t> (before) <= left.size(); s += w / 2)
        leans.push_back (leanDb (std::vector<float> (left.begin() + static_cast<std::ptrdiff_t> (s),
                                                     left.begin() + static_cast<std::ptrdiff_t> (s + w)),
                                 std::vector<float> (right.begin() + static_cast<std::ptrdiff_t> (s),
                                                     right.begin() + static_cast<std::ptrdiff_t> (s + w))));
    return leans;
}
} // namespace

TEST_F (StereoRender, ACentredOneShotWhoseDecayRingsOnOneSideStaysNearCentre)
{
    // A chime struck in the middle whose ring dies 14 dB slower on the right, then half a
    // second of silence: centred wherever it is loud, lopsided only 30 dB and more under
    // its strike. Each channel read its own places of it, trimmed its own tail and got a
    // stretch of its own, and the slow-motion decay held the result 8 to 19 dB to one side
    // for tens of seconds.
    std::vector<float> take (static_cast<size_t> (2 * kRate));
    for (int i = 0; i < kRate / 2; ++i)
    {
        const double t = static_cast<double> (i) / kRate;
        const double tone = std::sin (2.0 * M_PI * 880.0 * t) + 0.5 * std::sin (2.0 * M_PI * 1320.0 * t);
        const double strike = std::exp (-t / 0.03), ring = 0.05 * std::exp (-t / 0.15);
        take[static_cast<size_t> (2 * i)] = static_cast<float> (0.5 * tone * (strike + 0.2 * ring));
        take[static_cast<size_t> (2 * i + 1)] = static_cast<float> (0.5 * tone * (strike + ring));
    }
    const std::string path = folder + "/chime.wav";
    fixtures::writeWav16 (path, kRate, 2, take);
    ASSERT_EQ (vantelo_load_audio (engine, path.c_str()), 0);
    for (const uint32_t seed : { 1u, 2u, 3u })
    {
        ASSERT_EQ (generateChain (engine, { "paulstretch" }, 1.0f, vantelo_encode_seed (50, 0, 20, seed)), 0);
        // Between the fades: 3.5 s in, the last 10 s out.
        for (const double lean :
             windowLeans (outputChannel (engine, 0), outputChannel (engine, 1), kRate, 7 * kRate / 2, 10 * kRate))
            EXPECT_LE (std::abs (lean), 6.0) << "seed " << seed;
    }
}

TEST (StereoImage, AWindowLeaningBeyondWhereTheTakeIsHeardIsHeldToItsBound)
{
    constexpr int rate = 1000;
    // A take whose sound sits where `lean` puts it for its loud first half, then rings on
    // at -40 dB leaning 30 dB; a 60-s result whose first half leans resultLean (0 after).
    struct Case
    {
        const char* what;
        double takeLean, takeEndLean, resultLean;
        bool held;
    };
    const Case cases[] = {
        { "centred take, result 12 dB right", 0.0, 0.0, -12.0, true },
        { "centred take, result 2.5 dB left", 0.0, 0.0, 2.5, false },
        { "take panning from 10 dB left to 10 dB right, result 12 dB left", 10.0, -10.0, 12.0, false },
        { "take silent on the right, result 30 dB left", 200.0, 200.0, 30.0, false },
    };
    for (const Case& c : cases)
    {
        std::vector<float> takeLeft (2 * rate), takeRight (2 * rate);
        for (int i = 0; i < 2 * rate; ++i)
        {
            const float wave = std::sin (0.3f * static_cast<float> (i));
            const bool loud = i < rate;
            const double lean = loud ? c.takeLean + (c.takeEndLean - c.takeLean) * i / rate : -30.0;
            const double level = loud ? 1.0 : 0.01;
            takeLeft[static_cast<size_t> (i)] = static_cast<float> (level * wave * std::pow (10.0, std::min (lean, 60.0) / 40.0));
            takeRight[static_cast<size_t> (i)] = static_cast<float> (level * wave * std::pow (10.0, -lean / 40.0));
        }
        std::vector<float> left (60 * rate), right (60 * rate);
        for (int i = 0; i < 60 * rate; ++i)
        {
            const double lean = i < 30 * rate ? c.resultLean : 0.0;
            const float wave = 0.3f * std::sin (0.2f * static_cast<float> (i));
            left[static_cast<size_t> (i)] = static_cast<float> (wave * std::pow (10.0, lean / 40.0));
            right[static_cast<size_t> (i)] = static_cast<float> (wave * std::pow (10.0, -lean / 40.0));
        }
        const auto leftBefore = left, rightBefore = right;
        const auto take = vantelo::heardLeans (takeLeft.data(), takeRight.data(), 2 * rate, rate);
        testing::internal::CaptureStderr();
        const double correction = vantelo::holdImageToTheTake (left.data(), right.data(), 60 * rate, rate, take);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.held)
        {
            EXPECT_NE (correction, 0.0) << c.what;
            EXPECT_NE (log.find ("[Vantelo:Stereo] L/R image: "), std::string::npos) << c.what;
            // The gains glide from window to window: across a sudden 12-dB step the
            // windows next to it end up to a decibel and a half beyond the bound.
            for (const double lean : windowLeans (left, right, rate, 0, 0))
                EXPECT_LE (std::abs (lean), 3.0 + 1.5) << c.what; // 3 dB beyond the take's
        }
        else
        {
            EXPECT_EQ (correction, 0.0) << c.what;
            EXPECT_TRUE (left == leftBefore && right == rightBefore) << c.what;
            EXPECT_EQ (log, "") << c.what;
        }
    }
}

TEST (StereoImage, ACentredPairWhoseSidesDifferOnlyInPhaseIsLeftWhereItIs)
{
    // Two sides of equal level that differ only in phase sit in the centre, at any
    // frequency: a tone whose period divides a sampling stride must not read as a lean.
    struct Case
    {
        int rate;
        double hz, degrees;
    };
    const Case cases[] = {
        { 48000, 750.0, 80.0 }, { 48000, 1500.0, 80.0 }, { 48000, 3000.0, 100.0 }, { 96000, 1500.0, 80.0 }, { 44100, 689.0625, 80.0 }
    };
    for (const Case& c : cases)
    {
        const auto tone = [&] (int n, double degrees, float level) {
            std::vector<float> x (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t> (i)] = static_cast<float> (
                    level * std::sin (2.0 * M_PI * c.hz * i / c.rate + (10.0 + degrees) * M_PI / 180.0));
            return x;
        };
        const auto takeLeft = tone (2 * c.rate, 0.0, 0.5f), takeRight = tone (2 * c.rate, 0.0, 0.5f);
        const auto take = vantelo::heardLeans (takeLeft.data(), takeRight.data(), 2 * c.rate, c.rate);
        auto left = tone (30 * c.rate, 0.0, 0.3f), right = tone (30 * c.rate, c.degrees, 0.3f);
        const auto leftBefore = left, rightBefore = right;
        testing::internal::CaptureStderr();
        const double correction = vantelo::holdImageToTheTake (left.data(), right.data(), 30 * c.rate, c.rate, take);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string what = std::to_string (c.hz) + " Hz at " + std::to_string (c.rate) + " Hz";
        EXPECT_EQ (correction, 0.0) << what;
        EXPECT_TRUE (left == leftBefore && right == rightBefore) << what;
        EXPECT_EQ (log, "") << what;
        // What a listener's meter reads of the pair is its centre.
        EXPECT_NEAR (leanDb (left, right), 0.0, 0.1) << what;
    }
}
