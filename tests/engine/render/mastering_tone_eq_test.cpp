// The master tone EQ: profile measurement, tone classes, target and gain rules, and the
// filters, including rates whose Nyquist lies below a band's corner.

#include "engine/render/mastering_test_support.h"
#include "dsp/signal_analysis.h"
#include "render/spectral_balance.h"

using namespace vantelo;
using namespace mastering_test;

namespace
{
SpectralProfile levels (float centroid, float mid, float high)
{
    SpectralProfile p;
    p.centroidHz = centroid;
    p.mid = mid;
    p.high = high;
    return p;
}
} // namespace

TEST (MasterToneEq, ShortOrRatelessAudioGivesTheDefaultProfile)
{
    const auto x = noise (32767, 0.5);
    for (const auto& [n, rate] : { std::pair { 32767, 48000 }, std::pair { 48000, 0 } })
    {
        const SpectralProfile p = measureSpectralProfile (x.data(), nullptr, std::min (n, 32767), rate);
        EXPECT_EQ (p.centroidHz, 1000.0f);
        EXPECT_EQ (p.low, -100.0f);
        EXPECT_EQ (p.mid, -100.0f);
        EXPECT_EQ (p.high, -100.0f);
        EXPECT_EQ (p.lowMinusMid, 0.0f);
        EXPECT_EQ (p.hfEdgeHz, 0.0f);
        EXPECT_EQ (p.bands[3], -100.0f);
    }
}

TEST (MasterToneEq, MeasuresWhereTheEnergyIs)
{
    // One second at 48 kHz: a 1 kHz tone sits in the 640-1280 Hz band and sets the centroid
    // and the HF edge; a right channel in anti-phase cancels it in the mono mix.
    const auto tone = sine (48000, 48000, 1000.0, 0.5);
    const SpectralProfile p = measureSpectralProfile (tone.data(), tone.data(), 48000, 48000);
    EXPECT_NEAR (p.centroidHz, 1000.0f, 20.0f);
    EXPECT_NEAR (p.hfEdgeHz, 1000.0f, 60.0f);
    EXPECT_EQ (std::max_element (std::begin (p.bands), std::end (p.bands)) - std::begin (p.bands), 4);
    EXPECT_GT (p.mid, p.low + 20.0f);
    EXPECT_GT (p.mid, p.high + 20.0f);

    std::vector<float> inverted (tone);
    for (auto& v : inverted)
        v = -v;
    EXPECT_LT (measureSpectralProfile (tone.data(), inverted.data(), 48000, 48000).mid, -250.0f);

    // White noise has a flat spectrum: equal band levels, centroid near a quarter of the rate.
    const auto white = noise (96000, 0.5);
    const SpectralProfile flat = measureSpectralProfile (white.data(), nullptr, 96000, 48000);
    EXPECT_NEAR (flat.lowMinusMid, 0.0f, 1.0f);
    EXPECT_NEAR (flat.centroidHz, 12000.0f, 300.0f);
    EXPECT_NEAR (flat.hfEdgeHz, 24000.0f, 100.0f);
    // At 8 kHz the top band holds no bins at all.
    const SpectralProfile low = measureSpectralProfile (white.data(), nullptr, 96000, 8000);
    EXPECT_NEAR (low.bands[7], -300.0f, 1e-3f);
}

TEST (MasterToneEq, ClassifiesByCentroidAndHighLevel)
{
    EXPECT_EQ (classifyTone (levels (2500.0f, -20.0f, -31.0f)), TonalClass::bright);
    EXPECT_EQ (classifyTone (levels (1500.0f, -20.0f, -31.0f)), TonalClass::neutral);
    EXPECT_EQ (classifyTone (levels (2500.0f, -20.0f, -33.0f)), TonalClass::dark);
    EXPECT_EQ (classifyTone (levels (1500.0f, -20.0f, -32.0f)), TonalClass::neutral);
    EXPECT_STREQ (tonalClassName (TonalClass::dark), "DARK");
    EXPECT_STREQ (tonalClassName (TonalClass::bright), "BRIGHT");
    EXPECT_STREQ (tonalClassName (TonalClass::neutral), "NEUTRAL");
}

TEST (MasterToneEq, TargetWindowFollowsBrightness)
{
    // The window around the input's bass-to-mid ratio: (up, down) per brightness.
    struct Case
    {
        int brightness;
        float up, down;
    };
    for (const Case c : { Case { 100, 6.0f, 12.0f }, Case { -100, 12.0f, 6.0f }, Case { 0, 9.0f, 9.0f } })
    {
        SpectralProfile input, current;
        input.lowMinusMid = 2.0f;
        current.mid = -30.0f;
        current.high = -40.0f;
        input.high = -40.0f;

        current.lowMinusMid = 2.0f + c.up + 0.5f; // just above the window
        EXPECT_FLOAT_EQ (computeTargetProfile (current, input, c.brightness).lowMinusMid, 2.0f + c.up) << c.brightness;
        current.lowMinusMid = 2.0f - c.down - 0.5f; // just below
        EXPECT_FLOAT_EQ (computeTargetProfile (current, input, c.brightness).lowMinusMid, 2.0f - c.down) << c.brightness;
        current.lowMinusMid = 2.0f + c.up - 0.5f; // inside: left alone
        const SpectralProfile inside = computeTargetProfile (current, input, c.brightness);
        EXPECT_FLOAT_EQ (inside.lowMinusMid, current.lowMinusMid);
        EXPECT_FLOAT_EQ (inside.mid, current.mid);
        EXPECT_FLOAT_EQ (inside.high, std::min (input.high + 3.0f, current.high + 6.0f * c.brightness / 100.0f));
    }
}

