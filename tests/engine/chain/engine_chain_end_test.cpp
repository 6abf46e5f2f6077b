// The chain end: the five-percent band around the target, the clean-up before a
// correction (tail trim, intro leveller), pre-looping, the correction's own generator
// and S-curve fades, the micro-drift finaliser's seeds, and writing into an output that
// already has a length.

#include "engine/chain/chain_test_support.h"
#include "modules/spectral/paulstretch.h"
#include "dsp/signal_analysis.h"

#include <cmath>

using namespace chain_test;

namespace
{
class ChainEnd : public ChainTest
{
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        if (! havePaulstretch())
            GTEST_SKIP() << "no paulstretch module in this build";
    }

    /** Loads the samples exactly as both channels of a stereo input. */
    void loadStereo (const std::vector<float>& samples, int rate)
    {
        std::vector<float> interleaved (2 * samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            interleaved[2 * i] = interleaved[2 * i + 1] = samples[i];
        const std::string path = folder + "/stereo" + std::to_string (loads++) + ".wav";
        fixtures::writeWavWithClaim (path, rate, 2, interleaved, static_cast<unsigned> (samples.size()));
        ASSERT_EQ (engine.loadAudio (path.c_str()), 0);
        ASSERT_EQ (engine.getNumSamples(), static_cast<int64_t> (samples.size()));
    }
};

/** A steady tone with a quieter stretch of `quietBlocks` half-second blocks at `from`. */
std::vector<float> toneWithQuietBlocks (int seconds, int from, int quietBlocks, float quietGain)
{
    auto x = toneSamples (kRate, 1, seconds * kRate);
    for (int i = from * kRate / 2; i < (from + quietBlocks) * kRate / 2; ++i)
        x[static_cast<size_t> (i)] *= quietGain;
    return x;
}

/** A 20 s tone whose first 20 blocks are quiet except `count` blocks from `from` on. */
std::vector<float> quietIntroWithLoudBlocks (int from, int count)
{
    auto x = toneWithQuietBlocks (20, 0, 20, 0.02f);
    for (int i = from * kRate / 2; i < (from + count) * kRate / 2; ++i)
        x[static_cast<size_t> (i)] *= 50.0f;
    return x;
}

/** The rising half of the chain end's S-curve fade, applied to both ends. */
void sCurve (float* x, int n, int f)
{
    for (int k = 0; k < f; ++k)
    {
        const float g = (1.0f / (1.0f + std::exp (-(12.0f * static_cast<float> (k) / static_cast<float> (f) - 6.0f))) - 0.002472623f)
            / 0.9950548f;
        x[k] *= g;
        x[n - 1 - k] *= g;
    }
}
} // namespace

TEST_F (ChainEnd, OnlyOutputsMoreThanFivePercentOffTheTargetChangeLengthButAStereoOutputIsNeverShort)
{
    // 100 s at 10 kHz: a target of exactly 1,000,000 samples. One channel of a stereo
    // input: the stereo road cuts both channels to the target afterwards, and pads one
    // that ends short with silence, so any output short by more than the 10 ms that the
    // master fade's very end covers is stretched.
    constexpr int rate = 10000;
    const float minutes = 100.0f / 60.0f;
    ASSERT_TRUE (targetIs (minutes, rate, 1000000));
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    struct Case
    {
        int n;
        int64_t expected;
        const char* line;
    } cases[] = {
        { 1050000, 1050000, nullptr },
        { 1050001, 1000000, "[Vantelo:Chain] DURATION: Truncated from 105.00s to 100.00s\n" },
        { 999900, 999900, nullptr },
        { 999899, 1000000, "[Vantelo:Chain] DURATION: output 99.99s < target 100.00s, applying paulstretch correction (1.00x)\n" },
        { 950000, 1000000, "[Vantelo:Chain] DURATION: output 95.00s < target 100.00s, applying paulstretch correction (1.05x)\n" },
    };
    for (const auto& c : cases)
    {
        loadStereo (toneSamples (rate, 1, c.n), rate);
        engine.clearOutputBuffer();
        const std::string log = run ({ "micro_drift" }, {}, minutes);
        EXPECT_EQ (engine.getOutputNumSamples(), c.expected) << c.n;
        if (c.line != nullptr)
        {
            EXPECT_NE (log.find (c.line), std::string::npos) << c.n << "\n" << log;
            // Cut or stretched, the output fades out to its last sample.
            EXPECT_LT (std::abs (output().back()), 1e-3f) << c.n;
        }
        else
            EXPECT_EQ (log.find ("DURATION"), std::string::npos) << c.n << "\n" << log;
    }
}

