#include "modules/spectral/paulstretch.h"
#include "dsp/sound_presence.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace vantelo;
using namespace spectraltest;

namespace
{
std::vector<float> sine (int n, int sampleRate, float amplitude, float hz = 220.0f)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * std::sin (6.2831853f * hz * static_cast<float> (i) / static_cast<float> (sampleRate));
    return x;
}

ModuleParams stretchParams (float stretch, bool wholeInput, float windowSec = 0.35f)
{
    ModuleParams p;
    p.stretchFactor = stretch;
    p.windowSizeSec = windowSec;
    p.wholeInput = wholeInput;
    return p;
}

struct Setup
{
    bool ok = false;
    PaulstretchModule::CoreParams core;
    int n = 0;
    bool redirected = false;
    LargePageVector<float> segment, extension;
};

Setup runSetup (const std::vector<float>& input, int sampleRate, const ModuleParams& params, Rng& rng, float maxOutputSec = 1800.0f)
{
    Setup s;
    const float* source = input.data();
    s.n = static_cast<int> (input.size());
    s.ok = PaulstretchModule::setupCore (source, s.n, sampleRate, params, rng, s.segment, s.extension, s.core, maxOutputSec);
    s.redirected = source != input.data();
    return s;
}

float peakOf (const float* x, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

struct Output
{
    ModuleResult result;
    ~Output() { result.release(); }
    std::vector<float> samples() const { return { result.data, result.data + result.numSamples }; }
};

/** A stereo take's hearing as the chain host keeps it for its stretch: shared where both
    sides are heard, with the stretches a segment may come from. */
struct PairHearing
{
    PairHearing (const std::vector<float>& left, const std::vector<float>& right, int rate)
        : heard (hearingOfPair (left.data(), right.data(), static_cast<int64_t> (left.size())))
    {
        shared = keepWhereBothAreHeard (
            heard.data, left.data(), right.data(), static_cast<int64_t> (left.size()), rate, 1.0f, &clear);
    }

    ModuleParams params() const
    {
        ModuleParams p = stretchParams (20.0f, false);
        p.heardFrom = heard.data;
        p.heardClear = &clear;
        return p;
    }

    MmapVector heard;
    ClearOfLostSides clear;
    bool shared = false;
};
} // namespace

TEST (PaulstretchSetup, WindowSizeFollowsTargetStretchBandAndInputLength)
{
    struct Case
    {
        int sampleRate;
        float windowSec;
        float stretch;
        int n;
        int expectedN;
    };
    const Case cases[] = {
        { 44100, 0.35f, 60.0f, 88200, 16384 }, // w = 15435 -> 16384, inside [16384, 32768]
        { 44100, 0.35f, 10.0f, 88200, 16384 }, // top of [8192, 16384]
        { 44100, 0.35f, 100.0f, 441000, 32768 }, // raised into [32768, 65536]
        { 44100, 0.1f, 10.0f, 441000, 8192 }, // 4410 -> 4096, raised to 8192
        { 44100, 2.0f, 10.0f, 441000, 16384 }, // 88200 -> 65536, lowered to 16384
        { 12288, 1.0f, 60.0f, 441000, 16384 }, // 12288 lies half-way: the larger wins
        { 44100, 0.35f, 10.0f, 20000, 8192 }, // 16384 reads too few frames; 8192 reads 57
        { 44100, 0.35f, 10.0f, 32335, 16384 }, // (32335 - 16384) / 409 = 39 frames: kept
        { 44100, 0.35f, 10.0f, 32334, 8192 }, // 38 frames: halved
        { 44100, 0.35f, 10.9f, 32334, 8192 }, // the hop divides by the whole stretch (409, not 375)
        { 44100, 0.35f, 10.0f, 1000, 2048 }, // never below 2048
        { 44100, 1e30f, 10.0f, 441000, 16384 }, // huge and undefined targets stay in the band
        { 44100, std::numeric_limits<float>::quiet_NaN(), 10.0f, 441000, 8192 },
    };
    for (const auto& c : cases)
    {
        Rng rng (1);
        const auto s = runSetup (
            std::vector<float> ((size_t) c.n, 0.1f), c.sampleRate, stretchParams (c.stretch, true, c.windowSec), rng);
        ASSERT_TRUE (s.ok);
        EXPECT_EQ (s.core.windowSize, c.expectedN)
            << "sr " << c.sampleRate << " window " << c.windowSec << " stretch " << c.stretch << " n " << c.n;
        EXPECT_EQ (s.core.outputHop, c.expectedN / 4);
        EXPECT_EQ (s.core.outputLength, s.core.numFrames * s.core.outputHop + c.expectedN);
    }
}

TEST (PaulstretchSetup, ShortWholeInputIsExtendedToOneFrame)
{
    const std::vector<float> input (1000, 0.25f);
    Rng rng (5);
    const auto s = runSetup (input, 44100, stretchParams (20.0f, true), rng);
    ASSERT_TRUE (s.ok);
    EXPECT_EQ (s.core.windowSize, 2048);
    EXPECT_EQ (s.n, 2048);
    EXPECT_TRUE (s.redirected);
    EXPECT_EQ (s.core.numFrames, 1);
    EXPECT_EQ (s.core.outputLength, 2560);
    EXPECT_EQ (s.extension[999], 0.25f);
    EXPECT_EQ (s.extension[1000], 0.0f);

    PaulstretchModule module;
    ModuleParams params = stretchParams (20.0f, true);
    Output out { module.process (input.data(), 1000, 44100, params, rng, {}) };
    EXPECT_EQ (out.result.numSamples, 2560);
    EXPECT_EQ (out.result.sampleRate, 44100);
    EXPECT_GE (out.result.mappedBytes, 2560u * 4u);
}

