// The stereo mastering stages one by one: loudness, correlation, balance, bass mono,
// final ceiling, look-ahead limiter and master fade.

#include "engine/render/mastering_stages.h"
#include "engine/render/mastering_test_support.h"
#include "dsp/signal_analysis.h"
#include "render/dc_offset.h"
#include "render/true_peak.h"
#include "support/scoped_settings.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include <juce_dsp/juce_dsp.h>

using namespace vantelo;
using namespace mastering_test;

namespace
{
double ratioDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace

TEST (MasterLoudness, MeasuresGatedKWeightedLoudness)
{
    // A 1 kHz sine of amplitude 0.1: -23.01 LUFS on the standard curve; this shelf design
    // lifts 1 kHz by 0.44 dB where the standard's lifts it by 0.69. Silence reads -100; a
    // short channel is measured as a whole.
    const auto tone = sine (96000, 48000, 1000.0, 0.1);
    EXPECT_NEAR (measureChannelLoudness (tone.data(), 96000, 48000), -23.26f, 0.05f);
    EXPECT_NEAR (measureChannelLoudness (tone.data(), 9600, 48000), -23.26f, 0.05f);
    const std::vector<float> silence (96000, 0.0f);
    EXPECT_EQ (measureChannelLoudness (silence.data(), 96000, 48000), -100.0f);

    // The relative gate drops a long quiet stretch from the average.
    auto mixed = sine (48000 * 4, 48000, 1000.0, 0.1);
    for (size_t i = 48000; i < mixed.size(); ++i)
        mixed[i] *= 0.01f; // three seconds 40 dB down
    EXPECT_NEAR (measureChannelLoudness (mixed.data(), 48000 * 4, 48000), -23.26f, 1.0f);
}

TEST (MasterLoudness, ReadsChannelsTogetherAsAStereoMeterDoes)
{
    // A 1 kHz sine reads -23.26 LUFS at amplitude 0.1. One channel reads as the channel
    // meter; two equal ones 3 dB louder; and where one channel is loud for a second and
    // faint around it while the other holds a middle level, the gates see the channels'
    // sum: every block passes, where the loud channel gated on its own would drop all
    // but its loud second and read 8 dB louder. Shorter than a block, the channels'
    // powers are summed over all their samples.
    const int rate = 48000, n = 10 * rate;
    const auto at = [] (double lufs) { return 0.1 * std::pow (10.0, (lufs + 23.26) / 20.0); };
    const auto power = [] (double lufs) { return std::pow (10.0, lufs / 10.0); };
    auto burst = sine (n, rate, 1000.0, at (-20.0));
    for (int i = 0; i < n; ++i)
        if (i < 4 * rate || i >= 5 * rate)
            burst[static_cast<size_t> (i)] *= static_cast<float> (at (-45.0) / at (-20.0));
    const auto middle = sine (n, rate, 1000.0, at (-33.0)), tone = sine (n, rate, 1000.0, 0.1);
    struct Case
    {
        const char* name;
        const std::vector<float>&left, &right;
        int channels;
        double whole, quarterSecond; // expected LUFS
    };
    const Case cases[] = {
        { "one channel",
          burst,
          burst,
          1,
          measureChannelLoudness (burst.data(), n, rate),
          measureChannelLoudness (burst.data(), rate / 4, rate) },
        { "two equal channels", tone, tone, 2, -23.26 + 3.01, -23.26 + 3.01 },
        { "loud second in one channel",
          burst,
          middle,
          2,
          10.0 * std::log10 ((power (-20.0) + 9.0 * power (-45.0)) / 10.0 + power (-33.0)),
          10.0 * std::log10 (power (-45.0) + power (-33.0)) },
    };
    for (const Case& c : cases)
    {
        const float* channels[2] = { c.left.data(), c.right.data() };
        EXPECT_NEAR (measureLinkedLoudness (channels, c.channels, n, rate), c.whole, 0.3) << c.name;
        EXPECT_NEAR (measureLinkedLoudness (channels, c.channels, rate / 4, rate), c.quarterSecond, 0.3) << c.name;
    }
}

TEST (MasterLoudness, LoudestChannelSetsTheLinkedGainAndPeaksStayUnderTheCeiling)
{
    Stereo s { noise (96000, 0.05), std::vector<float> (96000, 0.0f), 48000 };
    const std::string log = stderrOf ([&] { stereoLufsNormalize (s.signal()); });
    EXPECT_NE (log.find ("[Vantelo:Stereo] Stereo-linked LUFS: measured"), std::string::npos);
    EXPECT_NEAR (measureChannelLoudness (s.left.data(), 96000, 48000), -16.0f, 0.3f);
    EXPECT_EQ (peakOf (s.right), 0.0f);

    // Sparse loud clicks over quiet noise: the gain pushes them far over the ceiling and
    // the limiters bring them back.
    Stereo clicks { noise (96000, 0.01, 3u), noise (96000, 0.01, 4u), 48000 };
    for (size_t i = 1000; i < 96000; i += 9000)
        clicks.left[i] = clicks.right[i + 1] = 0.8f;
    const std::string limited = stderrOf ([&] { stereoLufsNormalize (clicks.signal()); });
    EXPECT_NE (limited.find ("Soft peak limiter: max reduction"), std::string::npos) << limited;
    EXPECT_LE (std::max (peakOf (clicks.left), peakOf (clicks.right)), kMinusOneDbfs);
}

TEST (MasterLoudness, QuietOutputsAreRaisedWithoutACliffAndSilenceIsLeftAlone)
{
    // A 1 kHz sine reads -23.26 LUFS at amplitude 0.1. Just over the -70 LUFS gate an
    // output reaches the target; just under it, it is measured over all its blocks and
    // gets the gain of one at the gate (54 dB), so it lands as far under the target as it
    // was under the gate, and a near-silent floor is raised no more than that. At -100
    // LUFS and below nothing is changed or logged.
    struct Case
    {
        double lufs; // of the sine, both channels
        float measured; // what the meter reads before the stage
        float expected; // after the stage; NAN: untouched
    };
    for (const Case c : { Case { -69.0, -69.0f, -16.0f },
                          Case { -71.0, -71.0f, -17.0f },
                          Case { -93.7, -93.7f, -39.7f },
                          Case { -101.0, -100.0f, NAN } })
    {
        const double amplitude = 0.1 * std::pow (10.0, (c.lufs + 23.26) / 20.0);
        Stereo s { sine (96000, 48000, 1000.0, amplitude), sine (96000, 48000, 1000.0, amplitude), 48000 };
        EXPECT_NEAR (measureChannelLoudness (s.left.data(), 96000, 48000), c.measured, 0.1f) << c.lufs;
        const auto before = s.left;
        const std::string log = stderrOf ([&] { stereoLufsNormalize (s.signal()); });
        if (std::isnan (c.expected))
        {
            EXPECT_EQ (log, "") << c.lufs;
            EXPECT_EQ (s.left, before) << c.lufs;
            continue;
        }
        EXPECT_NE (log.find ("Stereo-linked LUFS: measured"), std::string::npos) << c.lufs;
        EXPECT_NEAR (measureChannelLoudness (s.left.data(), 96000, 48000), c.expected, 0.1f) << c.lufs;
        EXPECT_NEAR (measureChannelLoudness (s.right.data(), 96000, 48000), c.expected, 0.1f) << c.lufs;
    }

    // Digital silence, and a channel that is silent beside a quiet one.
    Stereo silent { std::vector<float> (96000, 0.0f), std::vector<float> (96000, 0.0f), 48000 };
    EXPECT_EQ (stderrOf ([&] { stereoLufsNormalize (silent.signal()); }), "");
    EXPECT_EQ (peakOf (silent.left), 0.0f);
    Stereo lopsided { sine (96000, 48000, 1000.0, 1e-4), std::vector<float> (96000, 0.0f), 48000 };
    stereoLufsNormalize (lopsided.signal());
    EXPECT_TRUE (std::isfinite (measureChannelLoudness (lopsided.left.data(), 96000, 48000)));
    EXPECT_NEAR (measureChannelLoudness (lopsided.left.data(), 96000, 48000), -83.26f + 54.0f, 0.1f);
    EXPECT_EQ (peakOf (lopsided.right), 0.0f);
}

TEST (MasterLoudness, AChainsOwnLossIsMadeUpAsFarAsTheInputsLoudnessAllows)
{
    // An output at -93.7 LUFS: from a take at a working level (-30 LUFS) the chain lost the
    // level, and the sequence brings it to the target; from a take of near-silence (-80
    // LUFS), or with no input loudness known, it gets the 54 dB of an output at the gate.
    struct Case
    {
        float inputLoudness;
        float expected;
    };
    constexpr int rate = 8000, n = 40 * rate;
    for (const Case c : { Case { -30.0f, -16.0f }, Case { -80.0f, -39.7f }, Case { -100.0f, -39.7f } })
    {
        const double amplitude = 0.1 * std::pow (10.0, (-93.7 + 23.26) / 20.0);
        Stereo s { sine (n, rate, 1000.0, amplitude), sine (n, rate, 1000.0, amplitude), rate };
        const float before = measureChannelLoudness (s.left.data(), n, rate);
        stderrOf ([&] { masterStereo (s.signal(), SpectralProfile {}, 0, {}, c.inputLoudness); });
        // The master fade takes a little of the average; the gain is what is checked.
        const float after = measureChannelLoudness (s.left.data() + 4 * rate, n - 8 * rate, rate);
        EXPECT_NEAR (after, c.expected, 0.3f) << c.inputLoudness << " (from " << before << ")";
    }
}

TEST (MasterLoudness, TheFinishedResultReadsTheLoudnessTheStageAimedAt)
{
    // 40 s at 16 kHz: a loud onset over the first 3 s (the stretched strike the gain is
    // read from) before a body 20 dB under it, as a one-shot stretched into a result. The
    // fade-in takes the onset; what is left must still read -16 LUFS with its true peak at
    // or under the ceiling: by a plain gain where the body leaves room, through the
    // limiter where clicks 20 dB over it do not. A steady body is left exactly as the
    // stages left it, and a silent side stays silent. The loudness the sequence returns is
    // the finished result's own, within a hundredth of a dB (the ceiling after the DC guard,
    // which the clicks' offset wakes, takes a few thousandths): no one need read it again.
    constexpr int rate = 16000, n = 40 * rate;
    struct Case
    {
        const char* name;
        double onset; // amplitude over the first 3 s; the body's is 0.05
        float click; // every 4001st sample of the body, when not 0
        bool lopsided; // the right channel silent
        const char* logged; // what the last stage logs; nullptr: nothing
    };
    for (const Case c : { Case { "onset", 0.5, 0.0f, false, "raised" },
                          Case { "onset 6 dB over the body", 0.1, 0.0f, false, "raised" },
                          Case { "onset, one side", 0.5, 0.0f, true, "raised" },
                          Case { "onset, clicks", 0.5, 0.5f, false, "(peaks limited)" },
                          Case { "steady", 0.05, 0.0f, false, nullptr } })
    {
        Stereo s { sine (n, rate, 440.0, 0.05), sine (n, rate, 440.0, 0.05, 0.3), rate };
        for (int i = 0; i < 3 * rate; ++i)
        {
            s.left[static_cast<size_t> (i)] *= static_cast<float> (c.onset / 0.05);
            s.right[static_cast<size_t> (i)] *= static_cast<float> (c.onset / 0.05);
        }
        for (int i = 4 * rate; c.click != 0.0f && i < n; i += 4001)
            s.left[static_cast<size_t> (i)] = s.right[static_cast<size_t> (i)] = c.click;
        if (c.lopsided)
            std::fill (s.right.begin(), s.right.end(), 0.0f);
        std::optional<float> read;
        const std::string log = stderrOf ([&] { read = masterStereo (s.signal(), SpectralProfile {}, 0, {}); });
        const float loudness = std::max (measureChannelLoudness (s.left.data(), n, rate),
                                         measureChannelLoudness (s.right.data(), n, rate));
        // -16 LUFS, within the half LU that two meters' blocks and gates differ by.
        EXPECT_NEAR (loudness, -16.0f, 0.5f) << c.name << "\n" << log;
        ASSERT_TRUE (read.has_value()) << c.name;
        EXPECT_NEAR (*read, loudness, 0.01f) << c.name << "\n" << log;
        EXPECT_LE (std::max (linkedOversampledTruePeak (s.signal()), reconstructedTruePeak (s.signal())), kMinusOneDbfs) << c.name;
        const size_t line = log.find ("Loudness after the fade:");
        if (c.logged == nullptr)
        {
            EXPECT_EQ (line, std::string::npos) << c.name << "\n" << log;
        }
        else
        {
            EXPECT_NE (log.find (c.logged, line), std::string::npos) << c.name << "\n" << log;
        }
        if (c.lopsided) // bass mono lends it a little of the other side, no more
        {
            EXPECT_LT (rms (s.right), 0.1 * rms (s.left));
        }
    }
}

TEST (MonoResultLevel, OnlyResultsUnderTheFloorAreRaisedAndPeaksStayUnderTheCeiling)
{
    // RMS of a sine is amplitude / sqrt 2. A result at or over -40 dBFS RMS keeps its bits;
    // one under it reaches -40 (at most 54 dB up, so a near-silent floor stays quiet);
    // silence under -120 dBFS is left alone; a lone loud click caps the gain at the ceiling.
    const auto rmsDb = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x)
            sum += static_cast<double> (v) * v;
        return 10.0 * std::log10 (sum / static_cast<double> (x.size()));
    };
    struct Case
    {
        double rms; // dBFS of the sine
        double expected; // dBFS after; NAN: untouched
    };
    for (const Case c :
         { Case { -39.9, NAN }, Case { -40.1, -40.0 }, Case { -75.0, -40.0 }, Case { -100.0, -46.0 }, Case { -125.0, NAN } })
    {
        std::vector<float> x = sine (48000, 48000, 440.0, std::sqrt (2.0) * std::pow (10.0, c.rms / 20.0));
        const auto before = x;
        const std::string log = stderrOf ([&] { raiseQuietMono (x.data(), static_cast<int> (x.size())); });
        if (std::isnan (c.expected))
        {
            EXPECT_EQ (x, before) << c.rms;
            EXPECT_EQ (log, "") << c.rms;
            continue;
        }
        EXPECT_NEAR (rmsDb (x), c.expected, 0.01) << c.rms;
        EXPECT_NE (log.find ("Quiet mono result"), std::string::npos) << c.rms;
    }

    std::vector<float> click (48000, 0.0f);
    click[100] = 0.5f;
    raiseQuietMono (click.data(), static_cast<int> (click.size()));
    EXPECT_LE (peakOf (click), kMinusOneDbfs);
    EXPECT_GT (peakOf (click), 0.99f * kMinusOneDbfs);
}