TEST_F (ChainEnd, QuietTailsAreTrimmedAndLongQuietIntrosLevelledBeforeTheCorrection)
{
    // Each input is corrected to 1.5 times its length; the lines tell what was cleaned.
    struct Case
    {
        const char* what;
        std::vector<float> input;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        { "quiet last quarter",
          toneWithQuietBlocks (8, 12, 4, 0.002f),
          { "[Vantelo:Chain] DURATION: trimmed tail 8.00s → 6.00s (removed 2.00s, body=" },
          { "intro leveler" } },
        { "quiet last 40 %: at most 30 % goes",
          toneWithQuietBlocks (8, 10, 6, 0.002f),
          { "[Vantelo:Chain] DURATION: trimmed tail 8.00s → 5.60s (removed 2.40s, body=" },
          {} },
        { "intro of 20 quiet blocks",
          toneWithQuietBlocks (20, 0, 20, 0.02f),
          { "[Vantelo:Chain] DURATION: intro leveler — body@10.0s, 100.0% boosted (offline 2-pass, max +12dB, asymmetric)\n" },
          { "trimmed tail" } },
        { "a single loud block does not end the intro", quietIntroWithLoudBlocks (6, 1), { "intro leveler — body@10.0s" }, {} },
        { "two consecutive loud blocks do", quietIntroWithLoudBlocks (12, 2), { "intro leveler — body@6.0s" }, {} },
        { "an intro of 9 blocks stays", toneWithQuietBlocks (20, 0, 9, 0.02f), {}, { "intro leveler" } },
    };
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    for (const auto& c : cases)
    {
        load (c.input, kRate);
        engine.clearOutputBuffer();
        const float minutes = 1.5f * static_cast<float> (c.input.size()) / kRate / 60.0f;
        const std::string log = run ({ "micro_drift" }, {}, minutes);
        for (const char* line : c.present)
            EXPECT_NE (log.find (line), std::string::npos) << c.what << "\n" << log;
        for (const char* line : c.absent)
            EXPECT_EQ (log.find (line), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE (log.find ("(direct-to-mmap, saved ~0 MB)"), std::string::npos) << c.what;
    }
}

TEST_F (ChainEnd, AVeryShortOutputIsLoopedSoTheStretchNeverExceedsFifty)
{
    // One second for two minutes: 120 times, so it is looped to T / 50 first.
    load (toneSamples (kRate, 1, kRate), kRate);
    const std::string log = run ({}, {}, 2.0f);
    EXPECT_NE (log.find ("[Vantelo:Chain] DURATION: output 1.00s < target 120.00s, applying paulstretch correction (120.00x)\n"),
               std::string::npos)
        << log;
    EXPECT_NE (log.find ("[Vantelo:Chain] DURATION: pre-looped to 2.40s, correction now 50.00x\n"), std::string::npos) << log;
    EXPECT_NE (log.find ("[Vantelo:Chain] Applied micro_drift finalizer in-place (position 99)\n"), std::string::npos) << log;
    // The channel keeps the target's length; the stretch's own length (its frames over
    // 2.4 s less one window) decides where the sound ends.
    EXPECT_NE (log.find ("[Vantelo:Chain] === CHAIN DONE (direct-to-mmap) === "), std::string::npos) << log;
    EXPECT_EQ (engine.getOutputNumSamples(), 960000);
}

TEST_F (ChainEnd, CorrectionStretchesWithItsOwnGeneratorStraightIntoTheOutputThenFadesAndLimits)
{
    // A steady three-second tone: nothing to trim, level or smooth, so the correction
    // stretches the chain output as it is. 0.09375 minutes are 45,000 samples.
    const auto input = toneSamples (kRate, 1, 3 * kRate);
    load (input, kRate);
    const int T = 45000;
    const float minutes = 0.09375f;
    ASSERT_TRUE (targetIs (minutes, kRate, T));
    const uint64_t seed = 0xfffffffaull; // the correction seed wraps to 99993
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    const std::string log = run ({ "micro_drift" }, {}, minutes, seed);
    ASSERT_NE (log.find ("(attenuated 0.0%)"), std::string::npos) << log;
    ASSERT_EQ (log.find ("trimmed tail"), std::string::npos) << log;

    std::vector<float> expected (static_cast<size_t> (T), 0.0f);
    auto module = ModuleRegistry::create ("paulstretch");
    auto* stretch = dynamic_cast<PaulstretchModule*> (module.get());
    ASSERT_NE (stretch, nullptr);
    ModuleParams bundle;
    bundle.stretchFactor = static_cast<float> (T) / static_cast<float> (input.size());
    bundle.windowSizeSec = 0.35f;
    bundle.segmentDurationSec = static_cast<float> (input.size()) / kRate;
    bundle.wholeInput = true;
    bundle.chaos = 50;
    bundle.brightness = 0;
    Rng rng (99993u);
    const int N = stretch->processInto (expected.data(), T, input.data(), static_cast<int> (input.size()), kRate, bundle, rng, {});
    ASSERT_GT (N, T / 2);
    sCurve (expected.data(), N, std::min (N / 4, 28000));
    vantelo::softLimit (expected.data(), N, kRate);

    const auto out = output();
    ASSERT_EQ (out.size(), expected.size());
    EXPECT_EQ (out, expected);
    EXPECT_LT (std::abs (out.front()), 1e-6f);
    EXPECT_LT (std::abs (out[static_cast<size_t> (N - 1)]), 1e-6f);
}

TEST_F (ChainEnd, FinaliserDrawsFromAnUnmixedSeedTextPerChannelUnlessTheChainHasMicroDrift)
{
    const auto input = toneSamples (kRate, 1, kRate);
    load (input, kRate);
    auto drift = ModuleRegistry::create ("micro_drift");
    ASSERT_NE (drift, nullptr);
    // Channel 1 of a mono input reads channel 0 and writes over it, with its own seed.
    for (int ch : { 0, 1 })
    {
        run ({}, {}, 0.0f, 12345, ch);
        ModuleParams params;
        params.chaos = 50;
        Rng rng (fnv1a ("12345:micro_drift:99:" + std::to_string (ch)));
        ModuleResult finished = drift->process (input.data(), kRate, kRate, params, rng, {});
        ASSERT_EQ (finished.numSamples, kRate);
        std::vector<float> expected (finished.data, finished.data + finished.numSamples);
        finished.release();
        vantelo::softLimit (expected.data(), kRate, kRate);
        EXPECT_EQ (output(), expected) << "ch " << ch;
    }

    // With micro drift in the chain (here bypassed) nothing finishes the channel: only
    // the soft limit touches the input.
    const ScopedEnv bypassed ("VANTELO_BYPASS_MODULE", "micro_drift");
    const std::string log = run ({ "micro_drift" }, {}, 0.0f);
    EXPECT_EQ (log.find ("finalizer"), std::string::npos);
    std::vector<float> limited = input;
    vantelo::softLimit (limited.data(), kRate, kRate);
    EXPECT_EQ (output(), limited);
}

TEST_F (ChainEnd, AMonoResultThatNeedsNoCorrectionFadesInAndOutAlongTheSCurveAndLastsTheTarget)
{
    // Nothing else follows the chain end on one channel, so a result the correction did
    // not fade gets the same S-curve here, and the exact length asked for: at the target,
    // cut to it from within the band or beyond it (where the S-curve replaces the cut's
    // straight fade-out), or padded with silence from within the band.
    const int T = 45000;
    const float minutes = 0.09375f;
    ASSERT_TRUE (targetIs (minutes, kRate, T));
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    for (const int n : { T, 47000, 60000, 43000 })
    {
        const auto input = toneSamples (kRate, 1, n);
        load (input, kRate);
        engine.clearOutputBuffer();
        run ({ "micro_drift" }, {}, minutes);
        const int length = std::min (n, T);
        std::vector<float> expected (input.begin(), input.begin() + length);
        sCurve (expected.data(), length, std::min (length / 4, 28000));
        vantelo::softLimit (expected.data(), length, kRate);
        expected.resize (static_cast<size_t> (T), 0.0f);
        const auto out = output();
        ASSERT_EQ (out.size(), expected.size()) << n;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << n << " at " << i;
    }
}

TEST_F (ChainEnd, AMonoResultShortOfItsTargetByMoreThanItsClosingFadeIsStretchedNotPadded)
{
    // 80 s at 8 kHz: 5 % of the target (4 s) is more than the closing fade (3.5 s). Padded
    // with silence, an output 3.75 s short would play near-silence before the fade; one
    // 3 s short hides its silence in the fade and stays as it was.
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    const float minutes = 80.0f / 60.0f;
    const int target = 80 * kRate, fade = 3.5 * kRate;
    ASSERT_TRUE (targetIs (minutes, kRate, target));
    for (const int n : { target - 30000, target - 24000 })
    {
        load (toneSamples (kRate, 1, n), kRate);
        engine.clearOutputBuffer();
        const std::string log = run ({ "micro_drift" }, {}, minutes);
        const bool stretched = target - n > fade;
        EXPECT_EQ (log.find ("applying paulstretch correction") != std::string::npos, stretched) << n << "\n" << log;
        const std::vector<float> out = output();
        ASSERT_EQ (out.size(), static_cast<size_t> (target)) << n;
        // Quiet 0.1-s windows from the last 10 s to the closing fade.
        int quiet = 0;
        for (int s = target - 10 * kRate; s + kRate / 10 <= target - fade; s += kRate / 10)
        {
            double sum = 0.0;
            for (int i = s; i < s + kRate / 10; ++i)
                sum += static_cast<double> (out[static_cast<size_t> (i)]) * out[static_cast<size_t> (i)];
            quiet += std::sqrt (sum / (kRate / 10)) < 1e-3;
        }
        EXPECT_EQ (quiet, 0) << n;
    }
}

TEST_F (ChainEnd, AStereoResultShortOfItsTargetHoldsItsSoundToTheFade)
{
    // 60 s at 8 kHz through the whole stereo road. Padded with silence, an output 4 %
    // short stopped dead 2.4 s before the end and the master fade faded the silence; one
    // 1 % short stopped under the fade's middle. Stretched, the sound runs to the end.
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    const int target = 60 * kRate;
    const char* chain[] = { "micro_drift" };
    for (const int n : { target - target / 25, target - target / 100 })
    {
        loadStereo (toneSamples (kRate, 1, n), kRate);
        ASSERT_EQ (engine.generatePro (chain, 1, 50, 0, 1.0f, 12345, nullptr, nullptr), 0) << n;
        ASSERT_EQ (engine.getOutputNumSamples(), target) << n;
        for (int c = 0; c < 2; ++c)
        {
            // No half second under -100 dBFS: the master fade's own ends stay under it for
            // about 0.4 s, padding for as long as it lasts and the fade's end after it.
            const std::vector<float> out = output (c);
            int run = 0, longest = 0;
            for (const float x : out)
                longest = std::max (longest, run = std::abs (x) < 1e-5f ? run + 1 : 0);
            EXPECT_LT (longest, kRate / 2) << n << " ch " << c;
        }
    }
}

TEST_F (ChainEnd, AMonoFreezeOfTheTargetLengthStartsAndEndsInSilence)
{
    // A freeze makes exactly the target length: no correction runs, and before this
    // the result started and stopped at full level.
    auto input = toneSamples (kRate, 1, 2 * kRate);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] *= std::exp (-2.0f * static_cast<float> (i) / kRate);
    load (input, kRate);
    const float minutes = 0.5f;
    ASSERT_TRUE (targetIs (minutes, kRate, 30 * kRate));
    const std::string log = run (
        { "spectral_freeze" }, { { "spectral_freeze", { { "freeze_duration", { 30.0f, 30.0f } } } } }, minutes);
    ASSERT_EQ (log.find ("DURATION"), std::string::npos) << log;
    const auto out = output();
    ASSERT_EQ (out.size(), static_cast<size_t> (30 * kRate));
    const auto rmsDb = [&out] (size_t from, size_t count) {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i)
            sum += static_cast<double> (out[i]) * out[i];
        return 10.0 * std::log10 (std::max (sum / static_cast<double> (count), 1e-30));
    };
    const size_t edge = kRate / 100;
    const double body = rmsDb (out.size() / 4, out.size() / 2);
    EXPECT_LT (rmsDb (0, edge), body - 40.0);
    EXPECT_LT (rmsDb (out.size() - edge, edge), body - 40.0);
    // The fade takes 3.5 s and no more.
    EXPECT_GT (rmsDb (4 * kRate, kRate), body - 6.0);
}

