/*
 * Pins down what audio modules rely on: random draws, parameter lookup, LFO curves, the real FFT,
 * mapped sample memory and the module registry. Many of the random tests run two generators from
 * one seed, pass one to the function and advance the other by hand. If their next draws agree, the
 * function used exactly the expected number, which matters because an extra or missing draw would
 * shift every later value from that generator.
 */
#include "dsp/fft_real.h"
#include "core/module_base.h"
#include "core/module_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vantelo;

namespace
{
ModuleParams paramsWithChaos (int chaos)
{
    ModuleParams p;
    p.chaos = chaos;
    return p;
}
} // namespace

TEST (RandomDraws, UniformFloatStaysBelowOneAndUsesOneDraw)
{
    Rng a (7), b (7);
    for (int i = 0; i < 1000; ++i)
    {
        const float u = uniformFloat (a);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        b();
    }
    EXPECT_EQ (a(), b());
}

TEST (RandomDraws, UniformIntCoversInclusiveRange)
{
    Rng rng (1);
    // The seven integers from -3 to 3 must all turn up, so both ends of the range are included.
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const auto v = uniformInt (rng, -3, 3);
        ASSERT_GE (v, -3);
        ASSERT_LE (v, 3);
        seen.insert (v);
    }
    EXPECT_EQ (seen.size(), 7u);
}

TEST (RandomDraws, SingleValueRangeStillTakesItsDraw)
{
    Rng a (5), b (5);
    // A range of one value has nothing to choose, yet it must use up a draw so that later draws do
    // not depend on the bounds.
    EXPECT_EQ (uniformInt (a, 7, 7), 7);
    b();
    EXPECT_EQ (a(), b());
}

TEST (GetParamValue, GivenValueIsReturnedWithoutDrawing)
{
    ModuleParams p = paramsWithChaos (50);
    // Zero lies outside 0.2 to 0.8 and still comes back unchanged: a given value is neither
    // clamped nor mistaken for an unset one.
    p.values["mix"] = 0.0f;
    Rng rng (3), untouched (3);
    EXPECT_EQ (getParamValue ("mix", p, 0.2f, 0.8f, rng), 0.0f);
    EXPECT_EQ (rng(), untouched());
}

TEST (GetParamValue, UnsetMarkerDrawsAndOverwrites)
{
    ModuleParams p = paramsWithChaos (50);
    p.values["mix"] = kUnsetParam;
    Rng rng (3);
    const float v = getParamValue ("mix", p, 0.2f, 0.8f, rng);
    EXPECT_GE (v, 0.2f);
    EXPECT_LE (v, 0.8f);
    EXPECT_EQ (p.values["mix"], v);
    // A second read of the same name returns the stored value without drawing.
    Rng before = rng;
    EXPECT_EQ (getParamValue ("mix", p, 0.2f, 0.8f, rng), v);
    EXPECT_EQ (rng(), before());
}

TEST (GetParamValue, EqualBoundsStillTakeTwoGammaDraws)
{
    ModuleParams p1 = paramsWithChaos (10), p2 = paramsWithChaos (10);
    Rng a (11), b (11);
    // Chaos 10 selects shape 5, and both gamma draws are taken although the result can only be
    // 0.5.
    EXPECT_EQ (getParamValue ("x", p1, 0.5f, 0.5f, a), 0.5f);
    gammaDraw (b, 5.0f);
    gammaDraw (b, 5.0f);
    EXPECT_EQ (a(), b());
}

TEST (GetParamValue, ChaosBandsChooseTheGammaShape)
{
    struct Case
    {
        int chaos;
        float shape;
    };
    // Shape 5 applies below 30, shape 2 from 30 to 69 and shape 0.5 from 70, so the cases sit on
    // both sides of each limit.
    for (const auto c : { Case { 29, 5.0f }, Case { 30, 2.0f }, Case { 69, 2.0f }, Case { 70, 0.5f } })
    {
        ModuleParams p = paramsWithChaos (c.chaos);
        Rng a (99), b (99);
        const float v = getParamValue ("x", p, 0.0f, 1.0f, a);
        // The value is x / (x + y) of two gamma draws of equal shape, which lies between 0 and 1
        // and is symmetric around 0.5. A larger shape pulls it towards the middle.
        const float x = gammaDraw (b, c.shape), y = gammaDraw (b, c.shape);
        EXPECT_FLOAT_EQ (v, x / (x + y)) << "chaos " << c.chaos;
    }
}

TEST (GetParamValue, LowChaosClustersMidHighChaosSpreads)
{
    auto spread = [] (int chaos) {
        Rng rng (5);
        double dev = 0.0;
        for (int i = 0; i < 400; ++i)
        {
            // Needs fresh parameters each time, since the first read stores its value and a second
            // would return it without drawing.
            ModuleParams p = paramsWithChaos (chaos);
            dev += std::fabs (getParamValue ("x", p, 0.0f, 1.0f, rng) - 0.5f);
        }
        return dev / 400.0;
    };
    EXPECT_LT (spread (0), spread (50));
    EXPECT_LT (spread (50), spread (100));
}

