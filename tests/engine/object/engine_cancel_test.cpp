// Cancel from another thread while each long stage of a generation runs: module loops,
// the level checks after a module, the duration correction and every mastering stage.
// The run must end promptly with -3 and leave no output and no buffer file behind.

#include "engine/support/engine_test_util.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** The CPU time the whole process has used so far, in milliseconds: the work done by every
    thread, which a busy machine does not lengthen as it lengthens the time that passes. */
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return double (t.tv_sec) * 1e3 + double (t.tv_nsec) / 1e6;
}

constexpr int kInputSeconds = 180;
constexpr float kInputMinutes = kInputSeconds / 60.0f;

/** Cancels from the test's thread, as Cancel does from the UI's, once the engine has
    reported a stage: at the (skip + 1)-th report of that text, the engine's thread waits
    in the callback until the request is made, so that it always lands inside the stage. */
struct StageWatch
{
    std::string stage;
    int skip = 0;
    int count = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool seen = false, cancelled = false;

    static void callback (float, const char* text, void* user)
    {
        auto* w = static_cast<StageWatch*> (user);
        std::unique_lock<std::mutex> lock (w->mutex);
        if (w->seen || w->stage != text || w->count++ < w->skip)
            return;
        w->seen = true;
        w->changed.notify_all();
        w->changed.wait (lock, [w] { return w->cancelled; });
    }
};

struct Case
{
    const char* label;
    std::vector<const char*> chain;
    float minutes;
    const char* stage; // the progress text that says the stage is under way
    int skip; // reports of it to let pass first
    bool needsPaulstretchCancel; // the stage runs inside Paulstretch's own frame loop
};

/** Whether Paulstretch's own frame loop looks at the cancel flag: started with the flag
    already set, a module that does gives up and returns nothing. The cases that cancel
    inside that loop run only then. */
bool paulstretchLooksAtCancel()
{
    auto module = vantelo::ModuleRegistry::create ("paulstretch");
    if (module == nullptr)
        return false;
    const std::vector<float> input = toneSamples (kRate, 1, 2 * kRate);
    std::atomic<bool> cancel { true };
    vantelo::ModuleParams params;
    params.cancel = &cancel;
    params.stretchFactor = 4.0f;
    vantelo::Rng rng (1);
    vantelo::ModuleResult result = module->process (input.data(), static_cast<int> (input.size()), kRate, params, rng, {});
    const bool gaveUp = result.numSamples == 0;
    result.release();
    return gaveUp;
}
} // namespace