TEST_F (ChainEnd, AnOutputThatAlreadyHasALengthKeepsIt)
{
    load (toneSamples (kRate, 1, kRate), kRate);
    // 1/256 minute: 1875 samples, shorter than the half-second fade of a longer write.
    ASSERT_TRUE (targetIs (1.0f / 256.0f, kRate, 1875));
    run ({}, {}, 1.0f / 256.0f);
    ASSERT_EQ (engine.getOutputNumSamples(), 1875);
    std::string log = run ({}, {}, 0.0f);
    EXPECT_NE (log.find ("=== CHAIN DONE === 1875 samples (0.23s) ch=0\n"), std::string::npos) << log;
    auto out = output();
    ASSERT_EQ (out.size(), 1875u);
    EXPECT_GT (std::abs (out[100]) + std::abs (out[101]) + std::abs (out[102]), 0.0f);
    EXPECT_LT (std::abs (out.back()), 1e-3f); // faded out over the whole written length

    // A longer output is padded with silence after the chain output.
    engine.clearOutputBuffer();
    run ({ "paulstretch" }, {}, 0.0f);
    const int64_t longer = engine.getOutputNumSamples();
    ASSERT_GT (longer, 2 * kRate);
    run ({}, {}, 0.0f);
    out = output();
    ASSERT_EQ (static_cast<int64_t> (out.size()), longer);
    float sound = 0.0f, after = 0.0f;
    for (size_t i = 0; i < static_cast<size_t> (kRate); ++i)
        sound = std::max (sound, std::abs (out[i]));
    for (size_t i = kRate; i < out.size(); ++i)
        after = std::max (after, std::abs (out[i]));
    EXPECT_GT (sound, 0.1f);
    EXPECT_EQ (after, 0.0f);
}

