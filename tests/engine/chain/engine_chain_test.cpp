// The chain runner: seeded draws per module place and channel, structural Paulstretch
// parameters and the phase seed, level checks between modules, the early trim and the
// figures on its log lines.

#include "engine/chain/chain_test_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace chain_test;

namespace
{
class ChainRunner : public ChainTest
{
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        if (! havePaulstretch())
            GTEST_SKIP() << "no paulstretch module in this build";
        load (toneSamples (kRate, 1, kRate), kRate); // 1 s
    }
};
} // namespace

TEST_F (ChainRunner, DrawShapeFollowsChaosAndTheSeedTextHoldsThePlace)
{
    // "reverb" is absent from this build or not: either way it keeps index 0, so the
    // stretch draws from the seed text "1234:paulstretch:1".
    const ParamRangeMap ranges { { "paulstretch", { { "probe", { 0.0f, 10.0f } } } } };
    for (int chaos : { 29, 30, 69, 70 })
    {
        run ({ "reverb", "paulstretch" }, ranges, 2.0f / 60.0f, 1234, 0, chaos);
        const float got = resolved (engine).at ("paulstretch.probe");
        EXPECT_FLOAT_EQ (got, 10.0f * expectedUnit (1234, "paulstretch", 1, chaos)) << "chaos " << chaos;
        EXPECT_NE (got, 10.0f * expectedUnit (1234, "paulstretch", 0, chaos));
    }
}

TEST_F (ChainRunner, StructuralParametersTakeTheirMinimumAndAGivenPhaseSeedIsKept)
{
    ParamRangeMap ranges { { "paulstretch",
                             { { "window_size_sec", { 0.2f, 0.5f } },
                               { "segment_duration", { 3.0f, 8.0f } },
                               { "stretch_factor", { 2.0f, 2.0f } },
                               { "phase_seed", { 7.0f, 7.0f } } } } };
    const std::string err = run ({ "paulstretch" }, ranges, 0.0f, 99);
    EXPECT_NE (err.find ("param paulstretch.window_size_sec = 0.2000 (structural, no RNG)"), std::string::npos);
    EXPECT_EQ (err.find ("auto-sampled"), std::string::npos);
    const auto got = resolved (engine);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.window_size_sec"), 0.2f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.segment_duration"), 3.0f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.stretch_factor"), 2.0f);
    EXPECT_FLOAT_EQ (got.at ("paulstretch.phase_seed"), 7.0f);
    // No target: the chain output keeps its own length. Paulstretch stretches a drawn
    // segment of the one-second input, so that length is at least one frame.
    EXPECT_EQ (engine.getOutputNumSamples(), engine.output().numSamples);
    EXPECT_GE (engine.getOutputNumSamples(), 2048 + 512);
}

TEST_F (ChainRunner, AFixedRangeStillTakesItsDrawsAndTheAutoPhaseSeedScalesTheNextOne)
{
    // Whatever order the table is visited in, "b" draws the same value whether "a" is
    // fixed or ranged: a fixed range still takes both Gamma draws.
    const auto drawnB = [&] (ParamRange a) {
        run ({ "reverse" }, { { "reverse", { { "a", a }, { "b", { 0.0f, 10.0f } } } } }, 0.0f, 777);
        const auto got = resolved (engine);
        return std::make_pair (got.at ("reverse.a"), got.at ("reverse.b"));
    };
    const auto fixed = drawnB ({ 1.0f, 1.0f });
    const auto ranged = drawnB ({ 0.0f, 5.0f });
    EXPECT_EQ (fixed.first, 1.0f);
    EXPECT_NE (ranged.first, 1.0f);
    EXPECT_EQ (fixed.second, ranged.second);

    // Without ranges the stretch's phase seed is its first draw, scaled to 0..999999 and
    // rounded; a phase seed given for the freeze leaves it alone.
    std::string err = run ({ "paulstretch" }, {}, 0.0f, 31337);
    const float phase = std::round (expectedUnit (31337, "paulstretch", 0, 50) * 999999.0f);
    EXPECT_EQ (resolved (engine).at ("paulstretch.phase_seed"), phase);
    char line[96];
    std::snprintf (line, sizeof (line), "param paulstretch.phase_seed = %.0f (auto-sampled)\n", static_cast<double> (phase));
    EXPECT_NE (err.find (line), std::string::npos) << err;

    err = run ({ "spectral_freeze" },
               { { "spectral_freeze", { { "phase_seed", { 7.0f, 7.0f } }, { "freeze_duration", { 1.0f, 1.0f } } } } },
               0.0f);
    EXPECT_EQ (err.find ("auto-sampled"), std::string::npos);
    EXPECT_EQ (resolved (engine).at ("spectral_freeze.phase_seed"), 7.0f);
}