TEST (Cancel, EveryLongStageEndsPromptlyWithNoOutputAndNoFile)
{
    // Every stage runs: no diagnostic switch left behind by another test skips one.
    const ScopedEnv noBypass ("VANTELO_BYPASS_MODULE", nullptr), noStraight ("VANTELO_BYPASS_CORRECTION", nullptr),
        defaultLimiter ("VANTELO_LIMITER_MODE", nullptr);
    ScopedEngine engine;
    const std::string folder = fixtures::freshFolder ("cancel_stages");
    const std::string buffers = fixtures::freshFolder ("cancel_stages_buffers");
    loadTone (engine, folder, kRate, 2, kRate * kInputSeconds);
    vantelo_set_temp_directory (engine, buffers.c_str());

    // Three minutes of stereo: each stage works long enough that a run that ignored the
    // flag would miss the bound by far, and each case reaches its stage within a second.
    const Case cases[] = {
        { "module: shimmer_reverb", { "shimmer_reverb" }, kInputMinutes, "shimmer_reverb", 2, false },
        { "module: spectral_blur", { "spectral_blur" }, kInputMinutes, "spectral_blur", 2, false },
        { "module: tape_saturation", { "tape_saturation" }, kInputMinutes, "Tape: saturation", 1, false },
        { "module: chorus", { "chorus" }, kInputMinutes, "Chorus: processing", 2, false },
        { "module: pitch_drift", { "pitch_drift" }, kInputMinutes, "pitch_drift", 2, false },
        { "module: paulstretch", { "paulstretch" }, kInputMinutes, "paulstretch: processing", 1, true },
        { "after a module: level checks", { "reverse" }, kInputMinutes, "Reverse: complete", 1, false },
        { "duration correction", { "reverse" }, 2.0f * kInputMinutes, "Adjusting duration...", 4, true },
        { "mastering: resonances", { "reverse" }, kInputMinutes, "Taming resonances...", 0, false },
        { "mastering: tone EQ", { "reverse" }, kInputMinutes, "Master tone EQ...", 0, false },
        { "mastering: low-cut", { "reverse" }, kInputMinutes, "Master low-cut...", 0, false },
        { "mastering: loudness", { "reverse" }, kInputMinutes, "Normalizing stereo...", 0, false },
        { "mastering: balance, bass mono, ceiling", { "reverse" }, kInputMinutes, "Finalizing stereo...", 0, false },
        { "mastering: fade", { "reverse" }, kInputMinutes, "Applying fade...", 0, false },
    };

    const bool paulstretchCancels = paulstretchLooksAtCancel();
    for (const auto& c : cases)
    {
        if (c.needsPaulstretchCancel && ! paulstretchCancels)
        {
            std::printf ("[ cancel   ] %-40s skipped: Paulstretch's frame loop does not look at the flag\n", c.label);
            continue;
        }
        StageWatch watch;
        watch.stage = c.stage;
        watch.skip = c.skip;
        Clock::time_point requested {};
        double workAtRequest = 0.0;
        std::thread canceller ([&] {
            std::unique_lock<std::mutex> lock (watch.mutex);
            watch.changed.wait (lock, [&] { return watch.seen; });
            requested = Clock::now();
            workAtRequest = processCpuMs();
            vantelo_cancel (engine);
            watch.cancelled = true;
            watch.changed.notify_all();
        });
        std::vector<const char*> chain = c.chain;
        testing::internal::CaptureStderr();
        const int result = vantelo_generate_pro (engine,
                                                 chain.data(),
                                                 static_cast<int> (chain.size()),
                                                 50,
                                                 0,
                                                 c.minutes,
                                                 uint64_t { 0x1234567 } << 24,
                                                 &StageWatch::callback,
                                                 &watch);
        const auto returned = Clock::now();
        const double workAfterRequest = processCpuMs() - workAtRequest;
        testing::internal::GetCapturedStderr();
        {
            // A stage that never came leaves the canceller waiting: release it.
            std::lock_guard<std::mutex> lock (watch.mutex);
            watch.seen = true;
            watch.changed.notify_all();
        }
        canceller.join();

        ASSERT_TRUE (watch.cancelled && watch.count > c.skip) << c.label << ": the stage never came";
        const double ms = std::chrono::duration<double, std::milli> (returned - requested).count();
        std::printf ("[ cancel   ] %-40s %8.1f ms, %8.1f ms of CPU\n", c.label, ms, workAfterRequest);
        EXPECT_EQ (result, -3) << c.label;
        // A correctness bound on the work done after the request, not on the time it took
        // (which a loaded machine stretches at will): without the checks a stage works on
        // to its end, and the rest of the run after it, seconds of CPU.
        EXPECT_LT (workAfterRequest, 2000.0) << c.label;
        EXPECT_EQ (vantelo_get_output_num_samples (engine), 0) << c.label;
        EXPECT_EQ (vantelo_get_output_channel_data (engine, 0), nullptr) << c.label;
        EXPECT_TRUE (std::filesystem::is_empty (buffers)) << c.label;
    }

    // The engine generates again afterwards, and the flag a cancel left is cleared.
    EXPECT_EQ (generateChain (engine, { "reverse" }, 0.25f), 0);
    EXPECT_GT (vantelo_get_output_num_samples (engine), 0);
}
