/*
 * Checks the plate reverb and the fast sine it relies on, mostly by exact comparison. The plate
 * tests call init, read the resulting lengths and settings straight from its members, then feed
 * samples through process and compare them with hand-worked values, a second plate or recorded
 * output. The sine tests compare against std::sin in double rounded to float. A plate carries its
 * state from one call to the next, so the order of the calls matters, and a new init is what
 * clears it.
 */
#include "modules/space/dattorro_plate.h"
#include "engine/modules/space/space_test_support.h"
#include "dsp/float_sine.h"
#include "vantelo/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vantelo;
using namespace spacetest;

namespace
{
// One plate's whole-number delays in a form that compares group by group. The expected cases fill
// it by position, so the field order must match their braces.
struct Lengths
{
    std::vector<int> diffusers; // read delays: base delay of the modulated stages, length of the others
    std::vector<int> diffuserBuffers;
    std::vector<int> tank; // all-pass A, delay A, all-pass B, delay B
    std::vector<int> taps;
};

// Must run after init. The first two diffusers report their base delay because their buffers hold
// 16 further slots for the modulation: 142 against 158 at 29761 Hz.
Lengths lengthsOf (const DattorroPlate& p)
{
    Lengths l;
    for (size_t s = 0; s < 6; ++s)
    {
        const auto& d = p.inputDiffusers[s];
        l.diffusers.push_back (s < 2 ? d.baseDelay : d.length);
        l.diffuserBuffers.push_back (d.length);
        EXPECT_EQ (d.buffer.size(), (size_t) d.length);
    }
    l.tank = { p.tankAllpassA.length, p.tankDelayA.length, p.tankAllpassB.length, p.tankDelayB.length };
    l.taps.assign (p.outputTaps.begin(), p.outputTaps.end());
    return l;
}

// Takes the plate by reference, so a second call continues from the state the first one left.
// Tests that want a clean start must call init in between.
std::vector<std::pair<float, float>> runPlate (DattorroPlate& p, const std::vector<float>& input)
{
    std::vector<std::pair<float, float>> out;
    for (float x : input)
        out.push_back (p.process (x));
    return out;
}
} // namespace

TEST (DattorroPlate, DelayLengthsFollowRateAndRoomSize)
{
    struct Case
    {
        int rate;
        float size;
        Lengths expected;
    };
    // At 29761 Hz and size 1 nothing is scaled, so these are the base lengths themselves. At 44100
    // Hz, 142 becomes 210.4 and is cut to 210, with 226 slots in its buffer.
    const Case cases[] = {
        { 29761,
          1.0f,
          { { 142, 107, 379, 277, 211, 163 },
            { 158, 123, 379, 277, 211, 163 },
            { 672, 4453, 908, 4217 },
            { 266, 2974, 1913, 353, 3627, 1066 } } },
        { 44100,
          1.0f,
          { { 210, 158, 561, 410, 312, 241 },
            { 226, 174, 561, 410, 312, 241 },
            { 995, 6598, 1345, 6248 },
            { 394, 4406, 2834, 523, 5374, 1579 } } },
    };
    for (const auto& c : cases)
    {
        DattorroPlate p;
        p.init (c.rate, c.size, 0.5f, 10.0f);
        const Lengths got = lengthsOf (p);
        EXPECT_EQ (got.diffusers, c.expected.diffusers) << c.rate;
        EXPECT_EQ (got.diffuserBuffers, c.expected.diffuserBuffers) << c.rate;
        EXPECT_EQ (got.tank, c.expected.tank) << c.rate;
        EXPECT_EQ (got.taps, c.expected.taps) << c.rate;
    }

    DattorroPlate small;
    // Size 0 shortens the tank to 0.6 of its length, and the result is cut to a whole number both
    // before and after the rate is applied: 672 gives 403.2, then 403, then 649.98, then 649. A
    // single cut at the end would give 650.
    small.init (48000, 0.0f, 0.5f, 10.0f);
    EXPECT_EQ (lengthsOf (small).tank, (std::vector<int> { 649, 4307, 877, 4080 }));
}