TEST_F (ChainEnd, WithoutCorrectionTheChainOutputFillsAtMostTheTargetAndTheChannel)
{
    const auto input = toneSamples (kRate, 1, kRate);
    load (input, kRate);
    ASSERT_TRUE (targetIs (0.025f, kRate, 12000));
    // Channel 0 sizes a shorter earlier output to the target (1.5 s); channel 1 writes
    // no further than the channel it is given.
    struct Case
    {
        int ch;
        int64_t expected;
    } cases[] = { { 0, 12000 }, { 1, 1875 } };
    for (const auto& c : cases)
    {
        engine.clearOutputBuffer();
        run ({}, {}, 1.0f / 256.0f); // an earlier output of 1875 samples
        ASSERT_EQ (engine.getOutputNumSamples(), 1875);
        const ScopedEnv bypass ("VANTELO_BYPASS_CORRECTION", "1");
        const std::string log = run ({}, {}, 0.025f, 12345, c.ch);
        EXPECT_NE (
            log.find ("[Vantelo:Chain] DEBUG BYPASS: writing chain output 1.00s directly (target 1.50s — file will be short)\n"),
            std::string::npos)
            << log;
        // The chain output goes in unchanged (no finaliser, fade or limit), silence after it.
        const auto out = output();
        ASSERT_EQ (static_cast<int64_t> (out.size()), c.expected) << c.ch;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], i < input.size() ? input[i] : 0.0f) << c.ch << " at " << i;
    }
}