TEST (MasterCorrelation, BoostsMidOnlyWhenStronglyOutOfPhase)
{
    // right = c * left + sqrt(1 - c^2) * an orthogonal tone has correlation c.
    struct Case
    {
        float corr;
        const char* amount;
    };
    for (const Case c : { Case { -0.5f, "7.5%" }, Case { -0.8f, "15.0%" }, Case { -0.2f, nullptr } })
    {
        Stereo s { sine (48000, 48000, 440.0, 0.3), {}, 48000 };
        const auto other = sine (48000, 48000, 440.0, 0.3, M_PI / 2.0);
        s.right.resize (48000);
        for (size_t i = 0; i < 48000; ++i)
            s.right[i] = c.corr * s.left[i] + std::sqrt (1.0f - c.corr * c.corr) * other[i];
        const std::string log = stderrOf ([&] { stereoCorrelationCheck (s.signal()); });
        char expected[64];
        std::snprintf (expected, sizeof (expected), "L/R correlation: %.3f\n", static_cast<double> (c.corr));
        EXPECT_NE (log.find (expected), std::string::npos) << log;
        if (c.amount != nullptr)
            EXPECT_NE (log.find (std::string ("Applied mid-boost (") + c.amount), std::string::npos) << log;
        else
            EXPECT_EQ (log.find ("mid-boost"), std::string::npos);
    }
    Stereo silent { std::vector<float> (100, 0.0f), sine (100, 48000, 440.0, 0.3), 48000 };
    EXPECT_EQ (stderrOf ([&] { stereoCorrelationCheck (silent.signal()); }), "");
}

TEST (MasterBalance, TrimsAtMostHalfADecibelASide)
{
    struct Case
    {
        float imbalanceDb, trimL, trimR;
        const char* log; // null: nothing logged
    };
    const Case cases[] = {
        { 0.05f, 0.0f, 0.0f, nullptr },
        { 0.6f, -0.3f, 0.3f, "[Vantelo:StereoBalance] L/R imbalance +0.60 dB → trim L -0.30 / R +0.30 dB (bounded ±0.5)\n" },
        { -3.0f,
          0.5f,
          -0.5f,
          "[Vantelo:StereoBalance] L/R imbalance -3.00 dB → trim L +0.50 / R -0.50 dB (bounded ±0.5) [CLAMPED — root-cause "
          "imbalance >1 dB]\n" },
    };
    for (const Case& c : cases)
    {
        const auto base = sine (4800, 48000, 440.0, 0.2);
        Stereo s { base, base, 48000 };
        const float g = std::pow (10.0f, c.imbalanceDb / 20.0f);
        for (auto& v : s.left)
            v *= g;
        const double leftBefore = rms (s.left), rightBefore = rms (s.right);
        const std::string log = stderrOf ([&] { stereoBalanceTrim (s.signal()); });
        EXPECT_EQ (log, c.log != nullptr ? c.log : "") << c.imbalanceDb;
        EXPECT_NEAR (ratioDb (rms (s.left) / leftBefore), c.trimL, 0.01) << c.imbalanceDb;
        EXPECT_NEAR (ratioDb (rms (s.right) / rightBefore), c.trimR, 0.01) << c.imbalanceDb;
    }
}

TEST (MasterBassMono, RemovesTheSideBelowTheCrossoverAndKeepsTheRest)
{
    // Pure side signals (left = -right); the middle second is measured, away from the ends.
    const int rate = 16000, n = 3 * rate;
    struct Case
    {
        double freqHz, minCutDb, maxCutDb;
    };
    for (const Case c : { Case { 60.0, 30.0, 200.0 }, Case { 150.0, 10.0, 200.0 }, Case { 2000.0, -0.5, 0.5 } })
    {
        Stereo s { sine (n, rate, c.freqHz, 0.5), {}, rate };
        s.right = s.left;
        for (auto& v : s.right)
            v = -v;
        const double before = rms (s.left, rate, 2 * rate);
        const std::string log = stderrOf ([&] { stereoBassMono (s.signal()); });
        EXPECT_EQ (log, "[Vantelo:Stereo] Applied bass mono-ification (<200Hz centered)\n");
        const double cut = -ratioDb (rms (s.left, rate, 2 * rate) / before);
        EXPECT_GE (cut, c.minCutDb) << c.freqHz;
        EXPECT_LE (cut, c.maxCutDb) << c.freqHz;
        // What is left stays a side signal: the mid is untouched.
        for (int i = rate; i < 2 * rate; i += 97)
            EXPECT_NEAR (s.left[static_cast<size_t> (i)], -s.right[static_cast<size_t> (i)], 1e-6f);
    }
}

TEST (MasterBassMono, IdenticalChannelsPassUnchanged)
{
    auto mono = noise (32000, 0.5);
    Stereo s { mono, mono, 16000 };
    stderrOf ([&] { stereoBassMono (s.signal()); });
    EXPECT_EQ (s.left, mono);
    EXPECT_EQ (s.right, mono);
}