TEST (PaulstretchSetup, OutputIsCappedAtThirtyMinutesUnlessThatLeavesLessThanDouble)
{
    struct Case
    {
        float seconds;
        float stretch;
        float maxOutputSec;
        float expected;
    };
    const Case cases[] = {
        { 40.0f, 100.0f, 1800.0f, 45.0f },
        { 1000.0f, 20.0f, 1800.0f, 20.0f }, // 1800 / 1000 is below 2: unchanged
        { 40.0f, 30.0f, 1800.0f, 30.0f }, // already inside the cap
        { 40.0f, 100.0f, 3600.0f, 90.0f }, // a longer caller buffer raises the cap
    };
    const int sampleRate = 100; // low rate: the cap depends on durations only
    for (const auto& c : cases)
    {
        Rng rng (2);
        const auto s = runSetup (std::vector<float> ((size_t) (c.seconds * sampleRate), 0.1f),
                                 sampleRate,
                                 stretchParams (c.stretch, true),
                                 rng,
                                 c.maxOutputSec);
        ASSERT_TRUE (s.ok);
        EXPECT_FLOAT_EQ (s.core.effectiveStretch, c.expected) << c.seconds << " s at " << c.stretch << "x";
    }
}

TEST (PaulstretchSetup, UnusableStretchFactorsActAsOne)
{
    for (float stretch : { 0.5f,
                           0.0f,
                           -3.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
    {
        Rng rng (3);
        const auto s = runSetup (std::vector<float> (30000, 0.1f), 8000, stretchParams (stretch, true), rng);
        ASSERT_TRUE (s.ok);
        EXPECT_EQ (s.core.effectiveStretch, 1.0f) << stretch;
        EXPECT_EQ (s.core.inputHop, s.core.outputHop) << stretch;

        PaulstretchModule module;
        ModuleParams params = stretchParams (stretch, false);
        const auto input = sine (16000, 8000, 0.3f);
        Output out { module.process (input.data(), 16000, 8000, params, rng, {}) };
        EXPECT_GT (out.result.numSamples, 0) << stretch;
    }
}

TEST (PaulstretchSetup, NothingToStretchIsRefused)
{
    PaulstretchModule module;
    const auto input = sine (4000, 8000, 0.3f);
    ModuleParams params = stretchParams (10.0f, true);
    Rng rng (4), untouched (4);

    const ModuleResult none = module.process (input.data(), 0, 8000, params, rng, {});
    EXPECT_EQ (none.data, nullptr);
    EXPECT_EQ (none.numSamples, 0);
    EXPECT_EQ (none.sampleRate, 8000);
    EXPECT_EQ (module.process (input.data(), 4000, 0, params, rng, {}).data, nullptr);

    std::vector<float> out (100, 7.0f);
    EXPECT_EQ (module.processInto (out.data(), 100, input.data(), 0, 8000, params, rng, {}), 0);
    EXPECT_EQ (module.processInto (out.data(), 100, input.data(), 4000, 0, params, rng, {}), 0);
    EXPECT_EQ (out, std::vector<float> (100, 7.0f));
    EXPECT_EQ (rng(), untouched());
}

// Segment selection -------------------------------------------------------------------

TEST (PaulstretchSegments, UnusableSegmentDurationsKeepTheInputWhole)
{
    // 70 s at 1 kHz: the segment duration is not re-drawn, so the field is used as given.
    // A few milliseconds split into 2 to 4 pieces is shorter than the crossfade.
    const int sampleRate = 1000;
    const std::vector<float> input = sine (70000, sampleRate, 0.3f, 31.0f);
    Rng wholeRng (9);
    const auto whole = runSetup (input, sampleRate, stretchParams (2.0f, true), wholeRng);

    for (float seg : { 0.01f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        ModuleParams params = stretchParams (2.0f, false);
        params.segmentDurationSec = seg;
        Rng rng (9);
        const auto s = runSetup (input, sampleRate, params, rng);
        ASSERT_TRUE (s.ok) << seg;
        EXPECT_FALSE (s.redirected) << seg;
        EXPECT_EQ (s.n, 70000) << seg;
        EXPECT_EQ (s.core.outputLength, whole.core.outputLength) << seg;
    }
}

TEST (PaulstretchSegments, JoinedSegmentsCrossfadeWithoutGaps)
{
    // A constant signal has equal levels everywhere (every gain 1), so the joined buffer
    // must hold the constant throughout, crossfades included.
    const int sampleRate = 1000;
    for (int seconds : { 5, 20, 45 })
    {
        for (uint32_t seed = 1; seed <= 5; ++seed)
        {
            const std::vector<float> input ((size_t) (seconds * sampleRate), 0.5f);
            Rng rng (seed);
            const auto s = runSetup (input, sampleRate, stretchParams (10.0f, false), rng);
            ASSERT_TRUE (s.ok);
            ASSERT_TRUE (s.redirected);
            ASSERT_LT (s.n, seconds * sampleRate);
            const auto& joined = s.segment;
            ASSERT_EQ ((int) joined.size(), s.n);
            for (size_t i = 0; i < joined.size(); ++i)
                ASSERT_NEAR (joined[i], 0.5f, 1e-6f) << seconds << " s, seed " << seed << ", sample " << i;
        }
    }
}

TEST (PaulstretchSegments, ShortInputAvoidsSilentSegments)
{
    // 3 s with sound only in 0.1 s around the middle: a random segment often misses it,
    // and the fallback must centre on the loud block.
    const int sampleRate = 1000;
    std::vector<float> input (3000, 0.0f);
    for (int i = 1450; i < 1550; ++i)
        input[(size_t) i] = 0.5f;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Rng rng (seed);
        const auto s = runSetup (input, sampleRate, stretchParams (10.0f, false), rng);
        ASSERT_TRUE (s.redirected);
        EXPECT_GT (peakOf (s.segment.data(), (int) s.segment.size()), 0.4f) << "seed " << seed;
    }
}

TEST (PaulstretchSegments, AOneShotBesideDigitalSilenceIsTheSegmentsSound)
{
    // A bell, a click or a word with a second or less of digital silence beside it: the
    // random place often lands in the silence, and a segment centred on the loudest
    // second-long block lands there too when the sound sits at the block's edge. The
    // segment must hold the sound, and its stretch must not be silent.
    constexpr int rate = 8000;
    struct Case
    {
        const char* what;
        double before, sound, after;
    };
    const Case cases[] = {
        { "0.1 s, then 0.9 s of silence", 0.0, 0.1, 0.9 },
        { "0.05 s, then 0.5 s of silence", 0.0, 0.05, 0.5 },
        { "0.9 s of silence, then 0.1 s", 0.9, 0.1, 0.0 },
        { "0.6 s of silence, 0.05 s, 0.6 s of silence", 0.6, 0.05, 0.6 },
        { "0.1 s, then 3.1 s of silence (joined segments)", 0.0, 0.1, 3.1 },
    };
    for (const Case& c : cases)
    {
        const int before = static_cast<int> (c.before * rate), sound = static_cast<int> (c.sound * rate);
        std::vector<float> input (static_cast<size_t> (before + sound + static_cast<int> (c.after * rate)), 0.0f);
        const std::vector<float> tone = sine (sound, rate, 0.5f, 440.0f);
        std::copy (tone.begin(), tone.end(), input.begin() + before);
        for (uint32_t seed = 1; seed <= 24; ++seed)
        {
            Rng rng (seed);
            const auto s = runSetup (input, rate, stretchParams (20.0f, false), rng);
            ASSERT_TRUE (s.redirected) << c.what;
            EXPECT_GT (peakOf (s.segment.data(), static_cast<int> (s.segment.size())), 0.4f) << c.what << ", seed " << seed;
        }
        for (uint32_t seed = 1; seed <= 4; ++seed)
        {
            PaulstretchModule stretch;
            Rng rng (seed);
            ModuleParams params = stretchParams (20.0f, false);
            params.values["phase_seed"] = 5.0f;
            Output out { stretch.process (input.data(), (int) input.size(), rate, params, rng, {}) };
            const auto samples = out.samples();
            ASSERT_GT (samples.size(), static_cast<size_t> (2 * rate)) << c.what;
            EXPECT_GT (peakOf (samples.data(), (int) samples.size()), 0.05f) << c.what << ", seed " << seed;
        }
    }
}

TEST (PaulstretchSegments, ASegmentChosenOnAPairThatLostASideSoundsOnBothSides)
{
    // Two sides of one take, the same tone on both until one side stops. Each channel's
    // segment is chosen on the pair's hearing, so both read the same place. When the sound
    // of both is shorter than a segment, a segment that holds it reached past the stop,
    // and that side's part of it was silence: wherever one channel's segment sounds, the
    // other's must too.
    constexpr int rate = 8000;
    struct Case
    {
        double seconds, stop;
        bool leftStops;
    };
    const Case cases[] = {
        { 7.5, 1.2, false }, // sub-segments joined
        { 7.5, 1.2, true },  { 7.5, 3.0, false }, { 20.0, 2.0, false }, // three sub-segments at times
        { 2.5, 1.0, true }, // one segment
    };
    for (const Case& c : cases)
    {
        const int n = static_cast<int> (c.seconds * rate), stop = static_cast<int> (c.stop * rate);
        const std::vector<float> tone = sine (n, rate, 0.5f, 330.0f);
        std::vector<float> stopped = tone;
        std::fill (stopped.begin() + stop, stopped.end(), 0.0f);
        const std::vector<float>& left = c.leftStops ? stopped : tone;
        const std::vector<float>& right = c.leftStops ? tone : stopped;
        PairHearing pair (left, right, rate);
        ASSERT_TRUE (pair.shared);
        const ModuleParams params = pair.params();
        const std::string what = std::to_string (c.seconds) + " s, " + (c.leftStops ? "left" : "right") + " stops at "
            + std::to_string (c.stop) + " s";
        for (uint32_t seed = 1; seed <= 16; ++seed)
        {
            Rng leftRng (seed), rightRng (seed);
            const auto l = runSetup (left, rate, params, leftRng), r = runSetup (right, rate, params, rightRng);
            ASSERT_TRUE (l.redirected && r.redirected) << what;
            ASSERT_EQ (l.segment.size(), r.segment.size()) << what;
            // 50-ms blocks: a side is silent in one where its peak is 40 dB under the other's.
            constexpr size_t block = rate / 20;
            double silentAt = -1.0;
            for (size_t b = 0; b + block <= l.segment.size() && silentAt < 0.0; b += block)
            {
                const float pl = peakOf (l.segment.data() + b, static_cast<int> (block));
                const float pr = peakOf (r.segment.data() + b, static_cast<int> (block));
                if (std::min (pl, pr) <= 0.01f * std::max (pl, pr))
                    silentAt = static_cast<double> (b) / rate;
            }
            EXPECT_LT (silentAt, 0.0) << what << ", seed " << seed << ": one side silent in the segment from this second on";
        }
    }
}

TEST (PaulstretchSegments, APairHeardTogetherOnlyWhereOneSideHandsOverStillStretchesItsSound)
{
    // The left speaks, then the right, overlapping for 60 ms, over a floor 80 dB down: the
    // only sound of both lies next to where each side is lost. What is clear of the loss
    // is the floor before and after the sound, and a segment placed there would stretch
    // near-silence on both sides.
    constexpr int rate = 8000;
    const int n = static_cast<int> (7.5 * rate);
    const std::vector<float> tone = sine (n, rate, 0.5f, 330.0f);
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    uint32_t state = 5u;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float floor = 1.0e-4f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        const double t = static_cast<double> (i) / rate;
        left[static_cast<size_t> (i)] = floor + (t >= 0.5 && t < 3.78 ? tone[static_cast<size_t> (i)] : 0.0f);
        right[static_cast<size_t> (i)] = floor + (t >= 3.72 && t < 7.0 ? tone[static_cast<size_t> (i)] : 0.0f);
    }
    PairHearing pair (left, right, rate);
    ASSERT_TRUE (pair.shared);
    const ModuleParams params = pair.params();
    for (uint32_t seed = 1; seed <= 16; ++seed)
    {
        Rng leftRng (seed), rightRng (seed);
        const auto l = runSetup (left, rate, params, leftRng), r = runSetup (right, rate, params, rightRng);
        ASSERT_TRUE (l.redirected && r.redirected);
        const float peak = std::max (peakOf (l.segment.data(), static_cast<int> (l.segment.size())),
                                     peakOf (r.segment.data(), static_cast<int> (r.segment.size())));
        EXPECT_GT (peak, 0.1f) << "seed " << seed;
    }
}

TEST (PaulstretchSegments, SoundIsJudgedByEnergyAgainstTheInputsLoudestBlock)
{
    // The quiet part sits steady with a mean square just over or just under 30 dB below
    // the loudest block's. Just over, every first draw is kept. Just under, a long input's
    // start is redrawn (three times at most, then moved to the loudest block) unless its
    // sampled window reaches into the loud part, and a short input's segment moves to the
    // loudest block unless its middle half holds sound: for a long input a loud edge
    // counts, for a short one it does not (the stretch reads a segment's ends faintly).
    // Every other sample is negated: a steady level is sound only around zero, not as an
    // offset.
    const auto alternateSigns = [] (std::vector<float>& x) {
        for (size_t i = 1; i < x.size(); i += 2)
            x[i] = -x[i];
    };
    const int sr = 1000;
    const double relative = 1.0e-3;
    for (const double factor : { 1.1, 0.9 })
    {
        const bool heard = factor > 1.0;
        int redrawn = 0, missed = 0, edgeOnly = 0;
        for (uint32_t seed = 1; seed <= 8; ++seed)
        {
            // 8 s, two sub-segments of 1.2 to 2.4 s: the loud first 2.5 s fill the loudest
            // block whatever its length.
            const float level = static_cast<float> (std::sqrt (relative * factor));
            std::vector<float> longInput (8000, level);
            std::fill (longInput.begin(), longInput.begin() + 2500, 1.0f);
            alternateSigns (longInput);
            Rng rng (seed), replica (seed);
            const auto joined = runSetup (longInput, sr, stretchParams (4.0f, false), rng);
            const float lo = 0.3f * 8.0f, hi = 0.6f * 8.0f;
            const int sub = static_cast<int> ((lo + (hi - lo) * uniformFloat (replica)) * static_cast<float> (sr)) / 2;
            for (int start = 0; start < 2; ++start)
            {
                bool kept = uniformInt (replica, 0, 8000 - sub) < 2500 || heard;
                for (int retry = 0; retry < 3 && ! kept; ++retry, ++redrawn)
                    kept = uniformInt (replica, 0, 8000 - sub) < 2500;
            }
            EXPECT_EQ (rng(), replica()) << "factor " << factor << " seed " << seed;
            ASSERT_TRUE (joined.redirected);
            if (! heard)
            {
                EXPECT_GE (peakOf (joined.segment.data(), (int) joined.segment.size()), 0.5f) << "seed " << seed;
            }

            // 3 s, one segment of 1.2 to 2.25 s; 0.2 s of full scale near the start. The
            // quiet level is set from the drawn length, so that the loudest block (the first,
            // as long as the segment) sits just the wanted distance above it.
            Rng shortRng (seed), shortReplica (seed);
            const float shortLo = 0.4f * 3.0f, shortHi = 0.75f * 3.0f;
            const int segLen = static_cast<int> ((shortLo + (shortHi - shortLo) * uniformFloat (shortReplica))
                                                 * static_cast<float> (sr));
            const double share = relative * factor;
            const float quiet = static_cast<float> (std::sqrt (200.0 * share / (segLen - share * (segLen - 200))));
            std::vector<float> shortInput (3000, quiet);
            std::fill (shortInput.begin() + 100, shortInput.begin() + 300, 1.0f);
            alternateSigns (shortInput);
            const auto one = runSetup (shortInput, sr, stretchParams (4.0f, false), shortRng);
            const int drawn = static_cast<int> (uniformInt (shortReplica, 0, 3000 - segLen));
            const LargePageVector<float> drawnSegment (shortInput.begin() + drawn, shortInput.begin() + drawn + segLen);
            const bool hasLoud = drawn < 300, loudInTheMiddle = drawn + segLen / 4 < 300;
            missed += hasLoud ? 0 : 1;
            edgeOnly += hasLoud && ! loudInTheMiddle ? 1 : 0;
            if (heard || loudInTheMiddle)
                EXPECT_EQ (one.segment, drawnSegment) << "factor " << factor << " seed " << seed;
            else
                EXPECT_EQ (one.segment, LargePageVector<float> (shortInput.begin(), shortInput.begin() + segLen))
                    << "seed " << seed;
        }
        // Some draws must miss the loud part, and some hold it only at an edge, for the
        // case to mean anything.
        EXPECT_GT (missed, 0);
        EXPECT_GT (edgeOnly, 0);
        if (! heard)
        {
            EXPECT_GT (redrawn, 0);
        }
    }
}

TEST (PaulstretchSegments, SilentInputsStillStretch)
{
    for (int n : { 200, 2000, 8000, 45000, 70000 })
    {
        PaulstretchModule module;
        const std::vector<float> silence ((size_t) n, 0.0f);
        ModuleParams params = stretchParams (3.0f, false);
        Rng rng (11);
        Output out { module.process (silence.data(), n, 1000, params, rng, {}) };
        ASSERT_GT (out.result.numSamples, 0) << n;
        EXPECT_EQ (peakOf (out.result.data, out.result.numSamples), 0.0f) << n;
    }
}

// Draws ------------------------------------------------------------------------------

TEST (PaulstretchDraws, WholeOrTinyInputsDrawOnlyThePhaseSeed)
{
    struct Case
    {
        bool wholeInput;
        int n;
    };
    // A 0.25 s input keeps the 10 s segment duration undrawn and is used whole.
    for (const Case c : { Case { true, 16000 }, Case { false, 2000 } })
    {
        for (bool seedGiven : { false, true })
        {
            PaulstretchModule module;
            ModuleParams params = stretchParams (4.0f, c.wholeInput);
            ModuleParams expectedParams = params;
            if (seedGiven)
                params.values["phase_seed"] = expectedParams.values["phase_seed"] = 1234.0f;
            const auto input = sine (c.n, 8000, 0.3f);
            Rng rng (21), expected (21);
            Output out { module.process (input.data(), c.n, 8000, params, rng, {}) };
            getParamValue ("phase_seed", expectedParams, 0.0f, 999999.0f, expected);
            EXPECT_EQ (rng(), expected()) << "whole " << c.wholeInput << " given " << seedGiven;
            EXPECT_EQ (params.values.at ("phase_seed"), expectedParams.values.at ("phase_seed"));
            EXPECT_GT (out.result.numSamples, 0);
        }
    }
}

TEST (PaulstretchDraws, EqualSeedsGiveEqualSoundAndOtherPhaseSeedsDiffer)
{
    PaulstretchModule module;
    const auto input = sine (16000, 8000, 0.3f);
    auto render = [&] (uint32_t runSeed, float phaseSeed) {
        ModuleParams params = stretchParams (6.0f, false);
        if (phaseSeed >= 0.0f)
            params.values["phase_seed"] = phaseSeed;
        Rng rng (runSeed);
        Output out { module.process (input.data(), 16000, 8000, params, rng, {}) };
        return out.samples();
    };
    const auto a = render (77, -1.0f);
    EXPECT_FALSE (a.empty());
    EXPECT_EQ (a, render (77, -1.0f));
    EXPECT_EQ (render (5, 42.0f), render (5, 42.0f));
    EXPECT_NE (render (5, 42.0f), render (5, 43.0f));
    // Huge or fractional seeds convert without undefined behaviour.
    EXPECT_EQ (render (5, 1e30f), render (5, 1e30f));
}

// Output ----------------------------------------------------------------------------

TEST (PaulstretchOutput, PeakAboveOneIsBroughtTo095AndQuietOutputIsLeftAlone)
{
    PaulstretchModule module;
    auto peakFor = [&] (float amplitude) {
        const auto input = sine (16000, 8000, amplitude);
        ModuleParams params = stretchParams (4.0f, true);
        params.values["phase_seed"] = 99.0f;
        Rng rng (1);
        Output out { module.process (input.data(), 16000, 8000, params, rng, {}) };
        return peakOf (out.result.data, out.result.numSamples);
    };
    EXPECT_NEAR (peakFor (20.0f), 0.95f, 1e-6f);
    const float quiet = peakFor (0.01f);
    const float quieter = peakFor (0.005f);
    EXPECT_LT (quiet, 0.5f);
    EXPECT_NEAR (quiet / quieter, 2.0f, 1e-3f); // unscaled: the level follows the input
}

TEST (PaulstretchOutput, ProcessIntoStopsAtCapacityWithWholeFramesOnly)
{
    PaulstretchModule module;
    const int n = 16000, sr = 8000;
    const auto input = sine (n, sr, 0.1f);
    ModuleParams params = stretchParams (4.0f, true);
    params.values["phase_seed"] = 5.0f;

    Rng rngA (3);
    Output full { module.process (input.data(), n, sr, params, rngA, {}) };
    const int outputLength = full.result.numSamples;
    ASSERT_GT (outputLength, 20000);

    Rng setupRng (3);
    const auto plan = runSetup (input, sr, params, setupRng).core;
    const int capacity = 10000;
    const int fitting = (capacity - plan.windowSize) / plan.outputHop + 1;
    const int lastFrameEnd = (fitting - 1) * plan.outputHop + plan.windowSize;
    ASSERT_LT (lastFrameEnd, capacity);
    std::vector<float> out (capacity + 50, 0.0f);
    std::fill (out.begin() + capacity, out.end(), 7.0f);
    Rng rngB (3);
    EXPECT_EQ (module.processInto (out.data(), capacity, input.data(), n, sr, params, rngB, {}), capacity);
    for (int i = 0; i <= fitting * plan.outputHop; ++i)
        ASSERT_EQ (out[(size_t) i], full.result.data[i]) << i; // before the first missing frame
    for (int i = lastFrameEnd; i < capacity; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    for (int i = capacity; i < capacity + 50; ++i)
        ASSERT_EQ (out[(size_t) i], 7.0f) << i;

    // A buffer of exactly the planned length receives the whole output.
    std::vector<float> exact (outputLength, 0.0f);
    Rng rngC (3);
    EXPECT_EQ (module.processInto (exact.data(), (int) exact.size(), input.data(), n, sr, params, rngC, {}), outputLength);
    EXPECT_TRUE (std::equal (full.result.data, full.result.data + outputLength, exact.begin()));
}

TEST (PaulstretchOutput, ProcessIntoFillsALongerBufferToItsEnd)
{
    // The planned frames cover about one window x (stretch - 1) less than input x stretch;
    // a correction must not leave the end of its target silent.
    PaulstretchModule module;
    const int n = 16000, sr = 8000;
    const auto input = sine (n, sr, 0.1f);
    for (const float stretch : { 4.0f, 30.0f })
    {
        ModuleParams params = stretchParams (stretch, true);
        params.values["phase_seed"] = 5.0f;
        Rng setupRng (3);
        const auto plan = runSetup (input, sr, params, setupRng).core;
        const int capacity = static_cast<int> (static_cast<float> (n) * stretch);
        ASSERT_LT (plan.outputLength, capacity - plan.windowSize) << stretch;

        std::vector<float> out ((size_t) capacity, 0.0f);
        Rng rng (3);
        EXPECT_EQ (module.processInto (out.data(), capacity, input.data(), n, sr, params, rng, {}), capacity);
        // Sound up to the last whole frame, which ends within one hop of the buffer's end.
        const int tail = capacity - plan.outputHop - plan.windowSize / 2;
        double energy = 0.0;
        for (int i = tail - plan.outputHop; i < tail; ++i)
            energy += (double) out[(size_t) i] * out[(size_t) i];
        EXPECT_GT (energy, 1e-3) << stretch;
    }
}

TEST (PaulstretchOutput, ProcessIntoFillsCapacityBeyondThirtyMinutes)
{
    // 40 s at 1 kHz stretched 60x: the usual cap allows 45x, a one-hour buffer all of 60x.
    PaulstretchModule module;
    const int sr = 1000, n = 40000;
    const auto input = sine (n, sr, 0.1f, 30.0f);
    const ModuleParams params = stretchParams (60.0f, true);
    auto written = [&] (int capacity) {
        ModuleParams p = params;
        p.values["phase_seed"] = 1.0f;
        std::vector<float> out ((size_t) capacity, 0.0f);
        Rng rng (1);
        return module.processInto (out.data(), capacity, input.data(), n, sr, p, rng, {});
    };
    Rng rng (1);
    const auto capped = runSetup (input, sr, params, rng);
    const auto hour = runSetup (input, sr, params, rng, 3600.0f);
    EXPECT_EQ (capped.core.effectiveStretch, 45.0f);
    EXPECT_EQ (hour.core.effectiveStretch, 60.0f);
    ASSERT_NE (capped.core.outputLength, hour.core.outputLength);
    EXPECT_LT (capped.core.outputLength, 1800 * sr);
    EXPECT_LT (hour.core.outputLength, 3600 * sr);
    // Either way the frames are read closer together until they fill the buffer.
    EXPECT_EQ (written (1800 * sr), 1800 * sr);
    EXPECT_EQ (written (3600 * sr), 3600 * sr);
}

TEST (PaulstretchOutput, ReportsProgressFromStartToCompletion)
{
    PaulstretchModule module;
    const auto input = sine (16000, 8000, 0.3f);
    ModuleParams params = stretchParams (4.0f, true);
    Rng rng (1);
    std::vector<std::pair<float, std::string>> reports;
    Output out { module.process (
        input.data(), 16000, 8000, params, rng, [&] (float f, const char* text) { reports.emplace_back (f, text); }) };
    ASSERT_GE (reports.size(), 3u);
    EXPECT_EQ (reports.front(), std::make_pair (0.05f, std::string ("Dizizezid: FFT processing")));
    EXPECT_EQ (reports.back(), std::make_pair (1.0f, std::string ("Dizizezid: complete")));
    EXPECT_NEAR (reports[reports.size() - 2].first, 0.95f, 1e-6f);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE (reports[i].first, reports[i - 1].first);
}

// Threads and cancel -----------------------------------------------------------------

TEST (PaulstretchThreads, AnyNumberOfThreadsGivesTheSameSamples)
{
    // Noise over a tone, so that every bin has a magnitude and a wrong phase row or a
    // frame added out of order shows. The cases cover several chunks of long frames, a
    // last chunk of a single frame (its group shorter than a frame's reach), many short
    // frames per chunk, a limit that drops the last frames, and segment joins.
    struct Case
    {
        const char* label;
        int n, sampleRate;
        float stretch, windowSec;
        bool wholeInput;
        int capacity; // 0: process, else processInto
    };
    const Case cases[] = {
        { "long frames", 3 * 44100, 44100, 10.0f, 0.35f, true, 0 },
        { "one frame in the last chunk", 118000, 44100, 10.0f, 0.35f, true, 0 },
        { "short frames", 2 * 8000, 8000, 3.0f, 0.1f, true, 0 },
        { "cut by capacity", 2 * 8000, 8000, 3.0f, 0.1f, true, 31000 },
        { "segments", 12 * 8000, 8000, 5.0f, 0.2f, false, 0 },
    };
    PaulstretchModule module;
    for (const Case& c : cases)
    {
        std::vector<float> input = sine (c.n, c.sampleRate, 0.2f, 330.0f);
        Rng noise (11);
        for (auto& x : input)
            x += 0.05f * (uniformFloat (noise) - 0.5f);

        auto render = [&] (int threads) {
            ModuleParams params = stretchParams (c.stretch, c.wholeInput, c.windowSec);
            params.values["phase_seed"] = 4321.0f;
            params.threads = threads;
            Rng rng (9);
            if (c.capacity > 0)
            {
                std::vector<float> out ((size_t) c.capacity, 0.0f);
                const int written = module.processInto (out.data(), c.capacity, input.data(), c.n, c.sampleRate, params, rng, {});
                out.resize ((size_t) written);
                return out;
            }
            Output out { module.process (input.data(), c.n, c.sampleRate, params, rng, {}) };
            return out.samples();
        };
        const auto one = render (1);
        ASSERT_GT (one.size(), 20000u) << c.label;
        for (const int threads : { 2, 3, 4 })
        {
            const auto many = render (threads);
            ASSERT_EQ (many.size(), one.size()) << c.label << ", " << threads << " threads";
            // Bit for bit: memcmp, not float equality, so that even the sign of a zero counts.
            EXPECT_EQ (std::memcmp (many.data(), one.data(), one.size() * sizeof (float)), 0)
                << c.label << ", " << threads << " threads";
        }
    }
}

TEST (PaulstretchCancel, ALongStretchEndsSoonAfterCancel)
{
    // Uncancelled, this stretch runs for seconds (about 75 million output samples); a
    // cancel from another thread must end it within the bound, with no result.
    const int sr = 44100, n = 20 * sr;
    const auto input = sine (n, sr, 0.2f);
    PaulstretchModule module;
    for (const int threads : { 1, 3 })
        for (const bool into : { false, true })
        {
            std::atomic<bool> cancel { false };
            ModuleParams params = stretchParams (100.0f, true);
            params.values["phase_seed"] = 1.0f;
            params.threads = threads;
            params.cancel = &cancel;
            Rng rng (1);

            MmapVector out;
            if (into)
                out.allocate (1800 * sr);
            ASSERT_TRUE (! into || out.data != nullptr);

            using Clock = std::chrono::steady_clock;
            Clock::time_point cancelledAt;
            std::thread canceller ([&] {
                std::this_thread::sleep_for (std::chrono::milliseconds (150));
                cancelledAt = Clock::now();
                cancel.store (true);
            });
            int written = -1;
            ModuleResult result;
            if (into)
                written = module.processInto (out.data, out.size, input.data(), n, sr, params, rng, {});
            else
                result = module.process (input.data(), n, sr, params, rng, {});
            const auto returnedAt = Clock::now();
            canceller.join();

            const double latency = std::chrono::duration<double> (returnedAt - cancelledAt).count();
            EXPECT_LT (latency, 2.0) << threads << " threads, " << (into ? "processInto" : "process");
            RecordProperty (std::string ("latency_ms_") + std::to_string (threads) + (into ? "_into" : "_process"),
                            std::to_string (static_cast<int> (latency * 1000.0)));
            if (into)
                EXPECT_EQ (written, 0);
            else
                EXPECT_EQ (result.data, nullptr);
            result.release();
        }
}

TEST (PaulstretchOutput, APauseInTheSourceIsNotStretchedIntoSilence)
{
    // Two 0.3-s tones around 0.6 s of a floor 80 dB down, stretched 20 times whole: the
    // frames that would read the pause read the nearest tone, so the body holds sound
    // throughout.
    constexpr int rate = 8000;
    std::vector<float> input = moduletest::noise (static_cast<int> (1.2 * rate), 5e-5f);
    const std::vector<float> tone = sine (static_cast<int> (1.2 * rate), rate, 0.5f);
    for (size_t i = 0; i < input.size(); ++i)
        if (i < static_cast<size_t> (0.3 * rate) || i >= static_cast<size_t> (0.9 * rate))
            input[i] = tone[i];
    PaulstretchModule stretch;
    Rng rng (3);
    ModuleParams params = stretchParams (20.0f, true);
    params.values["phase_seed"] = 77.0f;
    Output out { stretch.process (input.data(), (int) input.size(), rate, params, rng, {}) };
    const auto samples = out.samples();
    ASSERT_GT (samples.size(), 12u * rate);
    EXPECT_LT (spectraltest::longestQuietSeconds (samples, rate, 4096, samples.size() - 4096), 0.5);
}

TEST (PaulstretchOutput, AVoiceWithALongPauseHoldsSoundThroughTheStretch)
{
    // The frames that would read the pause read the words instead, not their faint edges
    // (which pass as sound, 30 dB down, and held for seconds play as a hole). Whole or in
    // segments, over several seeds.
    constexpr int rate = 8000;
    const std::vector<float> input = spectraltest::pausedWords (rate, 6.0);
    for (const bool whole : { true, false })
        for (const uint32_t seed : { 3u, 23u, 41u })
        {
            PaulstretchModule stretch;
            Rng rng (seed);
            ModuleParams params = stretchParams (8.0f, whole);
            params.values["phase_seed"] = static_cast<float> (seed);
            Output out { stretch.process (input.data(), (int) input.size(), rate, params, rng, {}) };
            const auto samples = out.samples();
            ASSERT_GT (samples.size(), 15u * rate);
            EXPECT_LT (spectraltest::longestQuietSeconds (samples, rate, 4096, samples.size() - 4096, 20.0), 1.2)
                << (whole ? "whole" : "segments") << ", seed " << seed;
        }
}

TEST (PaulstretchOutput, WordsAtTheEdgesOfAPauseAreHeardAtAnyStretch)
{
    // Two short words at the very ends of a long pause, the way a segment cut from a
    // paused voice can hold them: at a large stretch the window spans seconds, and where
    // no place of it holds a word in its middle, it must still read the words, not their
    // faint reflection at its edges. The stretched body stays near the words' level.
    constexpr int rate = 16000;
    for (const float stretch : { 30.0f, 81.0f, 100.0f })
        for (const double pause : { 2.5, 4.0 })
        {
            const int word = static_cast<int> (0.3 * rate);
            std::vector<float> input = moduletest::noise (static_cast<int> ((0.6 + pause) * rate), 3e-5f);
            const std::vector<float> tone = sine (word, rate, 0.5f);
            std::copy (tone.begin(), tone.end(), input.begin());
            std::copy (tone.begin(), tone.end(), input.end() - word);
            PaulstretchModule stretcher;
            Rng rng (5);
            ModuleParams params = stretchParams (stretch, true, 0.2f);
            params.values["phase_seed"] = 11.0f;
            Output out { stretcher.process (input.data(), (int) input.size(), rate, params, rng, {}) };
            const auto samples = out.samples();
            ASSERT_GT (samples.size(), static_cast<size_t> (0.5 * stretch * static_cast<double> (input.size())))
                << stretch << "x, " << pause << " s";
            double sum = 0.0;
            const size_t from = samples.size() / 10, to = samples.size() - from;
            for (size_t i = from; i < to; ++i)
                sum += static_cast<double> (samples[i]) * samples[i];
            const double db = 10.0 * std::log10 (sum / static_cast<double> (to - from) / (0.5 * 0.5 / 2.0));
            EXPECT_GT (db, -20.0) << stretch << "x, " << pause << " s";
            EXPECT_LT (spectraltest::longestQuietSeconds (samples, rate, from, to, 30.0), 2.0) << stretch << "x, " << pause << " s";
        }
}

TEST (PaulstretchOutput, AOneShotAboutOneWindowLongIsReadWhereItSounds)
{
    // A short sound at one end of a source barely longer than the shortest window (a chirp
    // with a little silence, at a low rate): every window place reads it at its faint
    // edge, and the stretch came out 60 dB under it and barely longer than the source. It
    // must be stretched as asked, at about the sound's own level.
    struct Case
    {
        int rate;
        double sound, silence;
        bool soundFirst;
    };
    const Case cases[] = { { 8000, 0.06, 0.2, true }, { 8000, 0.06, 0.2, false }, { 16000, 0.03, 0.11, true } };
    for (const Case& c : cases)
    {
        const int sound = static_cast<int> (c.sound * c.rate);
        std::vector<float> input (static_cast<size_t> (sound + static_cast<int> (c.silence * c.rate)), 0.0f);
        const std::vector<float> tone = sine (sound, c.rate, 0.5f, 700.0f);
        std::copy (tone.begin(), tone.end(), c.soundFirst ? input.begin() : input.end() - sound);
        PaulstretchModule stretch;
        Rng rng (3);
        ModuleParams params = stretchParams (50.0f, false);
        params.values["phase_seed"] = 9.0f;
        Output out { stretch.process (input.data(), (int) input.size(), c.rate, params, rng, {}) };
        const auto samples = out.samples();
        const std::string what = std::to_string (c.rate) + " Hz, sound " + (c.soundFirst ? "first" : "last");
        ASSERT_GT (samples.size(), 25 * input.size()) << what;
        double sum = 0.0;
        const size_t from = samples.size() / 10, to = samples.size() - from;
        for (size_t i = from; i < to; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        // Against the tone's own mean square, spread over the source.
        const double db = 10.0
            * std::log10 (sum / static_cast<double> (to - from) / (0.125 * sound / static_cast<double> (input.size())));
        EXPECT_GT (db, -12.0) << what;
    }
}

TEST (PaulstretchOutput, ReadingInOrderHoldsNoFaintEdgeOfTheInput)
{
    // A duration correction stretches a finished chain output a little: a fade-in at its
    // start, a cut tail dying away at its end. The slow read wander, held against either
    // end, reads that edge frame after frame for seconds; read in order, each edge lasts
    // about as long as the stretch makes it.
    const int sr = 8000, n = 20 * sr;
    std::vector<float> input = sine (n, sr, 0.1f);
    for (int i = 0; i < sr / 2; ++i)
        input[(size_t) i] *= static_cast<float> (i) / static_cast<float> (sr / 2);
    for (int i = 18 * sr; i < n; ++i) // 25 dB down over the last 2 s: faint, still sound
        input[(size_t) i] *= std::pow (10.0f, -25.0f / 20.0f * static_cast<float> (i - 18 * sr) / static_cast<float> (2 * sr));
    const int capacity = n * 7 / 5;
    // Seconds of the output, in half-second blocks, more than 12 dB under the input's body.
    const auto faintSeconds = [&] (const std::vector<float>& out) {
        int faint = 0;
        for (int b = 0; b + sr / 2 <= capacity; b += sr / 2)
        {
            double e = 0.0;
            for (int i = b; i < b + sr / 2; ++i)
                e += (double) out[(size_t) i] * out[(size_t) i];
            faint += std::sqrt (e / (sr / 2)) < 0.0707 / 4.0 ? 1 : 0;
        }
        return faint * 0.5;
    };
    double longestWandering = 0.0;
    for (int seed = 1; seed <= 12; ++seed)
    {
        for (const bool inOrder : { true, false })
        {
            PaulstretchModule module;
            ModuleParams params = stretchParams (1.4f, true);
            params.readsInOrder = inOrder;
            params.values["phase_seed"] = static_cast<float> (seed);
            std::vector<float> out ((size_t) capacity, 0.0f);
            Rng rng (3);
            ASSERT_EQ (module.processInto (out.data(), capacity, input.data(), n, sr, params, rng, {}), capacity);
            const double faint = faintSeconds (out);
            if (inOrder) // the faint last second and the fade-in, stretched, and a window's ramp at each end
                EXPECT_LE (faint, 4.0) << seed;
            else
                longestWandering = std::max (longestWandering, faint);
        }
    }
    EXPECT_GE (longestWandering, 5.5); // the edges the wander holds, which reading in order mends
}
