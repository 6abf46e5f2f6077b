// The engine computes with denormals flushed, but the mode is the calling thread's: every
// entry into the engine gives the caller back the mode it found, so that a caller's own
// arithmetic (and every test after the first engine) does not change with it. The caller's
// callbacks are the caller's code: they run in the caller's mode, whichever thread calls them.

#include "core/float_mode.h"
#include "core/stereo_concurrency.h"
#include "engine/support/engine_test_util.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
// MXCSR: bits 0-5 record what operations raised; the rest is the mode.
constexpr unsigned kStatusFlags = 0x3fu;
constexpr unsigned kDefaultMode = 0x1f80u; // every exception masked, round to nearest
constexpr unsigned kTowardZero = 0x6000u; // rounding-control bits

unsigned modeNow()
{
    return vantelo::floatModeNow() & ~kStatusFlags;
}

/** A denormal times one: itself with denormals kept, 0 with them flushed. */
float denormalTimesOne()
{
    volatile float tiny = 1.4e-42f;
    volatile float one = 1.0f;
    return tiny * one;
}

/** What each call of a callback found: the mode, whether a denormal survived, the thread. */
struct CallsSeen
{
    std::mutex mutex;
    int calls = 0, otherThreads = 0, inAnotherMode = 0, flushed = 0;
    unsigned lastOtherMode = 0;
    unsigned expected = 0;
    std::thread::id callers = std::this_thread::get_id();

    void note()
    {
        const unsigned mode = modeNow();
        const bool kept = denormalTimesOne() > 0.0f;
        const std::lock_guard<std::mutex> lock (mutex);
        ++calls;
        otherThreads += std::this_thread::get_id() != callers ? 1 : 0;
        if (mode != expected)
        {
            ++inAnotherMode;
            lastOtherMode = mode;
        }
        flushed += kept ? 0 : 1;
    }
    static void progress (float, const char*, void* self) { static_cast<CallsSeen*> (self)->note(); }
    static void staged (const char*, int, void* self) { static_cast<CallsSeen*> (self)->note(); }
};
} // namespace

TEST (EngineFloatMode, EveryEntryGivesTheCallerTheModeItFound)
{
    if (vantelo::floatModeNow() == 0)
        GTEST_SKIP() << "no SSE control word on this processor";
    const std::string dir = fixtures::freshFolder ("float_mode");
    const std::string tone = dir + "/tone.wav";
    fixtures::writeWav16 (tone, kRate, 2, toneSamples (kRate, 2, kRate * 2));
    VanteloEngine* engine = nullptr;
    float peaks[16];
    const char* chain[] = { "lowpass", "chorus", "reverb" };
    const std::vector<std::pair<const char*, std::function<void()>>> entries {
        { "create", [&] { engine = vantelo_engine_create(); } },
        { "validate the FFT", [] { vantelo_engine_validate_fft(); } },
        { "load", [&] { EXPECT_EQ (vantelo_load_audio (engine, tone.c_str()), 0); } },
        { "input peaks", [&] { vantelo_get_waveform_peaks (engine, peaks, 16); } },
        { "Dreamscape, both channels at once",
          [&] {
              EXPECT_EQ (vantelo_generate (engine, "lumineux", nullptr, 40, 20, 20, 0.05f, 0x1234567000000ull, nullptr, nullptr),
                         0);
          } },
        { "Custom, one channel after the other",
          [&] {
              vantelo_set_sequential_stereo (engine, true);
              EXPECT_EQ (generateChain (engine, { chain, chain + 3 }, 0.05f), 0);
              vantelo_set_sequential_stereo (engine, false);
          } },
        { "output peaks", [&] { vantelo_get_output_waveform_peaks (engine, peaks, 16); } },
        { "save", [&] { EXPECT_EQ (vantelo_save_audio (engine, (dir + "/out.wav").c_str()), 0); } },
        { "convert",
          [&] { EXPECT_EQ (vantelo_convert_file (tone.c_str(), (dir + "/out.flac").c_str(), 1, 16, nullptr, nullptr), 0); } },
        { "destroy", [&] { vantelo_engine_destroy (engine); } },
    };
    // The default mode, and a caller's own one (rounding toward zero) that must come back
    // whole, not only without the engine's bits.
    for (const unsigned callers : { kDefaultMode, kDefaultMode | kTowardZero })
    {
        const vantelo::FloatModeScope callersMode (callers);
        for (const auto& [what, enter] : entries)
        {
            SCOPED_TRACE (std::string (what) + ", caller's mode " + std::to_string (callers));
            enter();
            EXPECT_EQ (modeNow(), callers);
            EXPECT_GT (denormalTimesOne(), 0.0f) << "the caller's denormals are flushed after the engine's work";
        }
    }
    std::filesystem::remove_all (dir);
}