TEST (MasterCeiling, ScalesAnInterSamplePeakDownToTheCeiling)
{
    // Quarter-rate sines at 45 degrees: every sample is the amplitude times 0.707, under
    // the ceiling, but the curve between them rises to the amplitude. The cubic estimate
    // reads 1.07 dB low there: at amplitude 0.99 it saw no need to scale and the file
    // held -0.09 dBTP. Scaled, the sine itself (not only a meter's reading) stays under.
    for (const double amplitude : { 1.1, 0.99 })
    {
        const auto original = sine (4800, 48000, 12000.0, amplitude, M_PI / 4.0);
        Stereo s { original, std::vector<float> (4800, 0.0f), 48000 };
        ASSERT_LE (peakOf (s.left), kMinusOneDbfs);
        const std::string log = stderrOf ([&] { stereoFinalCeiling (s.signal()); });
        EXPECT_NE (log.find ("→ scaled by"), std::string::npos) << amplitude << log;
        // The sine starts and ends with a step, which a long filter reads ringing above
        // the four-times interpolator: that reading sets the gain.
        EXPECT_NEAR (reconstructedTruePeak (s.signal()), kMinusOneDbfs, 2e-6f) << amplitude;
        EXPECT_LE (oversampledTruePeak (s.left.data(), 4800), kMinusOneDbfs) << amplitude;
        const double gain = static_cast<double> (s.left[100]) / original[100];
        EXPECT_LE (amplitude * gain, kMinusOneDbfs) << amplitude;
    }
    Stereo s { sine (4800, 48000, 12000.0, 1.1, M_PI / 4.0), std::vector<float> (4800, 0.0f), 48000 };

    Stereo low { sine (4800, 48000, 440.0, 0.5), sine (4800, 48000, 440.0, 0.5), 48000 };
    EXPECT_NE (stderrOf ([&] { stereoFinalCeiling (low.signal()); }).find ("— OK"), std::string::npos);

    // Only the exact value "brickwall" selects the limiter.
    ScopedEnv env ("VANTELO_LIMITER_MODE", "Brickwall");
    EXPECT_EQ (stderrOf ([&] { stereoFinalCeiling (s.signal()); }).find ("Brickwall"), std::string::npos);
}

namespace
{
/** Raised-cosine fades of len samples at both ends: no step where the signal starts. */
void fadeEnds (std::vector<float>& x, int len)
{
    const int n = static_cast<int> (x.size());
    for (int i = 0; i < len; ++i)
    {
        const float w = static_cast<float> (0.5 - 0.5 * std::cos (M_PI * i / len));
        x[static_cast<size_t> (i)] *= w;
        x[static_cast<size_t> (n - 1 - i)] *= w;
    }
}

/** The largest magnitude of x rebuilt by the long filter (a 32-tap Kaiser-windowed sinc,
    beta 9), read at every 1/64 of a sample in double precision, tap by tap from its formula. */
double reconstructedByFormula (const std::vector<float>& x)
{
    const auto h = [] (double t) {
        const double w = t / 16.0;
        const double sinc = t == 0.0 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
        return sinc * std::cyl_bessel_i (0.0, 9.0 * std::sqrt (std::max (0.0, 1.0 - w * w))) / std::cyl_bessel_i (0.0, 9.0);
    };
    std::vector<double> taps (64 * 32);
    for (int r = 0; r < 64; ++r)
        for (int i = 0; i < 32; ++i)
            taps[static_cast<size_t> (r * 32 + i)] = h (r / 64.0 - (i - 15));
    const int n = static_cast<int> (x.size());
    double peak = 0.0;
    for (int k = 0; k < n; ++k)
        for (int r = 0; r < 64; ++r)
        {
            double y = 0.0;
            for (int i = 0; i < 32; ++i)
                if (k - 15 + i >= 0 && k - 15 + i < n)
                    y += taps[static_cast<size_t> (r * 32 + i)] * x[static_cast<size_t> (k - 15 + i)];
            peak = std::max (peak, std::abs (y));
        }
    return peak;
}
} // namespace

TEST (MasterCeiling, HoldsTheCeilingAsALongFilterReadsItNearHalfTheSampleRate)
{
    // A low tone and an equal one at 0.45 of the sample rate (a voice's hiss at 3.6 kHz
    // when recorded at 8 kHz): the cubic estimate and the four-times interpolator read it
    // 0.8 dB under what a long filter (and ffmpeg's meter) reads, so the old ceiling left
    // it at -0.3 dBTP. The ceiling must bring the rebuilt signal itself under -1 dBTP,
    // without taking more than a few hundredths of a dB.
    constexpr float fileCeiling = kMinusOneDbfs - 5.0f / 8388608.0f;
    std::vector<float> original (2000);
    for (size_t k = 0; k < original.size(); ++k)
        original[k] = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 0.05 * k) + 0.5 * std::sin (2.0 * M_PI * 0.45 * k + 1.309));
    fadeEnds (original, 300);
    const float oldReading = std::max (estimateTruePeak (original.data(), 2000), oversampledTruePeak (original.data(), 2000));
    for (float& v : original)
        v *= 0.88f / oldReading;
    const double rebuilt = reconstructedByFormula (original);
    ASSERT_GT (ratioDb (rebuilt / kMinusOneDbfs), 0.6);

    for (const int rate : { 8000, 44100 })
    {
        Stereo s { original, original, rate }; // dual mono
        ASSERT_LE (std::max (estimateTruePeak (s.left.data(), 2000), oversampledTruePeak (s.left.data(), 2000)), fileCeiling);
        const std::string log = stderrOf ([&] { stereoFinalCeiling (s.signal()); });
        const double gain = static_cast<double> (s.left[1000]) / original[1000];
        EXPECT_LE (rebuilt * gain, kMinusOneDbfs) << rate << log;
        EXPECT_GT (ratioDb (rebuilt * gain / kMinusOneDbfs), -0.02) << rate << log;
    }
}