TEST_F (ChainRunner, ChannelOneDrawsSpatialModulesApartAndTakesItsOwnRanges)
{
    // One mono input run as channel 0 and then as channel 1 (as the stereo road does).
    const ParamRangeMap ranges { { "reverse", { { "probe", { 0.0f, 10.0f } } } },
                                 { "micro_drift", { { "probe", { 0.0f, 10.0f } } } },
                                 { "stereo_width",
                                   { { "both", { 1.0f, 1.0f } }, { "both@1", { 3.0f, 3.0f } }, { "only@1", { 2.0f, 2.0f } } } } };
    const std::vector<std::string> chain { "reverse", "micro_drift", "stereo_width" };
    const std::string left = run (chain, ranges, 0.0f, 4242, 0);
    const std::string right = run (chain, ranges, 0.0f, 4242, 1);
    const auto got = resolved (engine);

    // A non-spatial module draws alike on both channels and records channel 0 only.
    const std::string reverseLine = lineAfter (left, "param reverse.probe = ");
    EXPECT_EQ (lineAfter (right, "param reverse.probe = "), reverseLine);
    EXPECT_FLOAT_EQ (got.at ("reverse.probe"), 10.0f * expectedUnit (4242, "reverse", 0, 50));
    EXPECT_EQ (got.count ("reverse.probe@1"), 0u);

    // A spatial module's seed text carries the channel; channel 1 records with "@1".
    const float probe0 = 10.0f * expectedUnit (4242, "micro_drift", 1, 50, 0, 0);
    const float probe1 = 10.0f * expectedUnit (4242, "micro_drift", 1, 50, 0, 1);
    EXPECT_FLOAT_EQ (got.at ("micro_drift.probe"), probe0);
    EXPECT_FLOAT_EQ (got.at ("micro_drift.probe@1"), probe1);
    EXPECT_NE (probe0, probe1);
    EXPECT_NE (right.find ("param micro_drift.probe = "), std::string::npos);
    EXPECT_NE (lineAfter (right, "param micro_drift.probe = ").find ("(range [0.0000, 10.0000] [ch1])"), std::string::npos);
    EXPECT_EQ (lineAfter (left, "param micro_drift.probe = ").find ("[ch1]"), std::string::npos);

    // Channel 1 takes a suffixed range over the plain one; one given only with the suffix
    // is absent on channel 0.
    EXPECT_EQ (got.at ("stereo_width.both"), 1.0f);
    EXPECT_EQ (got.at ("stereo_width.both@1"), 3.0f);
    EXPECT_EQ (got.at ("stereo_width.only@1"), 2.0f);
    EXPECT_EQ (got.count ("stereo_width.only"), 0u);
    EXPECT_EQ (got.count ("stereo_width.only@1@1"), 0u);
}

TEST_F (ChainRunner, LevelCompensationAndPeakCeilingBetweenModules)
{
    // Fades over the whole input with curve c keep 1 / (2c + 1) of its power; "reverse"
    // after them only reports the level it is handed.
    struct Case
    {
        float amplitude;
        float curve;
        const char* expect;
    } cases[] = {
        { 0.5f, 1.5f, "raised to 3/4 of the input rms" }, // ratio 0.5: gain 1.5
        { 0.2f, 7.5f, "doubled" }, // ratio 0.25: gain 3 capped at 2
        { 0.5f, 7.5f, "raised to a 0.92 peak" }, // capped at 2, but the peak would pass 0.92
        { 0.5f, 0.2f, "left alone" }, // ratio 0.85: no compensation
    };
    for (const auto& c : cases)
    {
        load (toneSamples (kRate, 1, 2 * kRate, c.amplitude), kRate);
        const ParamRangeMap ranges {
            { "fade", { { "fade_in", { 1.0f, 1.0f } }, { "fade_out", { 1.0f, 1.0f } }, { "curve", { c.curve, c.curve } } } }
        };
        const std::string log = run ({ "fade", "reverse" }, ranges, 0.0f);
        const float inRms = figure (log, "[1/2] fade: IN ", "rms=");
        const float outRms = figure (log, "[1/2] fade: OUT ", "rms=");
        const float nextRms = figure (log, "[2/2] reverse: IN ", "rms=");
        const float nextPeak = figure (log, "[2/2] reverse: IN ", "peak=");
        const bool compensated = log.find ("RMS compensation: ") != std::string::npos;
        const std::string expect = c.expect;
        if (expect == "raised to 3/4 of the input rms")
            EXPECT_NEAR (nextRms, 0.75f * inRms, 2e-5f) << log;
        else if (expect == "doubled")
            EXPECT_NEAR (nextRms, 2.0f * outRms, 2e-5f) << log;
        else if (expect == "raised to a 0.92 peak")
            EXPECT_NEAR (nextPeak, 0.92f, 2e-5f) << log;
        else
            EXPECT_EQ (nextRms, outRms) << log;
        EXPECT_EQ (compensated, expect != "left alone") << log;
    }

    // A module that leaves a peak of 1.2 is scaled to 0.85, whichever class it is in.
    load (toneSamples (kRate, 1, kRate, 0.5f), kRate);
    const float db = 20.0f * std::log10 (1.2f); // normalize brings the peak to this level
    const std::string log = run ({ "normalize", "reverse" }, { { "normalize", { { "target_db", { db, db } } } } }, 0.0f);
    EXPECT_NE (log.find ("[Vantelo:Chain] Peak ceiling: 1.200 → scaled by 0.708\n"), std::string::npos) << log;
    EXPECT_NEAR (figure (log, "[2/2] reverse: IN ", "peak="), 0.85f, 1e-5f);
}