TEST (MasterToneEq, GainsAreBoundedAndGated)
{
    SpectralProfile input, current;
    input.lowMinusMid = 0.0f;
    current.mid = -30.0f;
    current.low = -15.0f; // 15 dB more bass than the input
    current.lowMinusMid = 15.0f;
    const SpectralProfile target = computeTargetProfile (current, input, 0);
    EXPECT_FLOAT_EQ (target.lowMinusMid, 9.0f);
    EXPECT_FLOAT_EQ (computeToneEqGains (current, target, true, 0).low, -6.0f);

    SpectralProfile near = current;
    near.low = current.low - 0.9f;
    EXPECT_EQ (computeToneEqGains (current, near, true, 0).low, 0.0f);

    SpectralProfile brighter = current;
    brighter.high = current.high + 10.0f;
    EXPECT_EQ (computeToneEqGains (current, brighter, false, 100).high, 0.0f);
    EXPECT_FLOAT_EQ (computeToneEqGains (current, brighter, true, 50).high, 4.0f); // 0.5 x 4 + 2
    EXPECT_FLOAT_EQ (computeToneEqGains (current, brighter, true, -100).high, 6.0f);
    SpectralProfile louderMid = current;
    louderMid.mid = current.mid + 5.0f;
    EXPECT_FLOAT_EQ (computeToneEqGains (current, louderMid, true, 0).mid, 3.0f);
}

TEST (MasterToneEq, TinyGainsChangeNothingAndLogNothing)
{
    auto left = sine (4800, 48000, 100.0, 0.5);
    const auto before = left;
    float* channels[] = { left.data() };
    juce::AudioBuffer<float> view (channels, 1, 4800);
    const std::string log = stderrOf ([&] { applyMasterToneEQ (view, 48000, { 0.04f, 0.0f, 0.0f }); });
    EXPECT_EQ (left, before);
    EXPECT_EQ (log, "");
}

TEST (MasterToneEq, ShelvesMoveTheirBandsAndLogTheRequest)
{
    auto low = sine (48000, 48000, 30.0, 0.2);
    auto high = sine (48000, 48000, 12000.0, 0.2);
    float* channels[] = { low.data(), high.data() };
    juce::AudioBuffer<float> view (channels, 2, 48000);
    const std::string log = stderrOf ([&] { applyMasterToneEQ (view, 48000, { -6.0f, 0.0f, 3.0f }); });
    EXPECT_NEAR (20.0 * std::log10 (rms (low, 24000) / (0.2 / std::sqrt (2.0))), -6.0, 0.5);
    EXPECT_NEAR (20.0 * std::log10 (rms (high, 24000) / (0.2 / std::sqrt (2.0))), 3.0, 0.5);
    EXPECT_EQ (log, "[Vantelo:MasterEQ] low=-6.00 dB @150Hz, mid=+0.00 dB @800Hz, high=+3.00 dB @5kHz\n");
}

TEST (MasterToneEq, LowRatesSkipTheShelfAboveNyquistInsteadOfBlowingUp)
{
    // At 8 to 10 kHz the 5 kHz high shelf cannot be designed: it is left out, the other
    // bands still work, and the output stays finite.
    for (int rate : { 8000, 9000, 10000 })
    {
        auto x = noise (rate * 2, 0.3);
        const auto before = x;
        float* channels[] = { x.data() };
        juce::AudioBuffer<float> view (channels, 1, rate * 2);
        // A left-out shelf counts as gain 0: alone it changes nothing and logs nothing.
        EXPECT_EQ (stderrOf ([&] { applyMasterToneEQ (view, rate, { 0.0f, 0.0f, 6.0f }); }), "") << rate;
        EXPECT_EQ (x, before) << rate;
        EXPECT_EQ (stderrOf ([&] {
                       applyMasterToneEQ (view, rate, { -3.0f, 2.0f, 6.0f });
                   }),
                   "[Vantelo:MasterEQ] low=-3.00 dB @150Hz, mid=+2.00 dB @800Hz, high=+0.00 dB @5kHz\n")
            << rate;
        EXPECT_TRUE (allFinite (x)) << rate;
        EXPECT_NE (x, before) << rate;
    }
}

TEST (MasterToneEq, ResonanceTamerStillCutsAtLowRates)
{
    // A loud 100 Hz tone over faint noise at 8 kHz: the probes at 5, 8 and 12 kHz lie above
    // Nyquist and count as silent (unstable, they would read inf and stop every cut), so the
    // 100 Hz band stands out and is cut by half.
    const int rate = 8000;
    auto left = sine (rate * 2, rate, 100.0, 0.5);
    const auto hiss = noise (rate * 2, 0.01);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += hiss[i];
    auto right = left;
    Stereo s { left, right, rate };
    const double before = rms (s.left, rate);
    const std::string log = stderrOf ([&] { stereoTameResonances (s.signal()); });
    EXPECT_NE (log.find ("[Vantelo:Stereo] tameResonances: band 100 Hz"), std::string::npos) << log;
    EXPECT_NE (log.find ("cut 50.0%"), std::string::npos);
    EXPECT_TRUE (allFinite (s.left));
    EXPECT_LT (rms (s.left, rate), 0.8 * before);
}