TEST (MasterCeiling, LongFilterMeterReadsTheCrestOfASineAtEveryRate)
{
    // Faded sines in the pass band at a frequency that does not divide the rate: over a
    // second the rebuilt curve comes as close to the amplitude as it gets. At 192 kHz and
    // above a meter reads the samples, which here fall off the crests.
    for (const int rate : { 8000, 44100, 96000, 192000 })
    {
        const double freq = 0.2987 * rate;
        Stereo s { sine (rate, rate, freq, 0.5, 0.3), sine (rate, rate, freq, 0.25, 1.1), rate };
        fadeEnds (s.left, rate / 50);
        fadeEnds (s.right, rate / 50);
        const float reading = reconstructedTruePeak (s.signal());
        const float samples = std::max (peakOf (s.left), peakOf (s.right));
        if (rate >= 192000)
            EXPECT_EQ (reading, samples);
        else
            EXPECT_NEAR (ratioDb (reading / 0.5), 0.0, 0.02) << rate;

        // A floor above the reading leaves the filter unrun; one below it changes nothing.
        EXPECT_LE (reconstructedTruePeak (s.signal(), 0.6f), 0.6f) << rate;
        EXPECT_EQ (reconstructedTruePeak (s.signal(), 0.4f), reading) << rate;
    }

    // The meter against the formula where the curve leaves the samples far behind.
    std::vector<float> x (3000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float> (0.4 * std::sin (2.0 * M_PI * 0.11 * k) + 0.4 * std::sin (2.0 * M_PI * 0.47 * k + 0.5));
    fadeEnds (x, 300);
    Stereo near { x, std::vector<float> (3000, 0.0f), 44100 };
    EXPECT_NEAR (ratioDb (reconstructedTruePeak (near.signal()) / reconstructedByFormula (x)), 0.0, 0.002);

    // Silence and a lone click: the click rings through the filter's taps, no more.
    Stereo silent { std::vector<float> (1000, 0.0f), std::vector<float> (1000, 0.0f), 44100 };
    EXPECT_EQ (reconstructedTruePeak (silent.signal()), 0.0f);
    silent.left[500] = 0.5f;
    EXPECT_EQ (reconstructedTruePeak (silent.signal()), 0.5f);
}

TEST (MasterCeiling, LongFilterMeterReadsTheSameWhereverItsWorkIsCut)
{
    // A long signal is read in parts at once (halves, and groups of blocks taken in turn):
    // a burst in silence reads what the same burst reads in a short excerpt read whole,
    // bit for bit, wherever it falls against the cuts, and in either channel.
    const int n = 200000, rate = 44100;
    std::vector<float> burst (600);
    for (size_t k = 0; k < burst.size(); ++k)
        burst[k] = static_cast<float> (0.7 * std::sin (2.0 * M_PI * 0.37 * static_cast<double> (k))
                                       * std::sin (M_PI * static_cast<double> (k) / 600.0));
    // Each excerpt starts on a block of the long signal (1024 samples), so the two are
    // worked through alike; the burst keeps more than the filter's reach from its ends.
    for (const int at : { 1024 * 16 - 300, n / 2 - 300, 1024 * 97 + 5, n - 700 })
        for (const bool leftChannel : { true, false })
        {
            Stereo whole { std::vector<float> (n, 0.0f), std::vector<float> (n, 0.0f), rate };
            std::copy (burst.begin(), burst.end(), (leftChannel ? whole.left : whole.right).begin() + at);
            const int from = at / 1024 * 1024;
            Stereo excerpt { std::vector<float> (whole.left.begin() + from, whole.left.end()),
                             std::vector<float> (whole.right.begin() + from, whole.right.end()),
                             rate };
            excerpt.left.resize (std::min<size_t> (excerpt.left.size(), 4096));
            excerpt.right.resize (excerpt.left.size());
            for (const float floor : { 0.0f, 0.5f, 0.69f })
                EXPECT_EQ (reconstructedTruePeak (whole.signal(), floor), reconstructedTruePeak (excerpt.signal(), floor))
                    << at << (leftChannel ? " left" : " right") << " floor " << floor;
            EXPECT_EQ (linkedOversampledTruePeak (whole.signal()), linkedOversampledTruePeak (excerpt.signal())) << at;
        }
}

TEST (MasterCeiling, ReadingsBehindAWriterFromEitherEndAreTheFinishedSignalsOwn)
{
    // A writer copies a signal in over its old samples in steps, publishing each, from the
    // end or from the start; the readers behind it must read the finished signal exactly
    // as one pass after it does: steps shorter and longer than a tile, lengths off the
    // tiles, and a rate the long filter reads (44.1 kHz) beside one it does not.
    struct Case
    {
        int rate, n, step;
    };
    for (const Case c : { Case { 44100, 200003, 4096 }, Case { 44100, 3 * 32768 + 17, 100000 }, Case { 192000, 150001, 8192 } })
        for (const auto order : { TruePeakBehindWriter::Order::fromTheEnd, TruePeakBehindWriter::Order::fromTheStart })
        {
            const auto left = noise (c.n, 0.6, 7u), right = noise (c.n, 0.5, 8u);
            Stereo finished { left, right, c.rate };
            Stereo written { std::vector<float> (static_cast<size_t> (c.n), 0.9f),
                             std::vector<float> (static_cast<size_t> (c.n), -0.9f),
                             c.rate };
            const StereoSignal s = written.signal();
            TruePeakBehindWriter readings (s, 0.5f, order);
            const bool fromTheEnd = order == TruePeakBehindWriter::Order::fromTheEnd;
            for (int done = 0; done < c.n; done += c.step)
            {
                const int from = fromTheEnd ? std::max (0, c.n - done - c.step) : done,
                          to = fromTheEnd ? c.n - done : std::min (c.n, done + c.step);
                std::copy (left.begin() + from, left.begin() + to, written.left.begin() + from);
                std::copy (right.begin() + from, right.begin() + to, written.right.begin() + from);
                if (fromTheEnd)
                    readings.publish (from);
                else
                    readings.publishUpTo (to);
            }
            const std::string name = std::to_string (c.rate) + " " + std::to_string (c.n)
                + (fromTheEnd ? " from the end" : " from the start");
            ASSERT_TRUE (readings.finish (true)) << name;
            EXPECT_EQ (readings.estimate(), linkedTruePeak (finished.signal())) << name;
            EXPECT_EQ (readings.fourTimes(), linkedOversampledTruePeak (finished.signal())) << name;
            for (const float floor : { 0.5f, 0.59f })
                EXPECT_EQ (readings.reconstructed (floor), reconstructedTruePeak (finished.signal(), floor))
                    << name << " floor " << floor;
        }
}

TEST (MasterLimiter, LeavesQuietAudioAloneAndHoldsLoudAudioUnderTheCeiling)
{
    ScopedEnv env ("VANTELO_LIMITER_MODE", "brickwall");
    Stereo quiet { sine (48000, 48000, 440.0, 0.7), sine (48000, 48000, 550.0, 0.7), 48000 };
    const auto before = quiet.left;
    const std::string log = stderrOf ([&] { stereoFinalCeiling (quiet.signal()); });
    EXPECT_EQ (log, "[Vantelo:Stereo] Brickwall limiter: 0.0% samples reduced, max GR 0.00 dB, look-ahead 5ms, release 400ms\n");
    EXPECT_EQ (quiet.left, before);

    // Bursts far over full scale, and a steady tone inside the knee.
    Stereo loud { noise (48000, 0.3, 5u), noise (48000, 0.3, 6u), 48000 };
    for (int i = 12000; i < 14000; ++i)
        loud.left[static_cast<size_t> (i)] *= 6.0f;
    for (int i = 30000; i < 48000; ++i)
        loud.right[static_cast<size_t> (i)] = 0.87f * std::sin (0.05f * static_cast<float> (i));
    const auto original = loud.left;
    const std::string limited = stderrOf ([&] { stereoFinalCeiling (loud.signal()); });
    EXPECT_NE (limited.find ("samples reduced"), std::string::npos);
    EXPECT_LE (std::max (peakOf (loud.left), peakOf (loud.right)), kMinusOneDbfs);
    // The look-ahead has the gain down before the burst arrives, and the rest of the
    // noise before it passes untouched.
    for (int i = 11800; i < 12000; i += 10)
        EXPECT_LE (std::abs (loud.left[static_cast<size_t> (i)]), 0.6f * std::abs (original[static_cast<size_t> (i)]) + 1e-6f) << i;
    EXPECT_EQ (std::vector<float> (loud.left.begin(), loud.left.begin() + 10000),
               std::vector<float> (original.begin(), original.begin() + 10000));
}

TEST (MasterFade, FadesBothEndsAndStretchesOverAQuietTail)
{
    // 10 s: both fades are cut to a quarter of the length.
    const int rate = 8000;
    Stereo shortOne { std::vector<float> (10 * rate, 0.5f), std::vector<float> (10 * rate, 0.5f), rate };
    const std::string log = stderrOf ([&] { applyMasterFade (shortOne.signal(), 3.5f, 3.5f); });
    EXPECT_EQ (log, "[Vantelo:Stereo] Master fade: in=2.50s out=2.50s (sigmoid, post-ceiling)\n");
    EXPECT_LT (shortOne.left.front(), 1e-3f);
    EXPECT_LT (shortOne.right.back(), 1e-3f);
    EXPECT_NEAR (shortOne.left[5 * rate], 0.5f, 1e-6f);
    EXPECT_NEAR (shortOne.left[static_cast<size_t> (1.25 * rate)], 0.25f, 1e-3f); // the sigmoid's midpoint

    // 20 s of sound, then 20 s of silence: the fade-out covers 30 % of the length.
    Stereo tail { sine (40 * rate, rate, 300.0, 0.5), {}, rate };
    std::fill (tail.left.begin() + 20 * rate, tail.left.end(), 0.0f);
    tail.right = tail.left;
    const std::string longLog = stderrOf ([&] { applyMasterFade (tail.signal(), 3.5f, 3.5f); });
    EXPECT_EQ (longLog, "[Vantelo:Stereo] Master fade: in=3.50s out=12.00s (sigmoid, post-ceiling)\n");

    // A zero-length fade changes nothing at its end; three samples are left alone.
    Stereo flat { std::vector<float> (20 * rate, 0.5f), std::vector<float> (20 * rate, 0.5f), rate };
    stderrOf ([&] { applyMasterFade (flat.signal(), 0.0f, 3.5f); });
    EXPECT_EQ (flat.left.front(), 0.5f);
    Stereo tiny { { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, rate };
    EXPECT_EQ (stderrOf ([&] { applyMasterFade (tiny.signal(), 3.5f, 3.5f); }), "");
}

TEST (MasterSequence, ReportsItsStagesAndEndsUnderTheCeilingInBothModes)
{
    for (const char* mode : { "", "brickwall" })
    {
        ScopedEnv env ("VANTELO_LIMITER_MODE", mode);
        // Loud, bright and lopsided: every stage has something to do.
        Stereo s { noise (3 * 16000, 0.9, 11u), noise (3 * 16000, 0.5, 12u), 16000 };
        for (int i = 0; i < 3 * 16000; i += 4000)
            s.left[static_cast<size_t> (i)] = 1.0f;
        std::vector<std::pair<float, std::string>> reports;
        int flushes = 0;
        MasteringHooks hooks { [&] (float f, const char* text) { reports.emplace_back (f, text); }, [&] { ++flushes; } };
        const std::string log = stderrOf ([&] { masterStereo (s.signal(), SpectralProfile {}, 0, hooks); });

        const std::vector<std::pair<float, std::string>> expected {
            { 0.93f, "Taming resonances..." },  { 0.94f, "Master tone EQ..." },    { 0.945f, "Master low-cut..." },
            { 0.95f, "Normalizing stereo..." }, { 0.96f, "Finalizing stereo..." }, { 0.97f, "Applying fade..." },
            { 0.98f, "Finalizing..." },
        };
        EXPECT_EQ (reports, expected);
        EXPECT_EQ (flushes, 7);
        EXPECT_LE (std::max (peakOf (s.left), peakOf (s.right)), kMinusOneDbfs) << mode;
        EXPECT_TRUE (allFinite (s.left) && allFinite (s.right));
        EXPECT_NE (log.find ("[Vantelo:MasterLowCut] LR4 high-pass @ 50 Hz (-24 dB/oct)\n"), std::string::npos);
        EXPECT_NE (log.find ("Master fade: in=0.75s out=0.75s"), std::string::npos) << log;
        EXPECT_NE (log.find (*mode != '\0' ? "Brickwall limiter:" : "Final ceiling:"), std::string::npos) << log;
    }
}

TEST (MasterSequence, SharedPassesMatchTheStagesOneByOne)
{
    // The sequence shares passes between stages; each case steers a different road through
    // them (limiter and safety net, the mid-boost, a trim without the safety net, a short
    // output, a near-silent one, a low rate, and long ones for the helper threads, several
    // limiter spans and the ceiling's tiles). Samples and log lines must be exactly the stages' own.
    struct Case
    {
        const char* name;
        int rate, n;
        double leftAmp, rightAmp, rightFromLeft; // right = rightFromLeft * left + its own noise
        int brightness;
        float click; // every 3001st left sample, when not 0
    };
    const Case cases[] = {
        { "quiet with clicks", 16000, 3 * 16000, 0.01, 0.01, 0.0, 0, 0.8f },
        { "loud", 16000, 3 * 16000, 0.9, 0.5, 0.0, 0, 1.0f },
        { "out of phase", 16000, 2 * 16000, 0.05, 0.01, -0.9, 40, 0.0f },
        { "lopsided", 16000, 2 * 16000, 0.05, 0.03, 0.0, -60, 0.0f },
        { "shorter than a block", 16000, 4000, 0.2, 0.2, 0.5, 0, 0.0f },
        { "near silent", 16000, 2 * 16000, 2e-6, 2e-6, 0.0, 0, 0.0f },
        { "low rate", 8000, 3 * 8000, 0.6, 0.6, 0.3, 100, 0.0f },
        { "long", 16000, 150000, 0.02, 0.02, 0.6, 0, 0.9f },
        // Loud and long: the ceiling's meters, read in tiles behind bass mono by several
        // threads, find peaks above the ceiling and look closer at them.
        { "long and loud", 48000, 300000, 0.9, 0.6, 0.2, 0, 1.0f },
    };
    SpectralProfile input;
    input.high = -30.0f; // HF gate on
    input.lowMinusMid = 4.0f;
    for (const Case& c : cases)
    {
        Stereo fused { noise (c.n, c.leftAmp, 21u), noise (c.n, c.rightAmp, 22u), c.rate };
        for (size_t i = 0; i < fused.right.size(); ++i)
            fused.right[i] += static_cast<float> (c.rightFromLeft) * fused.left[i];
        for (int i = 0; c.click != 0.0f && i < c.n; i += 3001)
            fused.left[static_cast<size_t> (i)] = c.click;
        Stereo staged = fused;

        const std::string fusedLog = stderrOf ([&] { masterStereo (fused.signal(), input, c.brightness, {}); });
        const std::string stagedLog = stderrOf ([&] { masterStageByStage (staged.signal(), input, c.brightness); });
        EXPECT_EQ (fusedLog, stagedLog) << c.name;
        EXPECT_TRUE (fused.left == staged.left && fused.right == staged.right) << c.name;
    }
}

TEST (MasterLimiter, KneeGainMayCreepAboveOneAndSnapsBackUnderTheKnee)
{
    // A steady level inside the knee (-1.33 dBFS) aims the gain slightly above 1; once the
    // level falls under -2 dBFS the gain is exactly 1 again, so those samples pass as they are.
    ScopedEnv env ("VANTELO_LIMITER_MODE", "brickwall");
    const int rate = 8000;
    Stereo s { std::vector<float> (2 * rate, 0.858f), std::vector<float> (2 * rate, 0.858f), rate };
    std::fill (s.left.begin() + rate, s.left.end(), 0.5f);
    std::fill (s.right.begin() + rate, s.right.end(), 0.5f); // a step that stays inside the knee between samples
    const std::string log = stderrOf ([&] { stereoFinalCeiling (s.signal()); });
    EXPECT_GT (s.left[static_cast<size_t> (rate - 100)], 0.858f); // the gain crept above 1
    EXPECT_LT (s.left[static_cast<size_t> (rate - 100)], 0.858f * 1.02f);
    for (int i = rate; i < 2 * rate; ++i)
        ASSERT_EQ (s.left[static_cast<size_t> (i)], 0.5f) << i;
    EXPECT_EQ (log, "[Vantelo:Stereo] Brickwall limiter: 0.0% samples reduced, max GR 0.00 dB, look-ahead 5ms, release 400ms\n");
}

namespace
{
/** The loudness stage written the plain way: the linked gain, a soft limiter with a
    monotonic queue sample by sample, and the sample-peak safety net. */
void referenceLoudnessStage (std::vector<float>& left, std::vector<float>& right, int sr)
{
    const int n = static_cast<int> (left.size());
    const float loudest = std::max (
        { -100.0f, measureChannelLoudness (left.data(), n, sr), measureChannelLoudness (right.data(), n, sr) });
    if (loudest <= -100.0f)
        return;
    const float gain = std::pow (10.0f, std::min (54.0f, -16.0f - loudest) / 20.0f);
    for (int i = 0; i < n; ++i)
        left[static_cast<size_t> (i)] *= gain, right[static_cast<size_t> (i)] *= gain;
    const int a = sr > 399 ? sr / 200 : 1;
    const float attack = std::exp (-1.0f / (static_cast<float> (sr) * 0.001f));
    const float release = std::exp (-1.0f / (static_cast<float> (sr) * 0.3f));
    std::vector<float> p (static_cast<size_t> (n));
    std::deque<int> queue;
    float g = 1.0f;
    for (int e = 0; e < n + a; ++e)
    {
        if (e < n)
        {
            p[static_cast<size_t> (e)] = std::max (std::abs (left[static_cast<size_t> (e)]),
                                                   std::abs (right[static_cast<size_t> (e)]));
            while (! queue.empty() && p[static_cast<size_t> (e)] >= p[static_cast<size_t> (queue.back())])
                queue.pop_back();
            queue.push_back (e);
        }
        if (e - a >= 0)
        {
            while (! queue.empty() && queue.front() < e - a)
                queue.pop_front();
            const float P = queue.empty() ? 0.0f : p[static_cast<size_t> (queue.front())];
            const float T = P > kMinusOneDbfs ? kMinusOneDbfs / P : 1.0f;
            g = (T < g ? attack : release) * (g - T) + T;
            if (g < 0.9999f)
                left[static_cast<size_t> (e - a)] *= g, right[static_cast<size_t> (e - a)] *= g;
        }
    }
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (left[static_cast<size_t> (i)]), std::abs (right[static_cast<size_t> (i)]) });
    if (peak > kMinusOneDbfs)
        for (int i = 0; i < n; ++i)
            left[static_cast<size_t> (i)] *= kMinusOneDbfs / peak, right[static_cast<size_t> (i)] *= kMinusOneDbfs / peak;
}
} // namespace