TEST_F (ChainRunner, EarlyTrimKeepsTheNextModuleWithinOneAndAHalfTargets)
{
    // 1/64 minute: 0.9375 s, so 1.5 targets are 11250 samples. The two-second input
    // reaches the second module cut to that length, its last 2812 samples faded out,
    // which the second reversal turns into a fade-in at the start of the output.
    load (toneSamples (kRate, 1, 2 * kRate), kRate);
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    const ParamRangeMap whole { { "reverse", { { "partial", { 1.0f, 1.0f } } } } };
    const std::string log = run ({ "reverse", "reverse", "micro_drift" }, whole, 1.0f / 64.0f);
    EXPECT_NE (log.find ("[Vantelo:Chain] Early trim: 2.00s → 1.41s (target=1s)\n"), std::string::npos) << log;
    EXPECT_EQ (log.find ("Early trim"), log.rfind ("Early trim")); // once: 11250 is not above 11250
    EXPECT_NE (log.find ("[Vantelo:Chain] [2/3] reverse: IN 11250 samples (1.41s)"), std::string::npos) << log;
    EXPECT_NE (log.find ("[Vantelo:Chain] DURATION: Truncated from 1.41s to 0.94s\n"), std::string::npos) << log;

    const auto out = output();
    ASSERT_EQ (out.size(), 7500u);
    float start = 0.0f, body = 0.0f;
    for (size_t i = 0; i < 28; ++i)
        start = std::max (start, std::abs (out[i]));
    for (size_t i = 4000; i < 5000; ++i)
        body = std::max (body, std::abs (out[i]));
    EXPECT_LT (start, 0.02f * body);
}

TEST_F (ChainRunner, LogLinesCountSamplesAndGiveDurationsInSinglePrecision)
{
    // 16040 samples at 8 kHz are 2.005 s: 2.01 in single precision (2.00 in double).
    load (toneSamples (kRate, 1, 16040), kRate);
    const std::string log = run ({ "reverse" }, {}, 0.0f, (uint64_t { 1 } << 32) + 7, 0, 30);
    for (const char* expected : {
             "[Vantelo:Chain] === CHAIN START === ch=0, 1 modules, rngSeed=7, chaos=30, brightness=0\n",
             "[Vantelo:Chain] Modules: reverse\n",
             "[Vantelo:Chain] INPUT: 16040 samples (2.01s) peak=",
             "[Vantelo:Chain] [1/1] reverse: IN 16040 samples (2.01s) peak=",
             "[Vantelo:Chain] [1/1] reverse: OUT 16040 samples (2.01s) peak=",
             "[Vantelo:Chain] Applied micro_drift finalizer (position 99)\n",
             "[Vantelo:Chain] === CHAIN DONE === 16040 samples (2.01s) ch=0\n",
         })
        EXPECT_NE (log.find (expected), std::string::npos) << expected << "\n" << log;
    const std::string input = lineAfter (log, "[Vantelo:Chain] INPUT: ");
    EXPECT_NE (input.find (" nonZero="), std::string::npos);
    EXPECT_EQ (input.substr (input.rfind ('/')), "/16040");
    // An empty chain still ends its module list with a line break.
    EXPECT_NE (run ({}, {}, 0.0f).find ("[Vantelo:Chain] Modules: \n[Vantelo:Chain] INPUT: "), std::string::npos);
}