TEST_F (ChainEnd, AnOutputThatReachesTheTargetOnlyThroughAQuietTailIsStretchedFromItsContent)
{
    // A delay's or a reverb's dying echoes can carry a chain output to about the target:
    // kept, they would play as a near-silent stretch before the fade. The content is
    // stretched to the target instead; an output whose tail is sound stays as it was.
    const ScopedEnv noFinaliser ("VANTELO_BYPASS_MODULE", "micro_drift");
    const float minutes = 20.0f / 60.0f;
    const int target = 20 * kRate;
    struct Case
    {
        const char* what;
        std::vector<float> input;
        bool stretched;
    } cases[] = {
        { "the target's length, its last 30 % quiet", toneWithQuietBlocks (20, 28, 12, 0.002f), true },
        { "4 % over the target, its last 9 s quiet", toneWithQuietBlocks (20, 40 - 18, 18, 0.002f), true },
        { "4 % short, its last 30 % quiet", toneWithQuietBlocks (19, 27, 11, 0.002f), true },
        { "the target's length, sound to the end", toneWithQuietBlocks (20, 10, 4, 0.002f), false },
    };
    cases[1].input.resize (static_cast<size_t> (target * 104 / 100), 0.0f);
    for (const auto& c : cases)
    {
        load (c.input, kRate);
        engine.clearOutputBuffer();
        const std::string log = run ({ "micro_drift" }, {}, minutes);
        EXPECT_EQ (log.find ("trimmed tail") != std::string::npos, c.stretched) << c.what << "\n" << log;
        if (! c.stretched)
            continue;
        EXPECT_NE (log.find ("applying paulstretch correction"), std::string::npos) << c.what << "\n" << log;
        ASSERT_EQ (engine.getOutputNumSamples(), target) << c.what;
        // From the middle to the closing fade every 0.1 s holds sound.
        const std::vector<float> out = output();
        const float* x = out.data();
        for (int s = target / 2; s + kRate / 10 <= target - 4 * kRate; s += kRate / 10)
        {
            double sum = 0.0;
            for (int i = s; i < s + kRate / 10; ++i)
                sum += static_cast<double> (x[i]) * x[i];
            ASSERT_GT (std::sqrt (sum / (kRate / 10)), 1e-2) << c.what << " at " << static_cast<double> (s) / kRate << " s";
        }
    }
}