TEST (MasterLoudness, SoftLimiterFollowsTheLookAheadWindowSampleBySample)
{
    // Clicks far over the ceiling after the gain, in one channel or the other, at rates
    // whose look-ahead is short or long; long enough for several work spans.
    for (int rate : { 8000, 16000, 44100 })
    {
        const int n = rate == 44100 ? 300000 : 3 * rate;
        Stereo s { noise (n, 0.01, 31u), noise (n, 0.01, 32u), rate };
        for (int i = 500; i < n; i += 7919)
            (i % 2 == 0 ? s.left : s.right)[static_cast<size_t> (i)] = 0.8f;
        Stereo reference = s;
        stderrOf ([&] { stereoLufsNormalize (s.signal()); });
        referenceLoudnessStage (reference.left, reference.right, rate);
        // Equal up to the safety net's last-ulp rounding of its gain.
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            ASSERT_NEAR (s.left[i], reference.left[i], 1e-6f * std::abs (reference.left[i]) + 1e-9f) << rate << " @" << i;
            ASSERT_NEAR (s.right[i], reference.right[i], 1e-6f * std::abs (reference.right[i]) + 1e-9f) << rate << " @" << i;
        }
    }
}

namespace
{
/** The look-ahead limiter written the plain way: linked peaks with the Hermite values, the
    block-wise envelope from the end, the gain curve with its knee, and the residual clamp. */
void referenceLimiter (std::vector<float>& left, std::vector<float>& right, int sr)
{
    const int n = static_cast<int> (left.size());
    const float rho = std::exp (-1.0f / (static_cast<float> (sr) * 0.4f));
    std::vector<float> t (static_cast<size_t> (n), 0.0f);
    for (const auto* x : { &left, &right })
    {
        for (int i = 0; i < n; ++i)
            t[static_cast<size_t> (i)] = std::max (t[static_cast<size_t> (i)], std::abs ((*x)[static_cast<size_t> (i)]));
        for (int k = 1; k <= n - 3; ++k)
            t[static_cast<size_t> (k)] = std::max (t[static_cast<size_t> (k)], hermiteIntervalPeak (x->data(), k));
    }
    const int L = std::min (n - 1, static_cast<int> (sr * 0.005));
    std::vector<float> v (static_cast<size_t> (n));
    float b = 0.0f;
    for (int i = n - 1; i >= 0; --i)
    {
        if (i % L == 0 || i == n - 1)
        {
            b = 0.0f;
            for (int j = i; j < std::min (n, i + L); ++j)
                b = std::max (b, t[static_cast<size_t> (j)]);
        }
        else
            b = std::max (b, t[static_cast<size_t> (i)]);
        v[static_cast<size_t> (i)] = b;
    }
    float e = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float V = v[static_cast<size_t> (i)];
        float h;
        if (V > 0.7943282f)
        {
            const float u = (V - 0.7943282f) / 0.096922696f;
            const float T = V > kMinusOneDbfs ? kMinusOneDbfs / V : (kMinusOneDbfs / V) * u * u + (1.0f - u * u);
            h = e > T ? T : e * rho + T * (1.0f - rho);
        }
        else
            h = e > 1.0f ? 1.0f : e * rho + (1.0f - rho);
        left[static_cast<size_t> (i)] *= h;
        right[static_cast<size_t> (i)] *= h;
        e = h;
    }
    float c = 0.0f;
    for (int i = 0; i < n; ++i)
        c = std::max ({ c, std::abs (left[static_cast<size_t> (i)]), std::abs (right[static_cast<size_t> (i)]) });
    if (c > kMinusOneDbfs)
        for (int i = 0; i < n; ++i)
            left[static_cast<size_t> (i)] *= kMinusOneDbfs / c, right[static_cast<size_t> (i)] *= kMinusOneDbfs / c;
}
} // namespace

TEST (MasterLimiter, FollowsTheBlockEnvelopeAndKneeSampleBySample)
{
    // Bursts over full scale, stretches inside the knee and quiet ones, at rates whose
    // look-ahead is short or long, with lengths that do not end on a whole block.
    ScopedEnv env ("VANTELO_LIMITER_MODE", "brickwall");
    for (const int rate : { 8000, 44100 })
    {
        const int n = 3 * rate + 37;
        Stereo s { noise (n, 0.6, 41u), noise (n, 0.6, 42u), rate };
        for (int i = 0; i < n; ++i)
        {
            const float envelope = 0.4f + 1.2f * static_cast<float> ((i / (rate / 7)) % 3) / 2.0f; // 0.4, 1.0, 1.6
            s.left[static_cast<size_t> (i)] *= envelope;
            s.right[static_cast<size_t> (i)] *= (i / (rate / 5)) % 2 == 0 ? envelope : 0.3f;
        }
        Stereo reference = s;
        stderrOf ([&] { stereoFinalCeiling (s.signal()); });
        referenceLimiter (reference.left, reference.right, rate);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            ASSERT_NEAR (s.left[i], reference.left[i], 1e-6f * std::abs (reference.left[i]) + 1e-9f) << rate << " @" << i;
            ASSERT_NEAR (s.right[i], reference.right[i], 1e-6f * std::abs (reference.right[i]) + 1e-9f) << rate << " @" << i;
        }
    }
}