TEST (GenerateLFO, EdgeCases)
{
    EXPECT_TRUE (generateLFO (0, 44100, 1.0f, LFOShape::Sine, 0.0f, 0).empty());
    // A sample rate of zero, like the unknown shape below, gives the full length in zeros.
    for (float v : generateLFO (64, 0, 1.0f, LFOShape::Sine, 0.0f, 0))
        EXPECT_EQ (v, 0.0f);
    for (float v : generateLFO (64, 44100, 1.0f, static_cast<LFOShape> (7), 0.0f, 0))
        EXPECT_EQ (v, 0.0f);
    // The sine is scaled to 0..1, so it starts at its midpoint 0.5 and rises, while the triangle
    // starts at its top.
    EXPECT_FLOAT_EQ (generateLFO (4, 44100, 1.0f, LFOShape::Sine, 0.0f, 0)[0], 0.5f);
    EXPECT_GT (generateLFO (4, 44100, 1.0f, LFOShape::Sine, 0.0f, 0)[1], 0.5f);
    EXPECT_FLOAT_EQ (generateLFO (4, 44100, 1.0f, LFOShape::Triangle, 0.0f, 0)[0], 1.0f);
}

TEST (GenerateLFO, SmoothRandomSeedZeroIsSeed42AndSpansUnitRange)
{
    const auto a = generateLFO (5000, 8000, 2.0f, LFOShape::SmoothRandom, 0.0f, 0);
    const auto b = generateLFO (5000, 8000, 2.0f, LFOShape::SmoothRandom, 0.0f, 42);
    EXPECT_EQ (a, b);
    const auto [mn, mx] = std::minmax_element (a.begin(), a.end());
    // The curve is stretched so that its lowest and highest samples land on 0 and 1.
    EXPECT_FLOAT_EQ (*mn, 0.0f);
    EXPECT_FLOAT_EQ (*mx, 1.0f);
}

TEST (GenerateLFO, ExpDecayWithRateZeroDecaysOnce)
{
    const auto v = generateLFO (1000, 1000, 0.0f, LFOShape::ExpDecay, 0.0f, 0);
    EXPECT_FLOAT_EQ (v[0], 1.0f);
    for (size_t i = 1; i < v.size(); ++i)
        ASSERT_LT (v[i], v[i - 1]);
    // With rate 0 one decay spans the whole buffer as exp(-4 i / n), so the last sample is
    // exp(-3.996), about 0.018.
    EXPECT_NEAR (v.back(), std::exp (-4.0f * 999.0f / 1000.0f), 1e-6);
}

TEST (FftReal, ForwardInverseRoundTripAndPacking)
{
    const int n = 1024;
    simd::FftReal fft (n);
    // The spectrum is stored in place as n / 2 + 1 pairs of real and imaginary parts: 513 pairs,
    // or 1026 floats, hence the two extra slots.
    std::vector<float> x (n + 2), orig (n);
    Rng rng (1);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = orig[(size_t) i] = uniformFloat (rng, -1.0f, 1.0f);
    // Junk in the extra slots must not reach the result; the forward transform overwrites them
    // with the Nyquist bin, whose imaginary part is 0.
    x[n] = 123.0f;
    x[n + 1] = 456.0f;
    fft.performRealOnlyForwardTransform (x.data());
    EXPECT_EQ (x[1], 0.0f);
    EXPECT_EQ (x[n + 1], 0.0f);
    double dc = 0.0;
    for (float v : orig)
        dc += v;
    EXPECT_NEAR (x[0], dc, 1e-3); // unscaled forward
    // The forward pass is unscaled, so the inverse must divide by n for the samples to return at
    // their old level.
    fft.performRealOnlyInverseTransform (x.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (x[(size_t) i], orig[(size_t) i], 1e-5);
}

TEST (FftReal, SingleBinSineLandsInItsBin)
{
    const int n = 256;
    simd::FftReal fft (n);
    std::vector<float> x (n + 2);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::cos (2.0 * M_PI * 8 * i / n);
    fft.performRealOnlyForwardTransform (x.data());
    // Eight cycles in 256 samples fall in bin 8, stored at 16 (real) and 17 (imaginary). A cosine
    // of amplitude 1 puts n / 2 = 128 in the real part.
    EXPECT_NEAR (x[16], n / 2.0, 1e-3);
    EXPECT_NEAR (x[17], 0.0, 1e-3);
}

TEST (MmapVector, ZeroFilledPageMultiple)
{
    MmapVector v (1000);
    ASSERT_NE (v.data, nullptr);
    EXPECT_EQ (v.size, 1000);
    EXPECT_EQ (v.mappedBytes % 4096u, 0u);
    // 1000 floats need 4000 bytes, which round up to at least one 4096-byte page.
    EXPECT_GE (v.mappedBytes, 4000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (v[(size_t) i], 0.0f);
    // Hands the samples over to the result and leaves the vector empty, so the result has to be
    // released below.
    ModuleResult r = v.release (1000, 48000);
    EXPECT_EQ (v.data, nullptr);
    EXPECT_EQ (r.numSamples, 1000);
    r.release();
}

TEST (ModuleRegistry, ListsThirtyEightIdsAndRejectsUnknown)
{
    const auto ids = ModuleRegistry::allModuleNames();
    EXPECT_EQ (ids.size(), 38u);
    // A set drops duplicates, so an equal count proves that no id is listed twice.
    EXPECT_EQ (std::set<std::string> (ids.begin(), ids.end()).size(), 38u);
    EXPECT_EQ (ids.front(), "paulstretch");
    EXPECT_EQ (ids.back(), "harmonic_shift");
    EXPECT_EQ (ModuleRegistry::create ("no_such_module"), nullptr);
    EXPECT_EQ (ModuleRegistry::create ("Reverb"), nullptr);
    EXPECT_EQ (ModuleRegistry::create (""), nullptr);
}