TEST (DattorroPlate, RoomSizeSetsDecayAndModulation)
{
    struct Case
    {
        float size, decay, tankDepth, inputDepth, inputRate, tankRate;
    };
    // The two ends of the size range: a larger room decays more slowly and is modulated more
    // deeply but at a lower rate.
    for (const Case c : { Case { 0.0f, 0.5f, 4.0f, 1.0f, 0.3f, 2.0f }, Case { 1.0f, 0.95f, 16.0f, 3.0f, 0.1f, 0.5f } })
    {
        DattorroPlate p;
        p.init (44100, c.size, 0.3f, 0.0f);
        EXPECT_FLOAT_EQ (p.tankDecay, c.decay);
        EXPECT_FLOAT_EQ (p.tankModDepth, c.tankDepth);
        EXPECT_FLOAT_EQ (p.inputModDepth, c.inputDepth);
        EXPECT_FLOAT_EQ (p.inputModRate, c.inputRate);
        EXPECT_FLOAT_EQ (p.tankModRate, c.tankRate);
    }
}

TEST (DattorroPlate, PreDelayLineHoldsTheDelayPlusOneSlot)
{
    DattorroPlate p;
    p.init (44100, 0.5f, 0.5f, 10.0f);
    EXPECT_EQ (p.preDelay.length, 441);
    // A delay of zero or less still needs one slot, since the line is written and read on each
    // sample; with one slot the sample just written comes straight back.
    p.init (44100, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (p.preDelay.length, 1);
    p.init (44100, 0.5f, 0.5f, -5.0f);
    EXPECT_EQ (p.preDelay.length, 1);
    // An absurd pre-delay is bounded instead of mapping gigabytes.
    p.init (8000, 0.5f, 0.5f, 1e30f);
    // The bound checked here is ten seconds of samples, 80000 slots at 8000 Hz.
    EXPECT_LE (p.preDelay.length, 8000 * 10);
}

TEST (DattorroPlate, ImpulseReachesEachOutputThroughItsShortestTap)
{
    // At the published rate with size 1 and no pre-delay, the impulse crosses the six
    // diffusers and the tank all-pass through their direct paths at once, and then
    // appears at the nearest tap of each channel: 266 (left) and 353 (right).
    DattorroPlate p;
    p.init (29761, 1.0f, 0.5f, 0.0f);
    const auto out = runPlate (p, [] {
        std::vector<float> x (400, 0.0f);
        x[0] = 1.0f;
        return x;
    }());

    // This product is about 0.0791. A direct path through an all-pass multiplies by minus its
    // coefficient, so six of them leave the sign positive and the tank all-pass, with 0.7, turns
    // it negative.
    const float diffused = 0.75f * 0.75f * 0.625f * 0.625f * 0.6f * 0.6f; // six direct paths, even count of -g
    const float tankInput = -0.7f * diffused;
    // Tap 266 shows the impulse at index 265, because a tap of 1 would read the value written in
    // the same call. Up to there the output must be exactly zero, not merely small.
    for (size_t i = 0; i < 265; ++i)
        ASSERT_EQ (out[i].first, 0.0f) << i;
    for (size_t i = 0; i < 352; ++i)
        ASSERT_EQ (out[i].second, 0.0f) << i;
    EXPECT_NEAR (out[265].first, 0.45f * tankInput, 1e-7f);
    EXPECT_NEAR (out[352].second, 0.45f * tankInput, 1e-7f);

    // A 10 ms pre-delay (297 slots at this rate) shifts the first echo by 296 samples.
    DattorroPlate delayed;
    // 29761 * 10 / 1000 is 297.61, cut to 297 slots. The line is written before it is read, so the
    // delay is 296 samples and the first echo moves from index 265 to 561.
    delayed.init (29761, 1.0f, 0.5f, 10.0f);
    ASSERT_EQ (delayed.preDelay.length, 297);
    std::vector<float> x (600, 0.0f);
    x[0] = 1.0f;
    const auto later = runPlate (delayed, x);
    EXPECT_EQ (later[560].first, 0.0f);
    EXPECT_NEAR (later[561].first, 0.45f * tankInput, 1e-7f);
}

TEST (DattorroPlate, SilenceStaysExactlyZero)
{
    DattorroPlate p;
    p.init (44100, 0.9f, 0.3f, 25.0f);
    // 20000 samples take silence round the tank several times, so any offset or noise added inside
    // the loop would have time to show.
    for (int i = 0; i < 20000; ++i)
    {
        const auto [l, r] = p.process (0.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

TEST (DattorroPlate, SecondInitStartsAfresh)
{
    std::vector<float> burst (3000, 0.0f);
    for (size_t i = 0; i < 200; ++i)
        burst[i] = std::sin (0.1f * static_cast<float> (i));

    DattorroPlate fresh, used;
    // The first init uses another rate and size, and the burst then fills the delay lines, filters
    // and LFO phases. The second init has to replace all of that, or the two runs would differ
    // somewhere in the 3000 samples.
    used.init (22050, 0.3f, 0.7f, 5.0f);
    runPlate (used, burst);
    fresh.init (16000, 0.8f, 0.2f, 12.0f);
    used.init (16000, 0.8f, 0.2f, 12.0f);
    EXPECT_EQ (runPlate (fresh, burst), runPlate (used, burst));
}

TEST (DattorroPlate, TailDecaysAndSizeAboveOneCannotDiverge)
{
    // Room sizes beyond 1 and damping of 1 or more would give a tank gain of 1 or more;
    // they act as the limits 1 and 0.999.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float size, damping, sameAsSize, sameAsDamping;
    };
    // The last two columns are the in-range values each case must behave like. NaN counts as 0,
    // and a size of 3 would otherwise give a tank decay of 0.5 + 0.45 * 3 = 1.85.
    for (const Case c : { Case { 1.0f, 0.2f, 1.0f, 0.2f },
                          Case { 3.0f, 0.2f, 1.0f, 0.2f },
                          Case { 1e30f, 5.0f, 1.0f, 0.999f },
                          Case { nan, nan, 0.0f, 0.0f },
                          Case { -4.0f, -1.0f, 0.0f, 0.0f } })
    {
        std::vector<float> x (16000, 0.0f);
        // Three samples of 0.8 and four of -0.6 add up to zero, so the burst carries almost no
        // constant offset.
        for (size_t i = 0; i < 400; ++i)
            x[i] = (i % 7 < 3) ? 0.8f : -0.6f;
        DattorroPlate p, reference;
        p.init (8000, c.size, c.damping, 10.0f);
        reference.init (8000, c.sameAsSize, c.sameAsDamping, 10.0f);
        const auto out = runPlate (p, x);
        // Exact equality with the in-range plate also rules out NaN in the output, since NaN never
        // equals itself.
        EXPECT_EQ (out, runPlate (reference, x)) << c.size;

        // Compares the summed magnitude of the first 4000 samples with that of the last 4000,
        // which start 11600 samples after the burst has ended.
        double early = 0.0, late = 0.0;
        for (size_t i = 0; i < 4000; ++i)
        {
            early += std::fabs (out[i].first) + std::fabs (out[i].second);
            late += std::fabs (out[i + 12000].first) + std::fabs (out[i + 12000].second);
        }
        EXPECT_TRUE (std::isfinite (late)) << c.size;
        EXPECT_LT (late, early) << c.size;
    }
}

TEST (DattorroPlate, LengthsThatScaleToZeroBecomeOneSlot)
{
    DattorroPlate p;
    p.init (1, 0.0f, 0.5f, 10.0f);
    // At 1 Hz the scaled length 142 / 29761 is cut to 0 and raised to 1, and 16 modulation slots
    // are then added.
    EXPECT_EQ (p.inputDiffusers[0].length, 17); // base delay 1 plus the modulation room
    EXPECT_EQ (p.inputDiffusers[5].length, 1);
    EXPECT_EQ (p.tankAllpassA.length, 1);
    EXPECT_EQ (p.tankDelayA.length, 1);
    EXPECT_EQ (p.preDelay.length, 1);
    for (int tap : p.outputTaps)
        EXPECT_EQ (tap, 1);
}

TEST (DattorroPlate, NonPositiveRateRunsAsThePublishedRate)
{
    for (int rate : { 0, -44100 })
    {
        DattorroPlate p, reference;
        p.init (rate, 0.7f, 0.5f, 10.0f);
        // A rate of zero or less cannot scale any length, so the plate falls back to its base rate
        // and must then match a plate given that rate, in length and in samples.
        reference.init (DattorroPlate::baseRate, 0.7f, 0.5f, 10.0f);
        EXPECT_EQ (p.tankDelayA.length, reference.tankDelayA.length);
        for (int i = 0; i < 3000; ++i)
        {
            const float x = i < 50 ? 0.5f : 0.0f;
            ASSERT_EQ (p.process (x), reference.process (x)) << rate;
        }
    }
}

TEST (DattorroPlate, BlockRunEqualsSampleBySampleRun)
{
    // Blocks of any length, including ones that straddle the internal block size.
    std::vector<float> input (5000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.013f * static_cast<float> (i)) * (i % 900 < 300 ? 0.7f : 0.0f);

    DattorroPlate single, blocked;
    single.init (22050, 0.85f, 0.35f, 7.0f);
    blocked.init (22050, 0.85f, 0.35f, 7.0f);
    const auto expected = runPlate (single, input);

    std::vector<float> left (input.size()), right (input.size());
    int start = 0;
    // The lengths add up to 5000, the whole input, and the calls start at 0, 1, 64, 128, 193, 393
    // and 400. State therefore has to carry over correctly between calls that begin at uneven
    // offsets.
    for (int len : { 1, 63, 64, 65, 200, 7, 4600 })
    {
        const int count = std::min (len, static_cast<int> (input.size()) - start);
        blocked.process (input.data() + start, left.data() + start, right.data() + start, count);
        start += count;
    }
    ASSERT_EQ (start, static_cast<int> (input.size()));
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (left[i], expected[i].first) << i;
        ASSERT_EQ (right[i], expected[i].second) << i;
    }
}

TEST (FloatSine, MatchesTheLibrarySineRoundedToFloat)
{
    // Phases as the plate walks them (with its offsets and the wrap), and arbitrary
    // arguments including zero crossings, huge values and non-finite ones.
    double phase = 0.0;
    const double increment = 0.37 * 6.283185307179586 / 44100.0;
    for (int i = 0; i < 200000; ++i)
    {
        // The sine is taken in double and only then rounded, and the match must be exact: a result
        // one float step away would change the plate's output bits.
        for (double x : { phase, phase + 1.2, phase + 1.5707963 })
            ASSERT_EQ (vantelo::sinAsFloat (x), static_cast<float> (std::sin (x))) << x;
        phase += increment * 97.0;
        if (phase > 6283.185307179586)
            phase -= 6283.185307179586;
    }
    vantelo::Rng rng (3);
    for (int i = 0; i < 200000; ++i)
    {
        // The second draw adds a small amount so that the arguments are not limited to the coarse
        // steps of a single draw multiplied by 8000.
        const double x = (vantelo::uniformFloat (rng) - 0.2) * 8000.0 + vantelo::uniformFloat (rng) * 1e-3;
        ASSERT_EQ (vantelo::sinAsFloat (x), static_cast<float> (std::sin (x))) << x;
    }
    for (double x : { 0.0, -0.0, 3.141592653589793, 6.283185307179586, 1e-300, 1e5, -1e5, 1e300 })
        EXPECT_EQ (vantelo::sinAsFloat (x), static_cast<float> (std::sin (x))) << x;
    // Infinity has no sine and gives NaN as well. NaN fails any equality test, so both arguments
    // are checked with isnan.
    EXPECT_TRUE (std::isnan (vantelo::sinAsFloat (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (vantelo::sinAsFloat (std::numeric_limits<double>::infinity())));
}

TEST (DattorroPlate, OutputMatchesTheRecordedPlainVersion)
{
    // Recorded from a plainly written one-sample-at-a-time version of the plate: any
    // faster arrangement of the same arithmetic must keep every bit. The 2000 Hz plate
    // has diffusers short enough to take the careful paths as well.
    struct Probe
    {
        int index;
        float left, right;
    };
    struct Case
    {
        int rate;
        float size, damping, preDelayMs;
        Probe probes[3];
        double weightedSum;
    };
    // The values are hexadecimal floats, which name the exact bits with no decimal rounding. All
    // three probe indices fall in silent gaps of the input, such as 1500 % 900 = 600, so they read
    // the tail of the reverb.
    const Case cases[] = {
        { 22050,
          0.85f,
          0.35f,
          7.0f,
          { { 1500, -0x1.e58854p-4f, -0x1.ff6b38p-4f },
            { 3333, -0x1.a14b92p-3f, -0x1.985dd6p-3f },
            { 5999, 0x1.18b0bap-2f, 0x1.6b0262p-3f } },
          -0x1.45c5b1d506bp+5 },
        { 2000,
          1.0f,
          0.2f,
          3.0f,
          { { 1500, 0x1.05b32cp-3f, -0x1.9ba2cp-8f },
            { 3333, -0x1.c2293p-3f, -0x1.234a82p-2f },
            { 5999, 0x1.28e3d8p-1f, 0x1.4a4492p-2f } },
          0x1.ba82e6001bp+2 },
    };
    for (const auto& c : cases)
    {
        DattorroPlate p;
        p.init (c.rate, c.size, c.damping, c.preDelayMs);
        std::vector<float> input (6000), left (6000), right (6000);
        for (int i = 0; i < 6000; ++i)
            input[(size_t) i] = std::sin (0.013f * static_cast<float> (i)) * (i % 900 < 300 ? 0.7f : 0.0f);
        p.process (input.data(), left.data(), right.data(), 6000);

        // The sum covers all 6000 samples, while the probes show where a difference lies. The
        // weight of 1.5 on the left channel makes swapped channels change the result.
        double sum = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
            sum += static_cast<double> (left[i]) * 1.5 + static_cast<double> (right[i]);
        EXPECT_EQ (sum, c.weightedSum) << c.rate;
        for (const auto& probe : c.probes)
        {
            EXPECT_EQ (left[(size_t) probe.index], probe.left) << c.rate << " " << probe.index;
            EXPECT_EQ (right[(size_t) probe.index], probe.right) << c.rate << " " << probe.index;
        }
    }
}

TEST (FloatSine, RunsOfAdvancingPhasesMatchTheLibraryStepByStep)
{
    // Slow phases (anchored Taylor steps), fast ones (steps beyond the anchor's reach) and
    // the wrap at a thousand cycles, in runs of several lengths.
    const double wrap = 6283.185307179586;
    for (double increment : { 1e-5, 3e-4, 1.7e-3, 0.019, 0.5 })
        for (double offset : { 0.0, 1.2, 1.5707963 })
        {
            // Starting 3 radians before the wrap lets the increments from 3e-4 upwards cross it
            // within the 400 runs.
            double phase = wrap - 3.0, reference = phase;
            std::vector<float> out (300);
            for (int run = 0; run < 400; ++run)
            {
                // 37 and 300 share no factor, so the first 300 runs use each length from 1 to 300
                // once, in a scattered order.
                const int count = 1 + (run * 37) % 300;
                vantelo::sineRun (phase, increment, offset, wrap, out.data(), count);
                for (int j = 0; j < count; ++j)
                {
                    ASSERT_EQ (out[(size_t) j], static_cast<float> (std::sin (reference + offset))) << increment << " " << offset;
                    // The reference advances by one addition per sample and wraps only after the
                    // sample is taken. The final phase must match it exactly, so computing start +
                    // count * increment would not do: it rounds differently.
                    reference += increment;
                    if (reference > wrap)
                        reference -= wrap;
                }
                ASSERT_EQ (phase, reference);
            }
        }
}

TEST (FloatSine, NarrowBlocksMatchTheLibraryAroundZeroCrossingsAndAtTheirReach)
{
    // Blocks of slow phases centred on zero crossings and peaks (where the float grid is
    // finest, respectively coarsest), steps that put the block's ends just inside and just
    // outside the cubic's reach, and a block that jumps back by a wrap in its middle.
    const double pi = 3.141592653589793;
    for (double centre : { 0.0, pi, 2.0 * pi + 1e-9, pi / 2.0, 3.0 * pi / 2.0, 1234.5678, 62831.0 })
        for (double increment : { 1e-7, 3.3e-6, 9.1e-6, 1.5e-5, 1.6e-5, 4e-4 })
            for (int count : { 1, 3, 4, 5, 63, 128, 255, 256 })
            {
                double x[256];
                for (int j = 0; j < count; ++j)
                    x[j] = centre + (j - count / 2) * increment;
                // Element count / 2 is exactly the centre. With 256 points the steps 1.5e-5 and
                // 1.6e-5 reach about 0.00192 and 0.00205 to the far side of it.
                float out[256];
                vantelo::sinesOfNarrowStretch (x, out, count);
                for (int j = 0; j < count; ++j)
                    ASSERT_EQ (out[j], static_cast<float> (std::sin (x[j]))) << centre << " " << increment << " " << count;
            }
    double x[256];
    // Entry 179 is 62831.8537 and entry 180 is 0.001, a drop of ten thousand turns inside one
    // block, so the block as a whole is anything but narrow.
    for (int j = 0; j < 256; ++j)
        x[j] = 62831.8 + j * 3e-4 - (j >= 180 ? 62831.853 : 0.0);
    float out[256];
    vantelo::sinesOfNarrowStretch (x, out, 256);
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ (out[j], static_cast<float> (std::sin (x[j]))) << j;
}