namespace
{
/** Per-channel loudness written the plain way: JUCE's filters into a scratch copy, each
    block's mean square summed on its own, the absolute and the relative gate. */
float referenceLoudness (const std::vector<float>& x, int sr)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::IIR::Filter<float> shelf (Coefficients::makeHighShelf (sr, 1681.0f, 0.707f, 1.5848932f));
    juce::dsp::IIR::Filter<float> highPass (Coefficients::makeHighPass (sr, 38.0f, 0.5f));
    const int n = static_cast<int> (x.size());
    std::vector<float> y (x.size());
    for (int i = 0; i < n; ++i)
        y[static_cast<size_t> (i)] = highPass.processSample (shelf.processSample (x[static_cast<size_t> (i)]));
    const int b = static_cast<int> (sr * 0.4), h = static_cast<int> (sr * 0.1);
    if (n < b)
    {
        double sum = 0.0;
        for (float v : y)
            sum += static_cast<double> (v) * v;
        return sum / n > 1e-20 ? static_cast<float> (10.0 * std::log10 (sum / n) - 0.691) : -100.0f;
    }
    std::vector<double> z;
    for (int j = 0; j < (n - b) / h + 1; ++j)
    {
        double sum = 0.0;
        for (int i = j * h; i < j * h + b; ++i)
            sum += static_cast<double> (y[static_cast<size_t> (i)]) * y[static_cast<size_t> (i)];
        z.push_back (sum / b);
    }
    const double gate = 1.1724653045822981e-7;
    double sum = 0.0;
    int count = 0;
    for (double p : z)
        if (p >= gate)
            sum += p, ++count;
    if (count == 0)
    {
        // Under the gate: all blocks, down to -100 LUFS.
        double all = 0.0;
        for (double p : z)
            all += p;
        const double L = 10.0 * std::log10 (std::max (1e-30, all / static_cast<double> (z.size()))) - 0.691;
        return L > -100.0 ? static_cast<float> (L) : -100.0f;
    }
    const double U = 10.0 * std::log10 (std::max (1e-30, sum / count)) - 0.691;
    const double R = std::pow (10.0, (U - 10.0 + 0.691) / 10.0);
    double gated = 0.0;
    int passed = 0;
    for (double p : z)
        if (p >= gate && p >= R)
            gated += p, ++passed;
    return passed == 0 ? static_cast<float> (U) : static_cast<float> (10.0 * std::log10 (std::max (1e-30, gated / passed)) - 0.691);
}
} // namespace

TEST (MasterLoudness, MatchesThePlainGatedMeasurement)
{
    // Noise whose level steps between loud, quiet (under the relative gate) and silent
    // (under the absolute gate), at a rate whose block is not four hops, a short channel,
    // and a long one at 8 kHz; then the same scaled wholly under the absolute gate.
    struct Case
    {
        int rate, n;
    };
    for (const float scale : { 1.0f, 1e-3f })
        for (const Case c : { Case { 11025, 6 * 11025 + 13 }, Case { 48000, 10000 }, Case { 8000, 120 * 8000 } })
        {
            auto x = noise (c.n, 0.3, 51u);
            for (int i = 0; i < c.n; ++i)
            {
                const int second = i / c.rate;
                x[static_cast<size_t> (i)] *= scale * (second % 3 == 0 ? 1.0f : (second % 3 == 1 ? 0.02f : 1e-5f));
            }
            EXPECT_NEAR (measureChannelLoudness (x.data(), c.n, c.rate), referenceLoudness (x, c.rate), 1e-4f)
                << c.rate << " scale " << scale;
        }
}

TEST (MasterLoudness, LowCutWithTheMeterBesideIsTheLowCutThenTheMeter)
{
    // The meter on a thread of its own behind the low-cut, the one-pass cascade and the two
    // stages one after the other must agree to the bit: lengths on and just off the steps
    // the low-cut hands over in (16384 samples) and the meter's blocks, and a rate too low
    // for the shelf. A cancel set before the start ends both threads and measures nothing.
    struct Case
    {
        int rate, n;
    };
    for (const Case c : { Case { 48000, 1 << 16 },
                          Case { 48000, 7 * 16384 + 1 },
                          Case { 44100, 9 * 16384 - 1 },
                          Case { 8000, 5 * 16384 },
                          Case { 3000, 70001 } })
    {
        const auto input = noise (c.n, 0.4, static_cast<uint32_t> (c.n));
        auto staged = input, cascade = input, beside = input;
        masterLowCut (staged.data(), c.n, c.rate);
        const float expected = measureChannelLoudness (staged.data(), c.n, c.rate);
        EXPECT_EQ (lowCutAndMeasureLoudness (cascade.data(), c.n, c.rate, nullptr, false), expected) << c.rate << " " << c.n;
        EXPECT_EQ (lowCutAndMeasureLoudness (beside.data(), c.n, c.rate, nullptr, true), expected) << c.rate << " " << c.n;
        EXPECT_TRUE (cascade == staged) << c.rate << " " << c.n;
        EXPECT_TRUE (beside == staged) << c.rate << " " << c.n;

        std::atomic<bool> cancel { true };
        auto cancelled = input;
        EXPECT_EQ (lowCutAndMeasureLoudness (cancelled.data(), c.n, c.rate, &cancel, true), -100.0f) << c.rate << " " << c.n;
    }
}

TEST (MasterLoudness, AMeterBehindAWriterReadsWhatItReadsAfterTheWriter)
{
    // The meter follows a writer that makes each step final in turn; it must read what it
    // reads of the finished channel to the bit: steps on and off the meter's blocks, a
    // channel shorter than one block, and a rate too low for the shelf. A writer that
    // stops part-way raises its count to the end, and a cancelled meter of a channel of a
    // block or more reads nothing.
    struct Case
    {
        int rate, n, step;
    };
    for (const Case c :
         { Case { 48000, 200000, 19200 }, Case { 48000, 150001, 7777 }, Case { 44100, 10000, 3000 }, Case { 3000, 70001, 4096 } })
    {
        const auto finished = noise (c.n, 0.4, static_cast<uint32_t> (c.n));
        std::vector<float> x (finished.size(), 0.0f);
        std::atomic<int> written { 0 };
        std::thread writer ([&] {
            for (int from = 0; from < c.n; from += c.step)
            {
                const int to = std::min (c.n, from + c.step);
                std::copy (finished.begin() + from, finished.begin() + to, x.begin() + from);
                written.store (to, std::memory_order_release);
                written.notify_all();
            }
        });
        const float behind = measureChannelLoudnessBehind (x.data(), c.n, c.rate, written);
        writer.join();
        EXPECT_EQ (behind, measureChannelLoudness (finished.data(), c.n, c.rate)) << c.rate << " " << c.n;

        if (c.n < c.rate * 2 / 5) // a channel shorter than a block is read at once, as ever
            continue;
        std::atomic<bool> cancel { true };
        std::atomic<int> stopped { c.n / 3 };
        std::thread stopper ([&] {
            stopped.store (c.n, std::memory_order_release);
            stopped.notify_all();
        });
        EXPECT_EQ (measureChannelLoudnessBehind (x.data(), c.n, c.rate, stopped, &cancel), -100.0f) << c.rate << " " << c.n;
        stopper.join();
    }
}

TEST (MasterLoudness, ALongLimitedRaiseEndsTheSameReadAheadOrNot)
{
    // Two minutes with clicks over a quiet body that the last stage must raise through the
    // limiter, after which the ceiling scales it: read ahead of that scale or after it, the
    // result must be the same sample for sample and line for line. The aim is swept so that
    // the raise lands clearly inside the slack, on its edge and short of it.
    constexpr int rate = 8000, n = 120 * rate;
    for (const float aimed : { -16.0f, -14.0f, -12.5f, -11.0f })
    {
        Stereo base { sine (n, rate, 440.0, 0.05), sine (n, rate, 330.0, 0.05, 0.3), rate };
        for (int i = rate; i < n; i += 2001)
            base.left[static_cast<size_t> (i)] = base.right[static_cast<size_t> (i + 7 < n ? i + 7 : i)] = 0.8f;
        Stereo ahead = base, after = base;
        const std::string aheadLog = stderrOf ([&] { stereoDeliverLoudness (ahead.signal(), aimed, nullptr, true); });
        const std::string afterLog = stderrOf ([&] { stereoDeliverLoudness (after.signal(), aimed, nullptr, false); });
        EXPECT_TRUE (ahead.left == after.left && ahead.right == after.right) << aimed << "\n" << afterLog;
        EXPECT_EQ (aheadLog, afterLog) << aimed;
        EXPECT_NE (afterLog.find ("(peaks limited)"), std::string::npos) << aimed << "\n" << afterLog;
        EXPECT_NE (afterLog.find ("→ scaled by"), std::string::npos) << aimed << "\n" << afterLog;
    }
}

