// The engine computes with denormals flushed, but the mode is the calling thread's: every
// entry into the engine gives the caller back the mode it found, so that a caller's own
// arithmetic (and every test after the first engine) does not change with it.

#include "core/float_mode.h"
#include "core/stereo_concurrency.h"
#include "engine/support/engine_test_util.h"

#include <filesystem>
#include <functional>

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