TEST (EngineFloatMode, HelperThreadsComputeInTheModeOfTheWorkThatStartedThem)
{
    if (vantelo::floatModeNow() == 0)
        GTEST_SKIP() << "no SSE control word on this processor";
    const auto helpersMode = [] {
        auto helper = vantelo::startHelper ([] { return std::pair { modeNow(), denormalTimesOne() }; });
        return helper.valid() ? helper.get() : std::pair { modeNow(), denormalTimesOne() };
    };
    {
        const vantelo::FloatModeScope callersMode (kDefaultMode | kTowardZero);
        const auto [mode, product] = helpersMode();
        EXPECT_EQ (mode, kDefaultMode | kTowardZero);
        EXPECT_GT (product, 0.0f);
        {
            const vantelo::EngineFloatMode enginesMode;
            const auto [inEngine, flushed] = helpersMode();
            EXPECT_EQ (inEngine, kDefaultMode | kTowardZero | vantelo::EngineFloatMode::kFlushDenormals);
            EXPECT_EQ (flushed, 0.0f);
        }
        EXPECT_EQ (modeNow(), kDefaultMode | kTowardZero);
    }
}

TEST (EngineFloatMode, CallbacksRunInTheModeOfTheThreadThatCalledTheEngine)
{
    if (vantelo::floatModeNow() == 0)
        GTEST_SKIP() << "no SSE control word on this processor";
    const std::string dir = fixtures::freshFolder ("float_mode_callbacks");
    const std::string tone = dir + "/tone.wav";
    fixtures::writeWav16 (tone, kRate, 2, toneSamples (kRate, 2, kRate * 2));
    VanteloEngine* engine = vantelo_engine_create();
    ASSERT_EQ (vantelo_load_audio (engine, tone.c_str()), 0);
    const char* chain[] = { "lowpass", "chorus", "reverb" };
    const char* paramModules[] = { "lowpass" };
    const char* paramNames[] = { "cutoff" };
    const float paramValues[] = { 2000.0f };
    using Entry = std::function<int (CallsSeen&)>;
    const std::vector<std::pair<const char*, Entry>> entries {
        // Both channels at once: one of them reports from a thread of the engine's.
        { "Dreamscape, both channels at once",
          [&] (CallsSeen& seen) {
              return vantelo_generate (
                  engine, "lumineux", nullptr, 40, 20, 20, 0.05f, 0x1234567000000ull, &CallsSeen::progress, &seen);
          } },
        { "Custom, one channel after the other",
          [&] (CallsSeen& seen) {
              vantelo_set_sequential_stereo (engine, true);
              const int result = generateChain (
                  engine, { chain, chain + 3 }, 0.05f, 0x1234567000000ull, &CallsSeen::progress, &seen);
              vantelo_set_sequential_stereo (engine, false);
              return result;
          } },
        { "Custom with the user's values",
          [&] (CallsSeen& seen) {
              return vantelo_generate_pro_with_params (
                  engine, chain, 3, paramModules, paramNames, paramValues, 1, 50, 0, 0.05f, 0x1234567000000ull, &CallsSeen::progress, &seen);
          } },
        { "save",
          [&] (CallsSeen& seen) {
              return vantelo_save_audio_with_progress (engine, (dir + "/out.wav").c_str(), &CallsSeen::progress, &seen);
          } },
        { "convert",
          [&] (CallsSeen& seen) {
              return vantelo_convert_file (tone.c_str(), (dir + "/out.flac").c_str(), 1, 16, &CallsSeen::progress, &seen);
          } },
        { "module self-test", [&] (CallsSeen& seen) { return vantelo_test_all_modules (engine, &CallsSeen::progress, &seen); } },
        { "staging hook of a save",
          [&] (CallsSeen& seen) {
              vantelo_set_staging_hook (&CallsSeen::staged, &seen);
              const int result = vantelo_save_audio (engine, (dir + "/hooked.wav").c_str());
              vantelo_set_staging_hook (nullptr, nullptr);
              return result;
          } },
        { "staging hook of a conversion",
          [&] (CallsSeen& seen) {
              vantelo_set_staging_hook (&CallsSeen::staged, &seen);
              const int result = vantelo_convert_file (tone.c_str(), (dir + "/hooked.flac").c_str(), 1, 16, nullptr, nullptr);
              vantelo_set_staging_hook (nullptr, nullptr);
              return result;
          } },
    };
    // A caller's own mode (rounding toward zero, denormals kept), unlike the engine's.
    const unsigned callers = kDefaultMode | kTowardZero;
    const vantelo::FloatModeScope callersMode (callers);
    int fromOtherThreads = 0;
    for (const auto& [what, enter] : entries)
    {
        SCOPED_TRACE (what);
        CallsSeen seen;
        seen.expected = callers;
        EXPECT_EQ (enter (seen), 0);
        EXPECT_GT (seen.calls, 0) << "the callback was never called";
        EXPECT_EQ (seen.inAnotherMode, 0) << seen.inAnotherMode << " of " << seen.calls << " calls ran in MXCSR " << std::hex
                                          << seen.lastOtherMode << ", not the caller's " << callers;
        EXPECT_EQ (seen.flushed, 0) << seen.flushed << " of " << seen.calls << " calls had a denormal times 1 flushed to 0";
        EXPECT_EQ (modeNow(), callers);
        fromOtherThreads += seen.otherThreads;
    }
    // Where the machine lets the engine start a thread, some calls came from one, and
    // those ran in the caller's mode too.
    if (vantelo::availableCores() > 1)
    {
        EXPECT_GT (fromOtherThreads, 0) << "no callback came from a thread of the engine's";
    }
    vantelo_engine_destroy (engine);
    std::filesystem::remove_all (dir);
}