TEST (MasterLoudness, TheLastStageEndsWithinHalfADecibelOfItsAimFromUnderOrOver)
{
    // A minute at 8 kHz, a body of 440 Hz read at a chosen loudness, aiming at -16 LUFS; a
    // result may be left 0.5 dB either side of it. Where a 100-ms burst at a quarter of the
    // rate sits with its samples 3 dB under its true peak, every raise through the limiter
    // is followed by a ceiling that takes up to 3 dB back whatever the raise: the first
    // raise delivers next to nothing, and a next raise grown by that small part would land
    // far over the aim. Such a result comes nearer the aim, no raise passes it (the ceiling
    // can keep it short). A result that reads over its aim
    // comes down to it; one inside the slack keeps every sample.
    constexpr int rate = 8000, n = 60 * rate;
    constexpr float aimed = -16.0f, slack = 0.5f;
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f); // -1 dBTP
    struct Case
    {
        const char* name;
        float body; // LUFS the body reads before the stage
        bool burst;
        bool untouched;
    };
    for (const Case c : { Case { "short, burst", -18.6f, true, false },
                          Case { "short, far, burst", -21.0f, true, false },
                          Case { "over", -14.0f, false, false },
                          Case { "inside", -16.3f, false, true } })
    {
        Stereo s { sine (n, rate, 440.0, 0.05), sine (n, rate, 440.0, 0.05, 0.3), rate };
        const float read = measureChannelLoudness (s.left.data(), n, rate);
        const float toBody = std::pow (10.0f, (c.body - read) / 20.0f);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            s.left[i] *= toBody;
            s.right[i] *= toBody;
        }
        if (c.burst) // a true peak at the ceiling, its samples 3 dB under it
            for (int i = 30 * rate; i < 30 * rate + rate / 10; ++i)
                s.left[static_cast<size_t> (i)] = s.right[static_cast<size_t> (i)] = ceiling * 0.999f
                    * static_cast<float> (std::sin (M_PI / 2.0 * i + M_PI / 4.0));
        const auto before = s.left;
        const std::string log = stderrOf ([&] { stereoDeliverLoudness (s.signal(), aimed); });
        const float loudness = std::max (measureChannelLoudness (s.left.data(), n, rate),
                                         measureChannelLoudness (s.right.data(), n, rate));
        EXPECT_LE (loudness, aimed + slack) << c.name << "\n" << log;
        if (c.burst) // and no raise passed the aim to be taken back
        {
            EXPECT_GT (loudness, c.body + 1.0f) << c.name << "\n" << log;
            EXPECT_EQ (log.find ("aimed at, lowered"), std::string::npos) << c.name << "\n" << log;
        }
        else
        {
            EXPECT_GE (loudness, aimed - slack) << c.name << "\n" << log;
        }
        EXPECT_LE (std::max (linkedOversampledTruePeak (s.signal()), reconstructedTruePeak (s.signal())), ceiling) << c.name;
        if (c.untouched)
        {
            EXPECT_EQ (s.left, before) << c.name;
        }
    }
}

TEST (MasterLoudness, AQuietOutputWhoseQuietBlocksTheGateHidReachesTheTarget)
{
    // 40 s at 8 kHz of 1 s at -69 LUFS and 3 s at -77 in turn, as a quiet sentence comes
    // out of a chain: the first reading keeps only the louder seconds (the -70 LUFS gate
    // drops the rest), 4.3 dB over what the output reads once raised. Made up, it reaches
    // -16 LUFS. A steady floor at -80 LUFS is raised 54 dB and no more. The log gives the
    // reading taken after the gain.
    constexpr int rate = 8000, n = 40 * rate;
    const auto amplitude = [] (double lufs) { return 0.1 * std::pow (10.0, (lufs + 23.26) / 20.0); };
    struct Case
    {
        const char* name;
        double loud, quiet; // LUFS of the sine over the first and the other three seconds of each four
        float expected, readAgain; // after the stage; the reading logged (NAN: none)
    };
    const float phrased = static_cast<float> (-16.0 + 10.0 * std::log10 ((1.0 + 3.0 * std::pow (10.0, -0.8)) / 4.0));
    for (const Case c : { Case { "phrased", -69.0, -77.0, -16.0f, phrased }, Case { "floor", -80.0, -80.0, -26.0f, NAN } })
    {
        Stereo s { sine (n, rate, 1000.0, 1.0), sine (n, rate, 1000.0, 1.0, 0.3), rate };
        for (int i = 0; i < n; ++i)
        {
            const float a = static_cast<float> (amplitude ((i / rate) % 4 == 0 ? c.loud : c.quiet));
            s.left[static_cast<size_t> (i)] *= a;
            s.right[static_cast<size_t> (i)] *= a;
        }
        const std::string log = stderrOf ([&] { stereoLufsNormalize (s.signal()); });
        EXPECT_NEAR (measureChannelLoudness (s.left.data(), n, rate), c.expected, 0.5f) << c.name << "\n" << log;
        const size_t line = log.find ("read again ");
        if (std::isnan (c.readAgain))
        {
            EXPECT_EQ (line, std::string::npos) << c.name << "\n" << log;
            continue;
        }
        ASSERT_NE (line, std::string::npos) << c.name << "\n" << log;
        EXPECT_NEAR (std::strtof (log.c_str() + line + 11, nullptr), c.readAgain, 0.2f) << c.name << "\n" << log;
    }
}

TEST (MasterLoudness, AFloorUnderAShortSoundIsRaisedNoMoreThanAnOutputAtTheGate)
{
    // 40 s at 8 kHz of a steady floor at -85 LUFS with half a second at -64 LUFS in it.
    // The first reading hears the short sound alone (the -70 LUFS gate drops the floor);
    // raised, the floor counts as programme to a second reading. It is near-silence all
    // the same and gets at most the 54 dB that take an output at the gate to -16 LUFS,
    // while the sound keeps its gain.
    constexpr int rate = 8000, n = 40 * rate;
    const auto amplitude = [] (double lufs) { return 0.1 * std::pow (10.0, (lufs + 23.26) / 20.0); };
    Stereo s { sine (n, rate, 1000.0, 1.0), sine (n, rate, 1000.0, 1.0, 0.3), rate };
    for (int i = 0; i < n; ++i)
    {
        const float a = static_cast<float> (amplitude (i >= 2 * rate && i < 2 * rate + rate / 2 ? -64.0 : -85.0));
        s.left[static_cast<size_t> (i)] *= a;
        s.right[static_cast<size_t> (i)] *= a;
    }
    const std::string log = stderrOf ([&] { stereoLufsNormalize (s.signal()); });
    const auto loudnessOf = [&] (const std::vector<float>& x, int from, int to) {
        return measureChannelLoudness (x.data() + from, to - from, rate);
    };
    for (const auto* x : { &s.left, &s.right })
    {
        EXPECT_LE (loudnessOf (*x, 10 * rate, n), -85.0f + 54.0f + 0.1f) << log;
        EXPECT_GE (loudnessOf (*x, 2 * rate, 2 * rate + rate / 2), -16.5f) << log;
    }
}

TEST (MasterLoudness, AQuietTakeWellOverItsFloorReachesTheTargetWhereHissIsHeldAtTheBound)
{
    // Three takes of 20 s at 8 kHz read -55 LUFS: a tone in words of 0.6 s with 0.15 s
    // between them (as a sentence's, too short for a 400 ms block to fall between) over a
    // noise floor some 40 dB under it, a steady hiss, and a hiss in 1-s bursts between
    // digital silence. The words are also taken with another side of their own: a hiss at
    // their floor, a hiss about as loud as they are, and silence. Clean words, with no
    // floor under them, fade in and out of digital silence: as syllables (20 ms in, 100 ms
    // out); a tone switched on and off between silences meets it at its own level, as a
    // hum would.
    // Each has a chain's output at -82 LUFS (under the -70 LUFS gate as a whole) to master.
    // The words are plainly there and reach -16 LUFS as their louder copies do, whatever
    // lies under their floor on the other side; the hisses, and words beside a hiss as
    // loud as they are, get the 54 dB that take an output at the gate to -16, to the bit
    // as before.
    constexpr int rate = 8000, n = 20 * rate, outputLength = 40 * rate;
    const auto amplitude = [] (double lufs) { return 0.1 * std::pow (10.0, (lufs + 23.26) / 20.0); };
    const auto inWords = [] (int i) { return i % (rate * 3 / 4) < rate * 3 / 5; };
    const auto inBursts = [] (int i) { return (i / rate) % 2 == 0; };
    using Side = std::function<float (int i, float tone, float hiss)>;
    struct Case
    {
        const char* name;
        Side take;
        bool reachesTarget;
        Side otherSide = {}; // the same as the take where empty
    };
    const Side words = [&] (int i, float tone, float hiss) { return (inWords (i) ? tone : 0.0f) + 0.01f * hiss; };
    const auto syllable = [&] (int i) {
        const int at = i % (rate * 3 / 4), fadeIn = rate / 50, fadeOut = rate / 10, word = rate * 3 / 5;
        return at >= word ? 0.0f : static_cast<float> (std::min ({ 1.0, at / double (fadeIn), (word - at) / double (fadeOut) }));
    };
    const Case cases[] = {
        { "words over a floor", words, true },
        { "clean syllables", [&] (int i, float tone, float) { return syllable (i) * tone; }, true },
        { "a tone switched on and off", [&] (int i, float tone, float) { return inBursts (i) ? tone : 0.0f; }, false },
        { "hiss", [] (int, float, float hiss) { return hiss; }, false },
        { "hiss between silence", [&] (int i, float, float hiss) { return inBursts (i) ? hiss : 0.0f; }, false },
        { "words beside hiss at their floor", words, true, [] (int, float, float hiss) { return 0.01f * hiss; } },
        { "words beside hiss as loud as they are", words, false, [] (int, float, float hiss) { return 0.5f * hiss; } },
        { "words beside silence", words, true, [] (int, float, float) { return 0.0f; } },
    };
    const auto tone = sine (n, rate, 1000.0, 1.0);
    const auto hiss = noise (n, 1.0);
    for (const Case& c : cases)
    {
        std::vector<float> take (static_cast<size_t> (n)), other (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            const auto at = static_cast<size_t> (i);
            take[at] = c.take (i, tone[at], hiss[at]);
            other[at] = (c.otherSide ? c.otherSide : c.take) (i, tone[at], hiss[at]);
        }
        const float scale = static_cast<float> (std::pow (10.0, (-55.0 - measureChannelLoudness (take.data(), n, rate)) / 20.0));
        for (float& v : take)
            v *= scale;
        for (float& v : other)
            v *= scale;
        const LoudnessAndFloor read = measureChannelLoudnessAndFloor (take.data(), n, rate);
        const LoudnessAndFloor otherRead = measureChannelLoudnessAndFloor (other.data(), n, rate);
        ASSERT_NEAR (read.loudness, -55.0f, 0.1f) << c.name;
        const float inputLoudness = std::max (read.loudness, otherRead.loudness);

        const auto master = [&] (float soundOverFloor) {
            Stereo s { sine (outputLength, rate, 1000.0, amplitude (-82.0)),
                       sine (outputLength, rate, 1000.0, amplitude (-82.0), 0.3),
                       rate };
            const std::string log = stderrOf (
                [&] { masterStereo (s.signal(), SpectralProfile {}, 0, {}, inputLoudness, soundOverFloor); });
            return std::pair { s, log };
        };
        auto [s, log] = master (soundOverFloorOfSides (read, otherRead));
        // The master fade takes a little of the average; the middle is what is checked.
        const float after = measureChannelLoudness (s.left.data() + 4 * rate, outputLength - 8 * rate, rate);
        if (c.reachesTarget)
        {
            EXPECT_NEAR (after, -16.0f, 0.5f) << c.name << "\n" << log;
        }
        else
        {
            EXPECT_NEAR (after, -82.0f + 54.0f, 0.3f) << c.name << "\n" << log;
            EXPECT_EQ (s.left, master (0.0f).first.left) << c.name;
        }
        EXPECT_LE (linkedOversampledTruePeak (s.signal()), kMinusOneDbfs) << c.name;
    }
}