namespace
{
struct Reports
{
    std::vector<std::pair<float, std::string>> calls;
    VanteloEngineImpl* cancelOn = nullptr;
    std::string cancelStage;

    static void callback (float fraction, const char* stage, void* user)
    {
        auto* r = static_cast<Reports*> (user);
        r->calls.emplace_back (fraction, stage);
        if (r->cancelOn != nullptr && r->cancelStage == stage)
            r->cancelOn->cancel();
    }
};
} // namespace

TEST_F (ChainRunner, ProgressSharesFollowTheWeightsOfEveryEntryAndCancelStopsAtTheNextCheck)
{
    // Weights 1, 2 (bypassed), 1 (unknown) and 1: the skipped entries keep their shares.
    const ScopedEnv bypass ("VANTELO_BYPASS_MODULE", "glitch");
    const ParamRangeMap whole { { "reverse", { { "partial", { 1.0f, 1.0f } } } } };
    Reports reports;
    ASSERT_EQ (engine.applyChain (
                   { "reverse", "glitch", "no_such_module", "reverse" }, 50, 0, whole, 0.0f, 5, &Reports::callback, &reports, 0),
               0);
    const std::vector<std::pair<float, std::string>> expected {
        { 0.0f, "reverse: processing" }, { 0.18f, "Reverse: complete" }, { 0.72f, "reverse: processing" },
        { 0.9f, "Reverse: complete" },   { 0.95f, "Mastering" },
    };
    ASSERT_EQ (reports.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ (reports.calls[i].first, expected[i].first) << i;
        EXPECT_EQ (reports.calls[i].second, expected[i].second) << i;
    }

    // A cancel during a module's work ends the run right after it; one during the
    // correction ends it before the soft limit, with no "Mastering".
    struct Case
    {
        const char* stage;
        float minutes;
        const char* lastLine;
        const char* absentLine;
    } cases[] = {
        // The module's result is discarded unlogged and unrecorded.
        { "reverse: processing", 0.0f, "[Vantelo:Chain] [1/2] reverse: IN ", "[1/2] reverse: OUT" },
        { "Adjusting duration...", 0.05f, "[Vantelo:Chain] DURATION: paulstretch correction → ", "CHAIN DONE" },
    };
    for (const auto& c : cases)
    {
        // A generation clears the cancel flag; a bare channel run does not.
        ASSERT_EQ (engine.generatePro (nullptr, 0, 50, 0, 1.0f / 60.0f, uint64_t { 1 } << 24, nullptr, nullptr), 0);
        Reports cancelling;
        cancelling.cancelOn = &engine;
        cancelling.cancelStage = c.stage;
        testing::internal::CaptureStderr();
        const int result = engine.applyChain (
            { "reverse", "reverse" }, 50, 0, whole, c.minutes, 5, &Reports::callback, &cancelling, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ (result, -3) << c.stage;
        EXPECT_NE (log.find (c.lastLine), std::string::npos) << log;
        EXPECT_EQ (log.find (c.absentLine), std::string::npos) << log;
        EXPECT_EQ (log.find ("CHAIN DONE"), std::string::npos) << log;
        EXPECT_NE (cancelling.calls.back().second, "Mastering");
    }
    // A run that starts cancelled stops before its first module.
    testing::internal::CaptureStderr();
    EXPECT_EQ (engine.applyChain ({ "reverse" }, 50, 0, whole, 0.0f, 5, nullptr, nullptr, 0), -3);
    EXPECT_EQ (testing::internal::GetCapturedStderr().find ("reverse: IN"), std::string::npos);
}

TEST_F (ChainRunner, BypassListPiecesAreTakenExactlyAsWritten)
{
    struct Case
    {
        const char* list;
        const char* id;
        bool bypassed;
    } cases[] = {
        { "reverse", "reverse", true },
        { "fade,reverse", "reverse", true },
        { "reverse ,fade", "reverse", false },
        { " reverse", "reverse", false },
        { ",", "", true },
        { "fade", "", false },
    };
    for (const auto& c : cases)
    {
        const ScopedEnv bypass ("VANTELO_BYPASS_MODULE", c.list);
        const std::string log = run ({ c.id }, {}, 0.0f);
        const std::string skipped = std::string ("[Vantelo:Chain] [1/1] ") + c.id + ": DEBUG BYPASS — module skipped\n";
        EXPECT_EQ (log.find (skipped) != std::string::npos, c.bypassed) << '"' << c.list << "\"\n" << log;
    }
}

TEST_F (ChainRunner, RunsOnAHostOfItsOwnExactlyAsTheEngineRunsIt)
{
    // The runner needs no engine object: a plain buffer, an output and a cancel flag give
    // the samples the engine's own call gives (the duration correction maps the output
    // through the host), and the host hears each module's values in chain order.
    const std::vector<std::string> chain { "reverse", "paulstretch", "reverse" };
    const ParamRangeMap ranges { { "paulstretch", { { "stretch_factor", { 2.0f, 3.0f } } } } };
    const float minutes = 6.0f / 60.0f;
    run (chain, ranges, minutes);
    const auto expected = output();
    ASSERT_FALSE (expected.empty());

    const auto input = toneSamples (kRate, 1, kRate);
    std::atomic<bool> cancel { false };
    MmapAudioBuffer out;
    std::vector<std::string> heard;
    ChainHost host { input.data(),
                     static_cast<int> (input.size()),
                     kRate,
                     1, // one input channel
                     1, // one thread
                     &cancel,
                     out,
                     [&out] (int samples, bool) {
                         out.allocateImpl (1, samples, nullptr);
                         return out.allChannelsMapped();
                     },
                     [&heard] (const std::string& module, const std::unordered_map<std::string, float>&, bool) {
                         heard.push_back (module);
                     } };
    const ChainRequest request { chain, 50, 0, ranges, minutes, 12345, nullptr, nullptr, 0 };
    testing::internal::CaptureStderr();
    const int result = runChain (host, request);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ (result, 0);
    ASSERT_EQ (out.numSamples, static_cast<int> (expected.size()));
    EXPECT_EQ (std::vector<float> (out.channel (0), out.channel (0) + out.numSamples), expected);
    EXPECT_EQ (heard, chain);

    cancel = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ (runChain (host, request), -3);
    testing::internal::GetCapturedStderr();
}

TEST_F (ChainRunner, ASideThatThePairsHearingBringsToSilenceIsMadeAgainOnItsOwnSound)
{
    // A stereo take whose right side stops at 2 s, run with a pair's hearing that is heard
    // only from 4 s on (as a hearing of the left side alone would be): the stretch reads
    // only where the right side is silent, and its chain comes out digital silence. The
    // right side holds sound, so it must reach the output with sound.
    const int n = 8 * kRate;
    const auto tone = toneSamples (kRate, 1, n);
    std::vector<float> right = tone;
    std::fill (right.begin() + 2 * kRate, right.end(), 0.0f);
    auto heard = std::make_shared<MmapVector> (n);
    ASSERT_NE (heard->data, nullptr);
    std::copy (tone.begin() + 4 * kRate, tone.end(), heard->data + 4 * kRate);

    std::atomic<bool> cancel { false };
    MmapAudioBuffer out;
    const auto host = [&] (const std::vector<float>& input) {
        return ChainHost { input.data(),
                           n,
                           kRate,
                           2, // a stereo take
                           1,
                           &cancel,
                           out,
                           [&out] (int samples, bool) {
                               out.allocateImpl (2, samples, nullptr);
                               return out.allChannelsMapped();
                           },
                           {},
                           1.0f,
                           false,
                           heard };
    };
    ChainHost left = host (tone), rightHost = host (right);
    const std::vector<std::string> chain { "paulstretch" };
    const ParamRangeMap ranges;
    const float minutes = 0.25f;
    testing::internal::CaptureStderr();
    const int result = runChainPair (left,
                                     rightHost,
                                     { chain, 50, 0, ranges, minutes, 12345, nullptr, nullptr, 0 },
                                     { chain, 50, 0, ranges, minutes, 12345, nullptr, nullptr, 1 },
                                     false);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ (result, 0) << log;
    EXPECT_NE (log.find ("ch=1 came out silent where the pair is heard"), std::string::npos) << log;
    EXPECT_EQ (log.find ("ch=0 came out silent"), std::string::npos) << log;
    ASSERT_GT (out.numSamples, 0);
    // Both sides carry the same tone: the right within 6 dB of the left.
    const auto level = [&out] (int ch) {
        double sum = 0.0;
        for (int i = 0; i < out.numSamples; ++i)
            sum += static_cast<double> (out.channel (ch)[i]) * out.channel (ch)[i];
        return 10.0 * std::log10 (sum / out.numSamples + 1e-30);
    };
    EXPECT_NEAR (level (1), level (0), 6.0) << log;
}