TEST (MasterLoudness, ATakeLessThanThirtyDecibelsOverItsFloorIsRaisedUntilTheFloorIsThirtyUnderTheTarget)
{
    // Words over a hiss some 25 dB under them, read -55 LUFS, with a chain's output at
    // -82 LUFS to master: past the 54 dB bound the words rise only as far as their floor
    // stays 30 dB under -16 LUFS, some 5 dB short of the target. Any closer and the hiss
    // between the words is heard as the result's own.
    constexpr int rate = 8000, n = 20 * rate, outputLength = 40 * rate;
    const auto tone = sine (n, rate, 1000.0, 1.0);
    const auto hiss = noise (n, 1.0);
    std::vector<float> take (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        take[static_cast<size_t> (i)] = (i % (rate * 3 / 4) < rate * 3 / 5 ? tone[static_cast<size_t> (i)] : 0.0f)
            + 0.07f * hiss[static_cast<size_t> (i)];
    const float scale = static_cast<float> (std::pow (10.0, (-55.0 - measureChannelLoudness (take.data(), n, rate)) / 20.0));
    for (float& v : take)
        v *= scale;
    const LoudnessAndFloor read = measureChannelLoudnessAndFloor (take.data(), n, rate);
    const float overFloor = soundOverFloorOfSides (read, read);
    ASSERT_GT (overFloor, 22.0f);
    ASSERT_LT (overFloor, 28.0f);
    const double amplitude = 0.1 * std::pow (10.0, (-82.0 + 23.26) / 20.0);
    Stereo s { sine (outputLength, rate, 1000.0, amplitude), sine (outputLength, rate, 1000.0, amplitude, 0.3), rate };
    const std::string log = stderrOf ([&] { masterStereo (s.signal(), SpectralProfile {}, 0, {}, read.loudness, overFloor); });
    // The master fade takes a little of the average; the middle is what is checked.
    const float after = measureChannelLoudness (s.left.data() + 4 * rate, outputLength - 8 * rate, rate);
    EXPECT_NEAR (after, -16.0f - (30.0f - overFloor), 0.5f) << overFloor << " dB over the floor\n" << log;
}

TEST (MasterLoudness, AnOutputUnderTheMetersSilenceLineIsRaisedOnlyFromATakeWellOverItsFloor)
{
    // A chain can take a quiet take's sound under -100 LUFS, where the meter reads silence
    // (a -90 dBFS alarm through a dark chain ends about there, its -80 dBFS copy 10 dB
    // louder and raised to the target). A pair of tones at -106 LUFS, 40 s at 8 kHz: from
    // a take 40 dB over its floor it reaches -16 LUFS as its louder copies do, under
    // -1 dBTP; from a hiss (0 dB over its floor) it is not raised.
    constexpr int rate = 8000, n = 40 * rate;
    const double amplitude = 0.1 * std::pow (10.0, (-106.0 + 23.26) / 20.0);
    struct Case
    {
        float soundOverFloor;
        bool reachesTarget;
    };
    for (const Case c : { Case { 40.0f, true }, Case { 0.0f, false } })
    {
        Stereo s { sine (n, rate, 1000.0, amplitude), sine (n, rate, 1000.0, amplitude, 0.3), rate };
        const Stereo before = s;
        std::optional<float> read;
        const std::string log = stderrOf (
            [&] { read = masterStereo (s.signal(), SpectralProfile {}, 0, {}, -100.0f, c.soundOverFloor); });
        // What it returns is the result's loudness: the line for silence for one left as silence.
        ASSERT_TRUE (read.has_value());
        EXPECT_NEAR (*read,
                     std::max ({ kSilenceLineLufs,
                                 measureChannelLoudness (s.left.data(), n, rate),
                                 measureChannelLoudness (s.right.data(), n, rate) }),
                     0.01f)
            << log;
        if (c.reachesTarget)
        {
            // The master fade takes a little of the average; the middle is what is checked.
            EXPECT_NEAR (measureChannelLoudness (s.left.data() + 4 * rate, n - 8 * rate, rate), -16.0f, 0.5f) << log;
            EXPECT_LE (linkedOversampledTruePeak (s.signal()), kMinusOneDbfs);
        }
        else
        {
            EXPECT_LT (rms (s.left), 2.0 * rms (before.left)) << log;
        }
    }
}

TEST (MasterFade, TailExtensionNeedsMoreThanEightWholeSeconds)
{
    // Half sound, half silence: at 8 s the fade-out stays at its asked length (cut to a
    // quarter), from 9 s on it grows over the silent tail, up to 30 % of the length.
    struct Case
    {
        int seconds;
        const char* log;
    };
    const int rate = 1000;
    for (const Case c : { Case { 8, "in=2.00s out=2.00s" }, Case { 9, "in=2.25s out=2.70s" }, Case { 12, "in=3.00s out=3.60s" } })
    {
        Stereo s { sine (c.seconds * rate, rate, 50.0, 0.5), {}, rate };
        std::fill (s.left.begin() + c.seconds * rate / 2, s.left.end(), 0.0f);
        s.right = s.left;
        EXPECT_EQ (stderrOf ([&] { applyMasterFade (s.signal(), 3.5f, 3.5f); }),
                   std::string ("[Vantelo:Stereo] Master fade: ") + c.log + " (sigmoid, post-ceiling)\n")
            << c.seconds;
    }
}

TEST (MasterDc, LopsidedPlucksOnAnOffsetEndCentredAndUnderTheCeiling)
{
    // Low plucks whose negative half-waves reach much further than their positive ones, on a
    // 0.2 offset: the low-cut takes the offset, but the limiter then cuts one side of every
    // attack harder than the other, and the mean it leaves (-6e-6 here) reaches the file.
    const int rate = 16000, n = 20 * rate;
    Stereo s { std::vector<float> (n), std::vector<float> (n), rate };
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / rate, sincePluck = std::fmod (t, 0.5);
        const double envelope = 0.1 * std::exp (-25.0 * sincePluck);
        const auto lopsided = [&] (double hz) { return std::sin (2 * pi * hz * t) + 0.6 * std::sin (4 * pi * hz * t + pi / 2); };
        s.left[static_cast<size_t> (i)] = static_cast<float> (0.2 + envelope * lopsided (60.0));
        s.right[static_cast<size_t> (i)] = static_cast<float> (0.2 + envelope * lopsided (90.0) * 0.8);
    }
    const std::string log = stderrOf ([&] { masterStereo (s.signal(), SpectralProfile {}, 0, {}); });
    const auto mean = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x)
            sum += v;
        return sum / static_cast<double> (x.size());
    };
    // A mean no meter reads as DC, with room for a saved file's dither.
    EXPECT_LE (std::abs (mean (s.left)), 2.0e-6) << log;
    EXPECT_LE (std::abs (mean (s.right)), 2.0e-6) << log;
    EXPECT_LE (linkedOversampledTruePeak (s.signal()), kMinusOneDbfs);
    EXPECT_LT (std::max (std::abs (s.left.front()), std::abs (s.right.back())), 1e-4f); // still faded at both ends
}

TEST (MasterDc, ChangesNothingUnderTheBoundAndKeepsTheBandsAbove40Hz)
{
    // A centred pair, and one whose channel means sit just under the guard, pass bit for
    // bit; a 100 Hz tone over it, also one still under the bound, loses its offset but
    // not its level.
    const int rate = 16000, n = 4 * rate;
    struct Case
    {
        double offset;
        bool removed;
    };
    for (const Case c : { Case { 0.0, false },
                          Case { 0.9 * kMasterDcGuard, false },
                          Case { -0.95 * kMaxMasterDc, true },
                          Case { -1.5 * kMaxMasterDc, true } })
    {
        Stereo s { sine (n, rate, 100.0, 0.5), sine (n, rate, 100.0, 0.5, 1.0), rate };
        // Raised-cosine ends over half a second, as a master has its fades: the sines then
        // carry no mean of their own, and the offset comes and goes with the sound.
        for (int i = 0; i < n; ++i)
        {
            const int edge = std::min (i, n - 1 - i);
            const double ramp = edge < rate / 2 ? 0.5 - 0.5 * std::cos (3.14159265358979 * edge / (rate / 2)) : 1.0;
            for (std::vector<float>* x : { &s.left, &s.right })
                (*x)[static_cast<size_t> (i)] = static_cast<float> ((*x)[static_cast<size_t> (i)] * ramp);
            s.left[static_cast<size_t> (i)] += static_cast<float> (c.offset * ramp);
        }
        const Stereo before = s;
        EXPECT_EQ (stderrOf ([&] { EXPECT_EQ (removeMasterDc (s.signal()), c.removed); }).empty(), ! c.removed) << c.offset;
        if (! c.removed)
        {
            EXPECT_TRUE (s.left == before.left && s.right == before.right) << c.offset;
            continue;
        }
        double sum = 0.0;
        for (float v : s.left)
            sum += v;
        EXPECT_LT (std::abs (sum / n), 1e-8) << sum / n;
        EXPECT_NEAR (ratioDb (rms (s.left, rate, 3 * rate) / rms (before.left, rate, 3 * rate)), 0.0, 0.03);
    }
}
