// The Dreamscape plan: style and preset resolution, the intensity knob, the freeze length,
// brightness gap filling, the added low-pass and the cutoff rescaling with its floors.

#include "generation/dreamscape_plan.h"
#include "generation/random_chains.h"
#include "generation/style_tables.h"

#include <gtest/gtest.h>

using namespace vantelo;

namespace
{
using Chain = std::vector<std::string>;

// Builds a complete plan through planDreamscape with the seed fixed at 1234, so two calls can
// differ only through the arguments a test passes. The defaults are neutral: chaos 0, brightness
// 0, knob in the middle and no duration. Tests that need a rule in isolation use rulesOn instead,
// which skips style and preset resolution.
DreamscapePlan plan (const char* style, const char* preset, int chaos = 0, int brightness = 0, int intensity = 50,
                     float minutes = 0.0f, const InputTone& tone = {})
{
    return planDreamscape (style, preset, chaos, brightness, intensity, minutes, 1234u, tone);
}

// Looks the range up without inserting anything. A missing entry is recorded as a non-fatal
// failure, because gtest's ASSERT macros cannot be used in a function that returns a value; the
// caller then goes on with -1..-1, which matches no range expected in these tests.
ParamRange rangeOf (const DreamscapePlan& p, const char* module, const char* param)
{
    const auto m = p.ranges.find (module);
    if (m == p.ranges.end() || m->second.count (param) == 0)
    {
        ADD_FAILURE() << "no range " << module << "." << param;
        return { -1.0f, -1.0f };
    }
    return m->second.at (param);
}

// Asks the same question as rangeOf but adds no failure, for cases where a missing entry is a
// valid outcome.
bool hasRange (const DreamscapePlan& p, const char* module, const char* param)
{
    const auto m = p.ranges.find (module);
    return m != p.ranges.end() && m->second.count (param) != 0;
}

/** Runs the rules on a hand-made chain with one low-pass or high-pass range. */
DreamscapePlan rulesOn (Chain chain, ParamRangeMap ranges, int chaos, int brightness, const InputTone& tone = {},
                        std::string* log = nullptr)
{
    // The braces fill the plan's first two members in declaration order, chain and then ranges, so
    // reordering those members would break this helper.
    DreamscapePlan p { std::move (chain), std::move (ranges) };
    // gtest allows one stderr capture at a time, so rulesOn must not be called while a test has
    // its own capture open. The 0 minutes passed below keep the duration rule out of these runs.
    testing::internal::CaptureStderr();
    applyDreamscapeRules (p, chaos, brightness, 0.0f, tone);
    const std::string text = testing::internal::GetCapturedStderr();
    // The caller's string is replaced on every call, not appended to, so one variable can be
    // reused and holds only the latest run's messages.
    if (log != nullptr)
        *log = text;
    return p;
}

ParamRangeMap lowpassCutoff (float lo, float hi)
{
    return { { "lowpass", { { "cutoff", { lo, hi } } } } };
}
} // namespace

TEST (DreamscapePlan, IntensityKnobMapsOntoTheStylesParameter)
{
    // Columns are style, knob, module, parameter and expected value. The knob is linear between
    // the ends of the style's range: for lumineux, 50 gives 3 + 97 x 0.5 = 51.5. The rows with -5
    // and 150 show that positions outside 0..100 stop at the ends.
    const std::tuple<const char*, int, const char*, const char*, float> cases[] = {
        { "lumineux", 0, "paulstretch", "stretch_factor", 3.0f },     { "lumineux", 50, "paulstretch", "stretch_factor", 51.5f },
        { "lumineux", 100, "paulstretch", "stretch_factor", 100.0f }, { "lumineux", -5, "paulstretch", "stretch_factor", 3.0f },
        { "lumineux", 150, "paulstretch", "stretch_factor", 100.0f }, { "spectral", 50, "spectral_blur", "blur_amount", 5.5f },
        { "retro", 100, "shimmer_reverb", "shimmer_amount", 0.7f },   { "random", 50, "paulstretch", "stretch_factor", 51.5f },
    };
    for (const auto& [style, intensity, module, param, expected] : cases)
    {
        const auto r = rangeOf (plan (style, nullptr, 0, 0, intensity), module, param);
        // Both ends must equal the expected value: the knob narrows the range to a single point,
        // so a later draw has nothing left to vary.
        EXPECT_EQ (r.min, expected) << style << " " << intensity;
        EXPECT_EQ (r.max, expected) << style << " " << intensity;
    }
    // Calls the mapping directly: 1 + (10 - 1) x 0.25 = 3.25.
    EXPECT_EQ (mapStretchIntensity (25, 1.0f, 10.0f), 3.25f);
}

TEST (DreamscapePlan, PresetOverridesWinOverTheKnob)
{
    // Uses both knob ends, where lumineux without a preset would give 3 and 100. The preset's
    // 40..60 has to survive both.
    for (int intensity : { 0, 100 })
    {
        const auto r = rangeOf (plan ("lumineux", "pure_silence", 0, 0, intensity), "paulstretch", "stretch_factor");
        EXPECT_EQ (r.min, 40.0f);
        EXPECT_EQ (r.max, 60.0f);
    }
}

TEST (DreamscapePlan, PresetDecidesTheStyle)
{
    // The style argument is deliberately a different one: the preset's own style, sombre, must
    // supply the chain.
    const auto abyss = plan ("random", "abyss");
    EXPECT_EQ (abyss.chain, getStyleData ("sombre").moduleChain);
    // abyss sets the cutoff to 120..1600; brightness 0 and chaos 0 narrow it to its
    // geometric centre .. 1.1 x centre.
    const auto cut = rangeOf (abyss, "lowpass", "cutoff");
    // sqrt(120 x 1600) = 438.178, and 1.1 times that is 481.996.
    EXPECT_NEAR (cut.min, 438.178f, 0.01f);
    EXPECT_NEAR (cut.max, 481.996f, 0.01f);

    // A null style falls back to lumineux, whether the preset is null or an empty string. An
    // unknown style name is a different case, with a fixed three-module chain.
    EXPECT_EQ (plan (nullptr, nullptr).chain, getStyleData ("lumineux").moduleChain);
    EXPECT_EQ (plan (nullptr, "").chain, getStyleData ("lumineux").moduleChain);
    EXPECT_EQ (plan ("nope", nullptr).chain, (Chain { "paulstretch", "lowpass", "reverb" }));

    // An id that is no factory preset changes neither the style nor the ranges.
    const auto unknown = plan ("chaud", "starlight");
    const auto none = plan ("chaud", nullptr);
    EXPECT_EQ (unknown.chain, none.chain);
    EXPECT_EQ (rangeOf (unknown, "lowpass", "cutoff").min, rangeOf (none, "lowpass", "cutoff").min);
    EXPECT_EQ (rangeOf (unknown, "formant", "vowel_index").max, 4.0f);
}

TEST (DreamscapePlan, RandomStyleDrawsItsChainFromTheGeneratorSeed)
{
    for (uint32_t seed : { 1u, 99u, 123456u })
    {
        // A fresh generator is needed for each seed, and nothing may be drawn from it before the
        // chain. The comparison holds only if the plan also builds its chain first from its seed,
        // with the same chaos and brightness.
        Rng rng (seed);
        const auto expected = buildRandomChain (70, -30, rng);
        EXPECT_EQ (planDreamscape ("random", nullptr, 70, -30, 50, 0.0f, seed, {}).chain, expected);
    }
}

TEST (DreamscapePlan, FreezeLengthFollowsTheDuration)
{
    // One row per duration. The expected length is the target in seconds, capped at 600: 20
    // minutes is 1200 s and becomes 600, while 3 minutes stays 180. The log line reports the
    // uncapped target beside the value set.
    struct Case
    {
        const char* style;
        const char* preset;
        float minutes;
        float expected; // < 0: the table's range stays
        const char* line;
    } cases[] = {
        { "spectral", nullptr, 20.0f, 600.0f, "[Vantelo] Duration: set spectral_freeze.freeze_duration = 600s (target=1200s)\n" },
        { "spectral", nullptr, 3.0f, 180.0f, "[Vantelo] Duration: set spectral_freeze.freeze_duration = 180s (target=180s)\n" },
        { "retro", "frozen_time", 5.0f, 300.0f, "[Vantelo] Duration: set spectral_freeze.freeze_duration = 300s (target=300s)\n" },
        { "spectral", nullptr, 0.0f, -1.0f, nullptr },
        { "lumineux", nullptr, 5.0f, -1.0f, nullptr },
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        const auto p = plan (c.style, c.preset, 0, 0, 50, c.minutes);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.expected < 0.0f)
        {
            EXPECT_EQ (log.find ("Duration:"), std::string::npos) << c.style;
            // Both a spectral plan without a duration and a lumineux plan come through here, and a
            // plan without a freeze range is acceptable. Where the range exists, its maximum must
            // still be 5.
            if (hasRange (p, "spectral_freeze", "freeze_duration"))
            {
                EXPECT_EQ (rangeOf (p, "spectral_freeze", "freeze_duration").max, 5.0f);
            }
            // Leaves before the checks below, since these rows have a null line that must not
            // reach std::string::find.
            continue;
        }
        EXPECT_EQ (rangeOf (p, "spectral_freeze", "freeze_duration").min, c.expected);
        EXPECT_EQ (rangeOf (p, "spectral_freeze", "freeze_duration").max, c.expected);
        EXPECT_NE (log.find (c.line), std::string::npos) << log;
    }
}

TEST (DreamscapePlan, BrightnessOnlyFillsGapsOfChainModules)
{
    const auto evolutif = plan ("evolutif", nullptr, 0, -100);
    EXPECT_EQ (rangeOf (evolutif, "reverb", "room_size").min, 0.7f);
    EXPECT_EQ (rangeOf (evolutif, "reverb", "room_size").max, 0.95f);
    EXPECT_EQ (rangeOf (evolutif, "reverb", "damping").max, 0.9f);
    EXPECT_EQ (rangeOf (evolutif, "breathing", "breath_rate").max, 0.1f); // the style's own range stays
    EXPECT_EQ (rangeOf (evolutif, "breathing", "warmth").max, 0.2f); // a gap is filled

    // The chain holds a low-pass and a resonator, so their missing parameters are filled. Modules
    // outside the chain, such as ring_mod and delay, must not gain an entry.
    const auto lumineux = plan ("lumineux", nullptr, 0, -100);
    EXPECT_EQ (rangeOf (lumineux, "lowpass", "resonance").min, 0.5f);
    EXPECT_EQ (rangeOf (lumineux, "lowpass", "resonance").max, 0.7f);
    EXPECT_EQ (rangeOf (lumineux, "resonator", "preset_index").min, 10.0f);
    EXPECT_FALSE (lumineux.ranges.count ("ring_mod"));
    EXPECT_FALSE (lumineux.ranges.count ("delay"));

    // A preset entry is not replaced by brightness either.
    const auto warm = plan (nullptr, "warm_embrace", 0, -100);
    EXPECT_EQ (rangeOf (warm, "formant", "vowel_index").min, 4.0f);
}

TEST (DreamscapePlan, ChainWithoutFilterGetsALowpassAfterItsSource)
{
    // Each pair is the input chain and the expected one. With both spectral_freeze and paulstretch
    // present, the low-pass follows the freeze at the front, not the later paulstretch. With
    // neither, it goes to the very start. A high-pass already counts as a filter, so that chain
    // stays as it is.
    const std::pair<Chain, Chain> cases[] = {
        { { "reverse", "paulstretch", "reverb" }, { "reverse", "paulstretch", "lowpass", "reverb" } },
        { { "spectral_freeze", "reverb", "paulstretch" }, { "spectral_freeze", "lowpass", "reverb", "paulstretch" } },
        { { "reverse", "reverb" }, { "lowpass", "reverse", "reverb" } },
        { { "paulstretch", "highpass", "reverb" }, { "paulstretch", "highpass", "reverb" } },
    };
    for (const auto& [chain, expected] : cases)
        EXPECT_EQ (rulesOn (chain, {}, 0, 0).chain, expected);

    // Default ranges, cutoff rescaled like any other; brightness does not reach it.
    const auto added = rulesOn ({ "paulstretch", "reverb" }, {}, 0, -100);
    EXPECT_EQ (rangeOf (added, "lowpass", "resonance").max, 0.1f);
    EXPECT_EQ (rangeOf (added, "lowpass", "order").min, 2.0f);
    EXPECT_NEAR (rangeOf (added, "lowpass", "cutoff").min, 1054.09f, 0.01f);
    EXPECT_EQ (rangeOf (added, "reverb", "room_size").max, 0.95f);

    // Ranges already there for a low-pass stay.
    const auto kept = rulesOn ({ "paulstretch" }, { { "lowpass", { { "resonance", { 0.5f, 0.5f } } } } }, 0, 0);
    EXPECT_EQ (rangeOf (kept, "lowpass", "resonance").max, 0.5f);
}

TEST (DreamscapePlan, LowpassCutoffFollowsBrightnessAndChaos)
{
    // Columns are brightness, chaos, low and high. The centre sqrt(2000 x 5000) = 3162.28 is
    // multiplied by 3 at brightness 100 and divided by 3 at -100. Chaos 100 spreads it by 0.8 and
    // 1.2, giving 2529.82..3794.73; at chaos 0 the top is still 1.1 times the bottom.
    const std::tuple<int, int, float, float> cases[] = {
        { 0, 0, 3162.28f, 3478.51f },    { 0, 100, 2529.82f, 3794.73f },   { 100, 0, 9486.83f, 10435.52f },
        { -100, 0, 1054.09f, 1159.50f }, { 100, 100, 7589.47f, 11384.2f },
    };
    for (const auto& [brightness, chaos, lo, hi] : cases)
    {
        const auto cut = rangeOf (
            rulesOn ({ "paulstretch", "lowpass" }, lowpassCutoff (2000, 5000), chaos, brightness), "lowpass", "cutoff");
        EXPECT_NEAR (cut.min, lo, 0.02f) << brightness << " " << chaos;
        EXPECT_NEAR (cut.max, hi, 0.02f) << brightness << " " << chaos;
    }
    // A negative chaos spreads like chaos 0 instead of inverting the high-pass range;
    // chaos above 100 widens both ranges further, keeping them ordered and positive.
    const ParamRangeMap both { { "lowpass", { { "cutoff", { 2000, 5000 } } } }, { "highpass", { { "cutoff", { 60, 400 } } } } };
    for (int brightness : { -100, 0, 100 })
    {
        // Compares two runs instead of fixed numbers, so the equality can be exact.
        const auto got = rulesOn ({ "lowpass", "highpass" }, both, -1000, brightness);
        const auto want = rulesOn ({ "lowpass", "highpass" }, both, 0, brightness);
        for (const char* module : { "lowpass", "highpass" })
        {
            EXPECT_EQ (rangeOf (got, module, "cutoff").min, rangeOf (want, module, "cutoff").min) << module << " " << brightness;
            EXPECT_EQ (rangeOf (got, module, "cutoff").max, rangeOf (want, module, "cutoff").max) << module << " " << brightness;
        }
    }
    // chaos, low-pass low and high, high-pass low and high (brightness 0, floor 60)
    const std::tuple<int, float, float, float, float> wide[] = {
        { 150, 2213.59f, 4110.96f, 108.444f, 201.395f },
        { 1000, 60.0f, 9486.83f, 10.0f, 464.758f },
    };
    // Chaos 150 spreads by 0.3: 3162.28 x 0.7 = 2213.59 and x 1.3 = 4110.96. At chaos 1000 the
    // lower factor would be 1 - 2 = -1, so the low ends stop at the floors, 60 for the low-pass
    // and 10 for the high-pass, while the high ends reach three times the centre.
    for (const auto& [chaos, llo, lhi, hlo, hhi] : wide)
    {
        const auto got = rulesOn ({ "lowpass", "highpass" }, both, chaos, 0);
        EXPECT_NEAR (rangeOf (got, "lowpass", "cutoff").min, llo, 0.02f) << chaos;
        EXPECT_NEAR (rangeOf (got, "lowpass", "cutoff").max, lhi, 0.02f) << chaos;
        EXPECT_NEAR (rangeOf (got, "highpass", "cutoff").min, hlo, 0.01f) << chaos;
        EXPECT_NEAR (rangeOf (got, "highpass", "cutoff").max, hhi, 0.01f) << chaos;
    }

    // The ceiling holds at the top: 20 kHz.
    const auto top = rangeOf (rulesOn ({ "lowpass" }, lowpassCutoff (8000, 16000), 100, 100), "lowpass", "cutoff");
    // Unlimited, the centre would be sqrt(8000 x 16000) x 3, about 33941 Hz.
    EXPECT_EQ (top.max, 20000.0f);
}

TEST (DreamscapePlan, HighpassOnlyChainRescalesItsCutoffWithinItsLimits)
{
    // Columns are low, high, brightness and the expected ends. At chaos 0 a high-pass range closes
    // to one point, without the low-pass's 1.1 width. sqrt(60 x 400) = 154.919; the last two rows
    // hit the limits, 4000 x 3 being cut to 4000 and 4 / 3 raised to 10.
    const std::tuple<float, float, int, float, float> cases[] = {
        { 60, 400, 0, 154.919f, 154.919f },
        { 60, 400, 100, 464.758f, 464.758f },
        { 2000, 8000, 100, 4000, 4000 },
        { 2, 8, -100, 10, 10 },
    };
    for (const auto& [lo, hi, brightness, elo, ehi] : cases)
    {
        const auto p = rulesOn ({ "paulstretch", "highpass" }, { { "highpass", { { "cutoff", { lo, hi } } } } }, 0, brightness);
        EXPECT_FALSE (p.ranges.count ("lowpass"));
        EXPECT_NEAR (rangeOf (p, "highpass", "cutoff").min, elo, 0.01f);
        EXPECT_NEAR (rangeOf (p, "highpass", "cutoff").max, ehi, 0.01f);
    }
}

TEST (DreamscapePlan, DarkInputRaisesTheLowpassFloorUnlessTheChainIsDarkByDesign)
{
    std::string log;
    // Brightness -100 would put the cutoff at 1054.09, so the raised floor decides the result. The
    // top follows it as 2500 x 1.1 = 2750.
    const auto raised = rulesOn ({ "lowpass" }, lowpassCutoff (2000, 5000), 0, -100, { true, 2000.0f, 0.0f }, &log);
    EXPECT_EQ (rangeOf (raised, "lowpass", "cutoff").min, 2500.0f);
    EXPECT_EQ (rangeOf (raised, "lowpass", "cutoff").max, 2750.0f);
    EXPECT_NE (log.find ("[Vantelo:Adaptive] DARK input (centroid 2000 Hz) — LP cutoff floor raised to 2500 Hz\n"), std::string::npos)
        << log;

    // The range's maximum of 1800 Hz is within the 2 kHz limit, so the same dark input leaves the
    // floor alone.
    const auto byDesign = rulesOn ({ "lowpass" }, lowpassCutoff (800, 1800), 0, -100, { true, 2000.0f, 0.0f }, &log);
    EXPECT_NEAR (rangeOf (byDesign, "lowpass", "cutoff").min, 400.0f, 0.01f); // sqrt(800 x 1800) / 3
    EXPECT_NE (log.find ("[Vantelo:Adaptive] DARK input + dark-by-design chain (LP max ≤ 2 kHz) — adaptive floor SKIPPED\n"),
               std::string::npos)
        << log;

    // A dark input with a centroid of 100 Hz or less, and any input not classed dark,
    // keep the base floor of 60 Hz.
    for (const InputTone tone : { InputTone { true, 80.0f, 0.0f }, InputTone { false, 2000.0f, 0.0f } })
    {
        const auto base = rulesOn ({ "lowpass" }, lowpassCutoff (2000, 5000), 0, -100, tone, &log);
        // Neither tone may print anything, and the cutoff must be the plain rescaled value.
        EXPECT_EQ (log, "");
        EXPECT_NEAR (rangeOf (base, "lowpass", "cutoff").min, 1054.09f, 0.01f);
    }
}

TEST (DreamscapePlan, BrightnessRaisesTheFloorTowardsTheInputsHighs)
{
    std::string log;
    // floor = 60 + (10000 - 60) x 0.5 = 5030, above the rescaled centre
    // sqrt(3) x sqrt(1000 x 2000) = 2449.5, so the floor decides.
    const auto bright = rulesOn ({ "lowpass" }, lowpassCutoff (1000, 2000), 0, 50, { false, 1000.0f, 10000.0f }, &log);
    EXPECT_EQ (rangeOf (bright, "lowpass", "cutoff").min, 5030.0f);
    // The top is derived from the floor once the floor wins: 5030 x 1.1 = 5533.
    EXPECT_EQ (rangeOf (bright, "lowpass", "cutoff").max, 5533.0f);
    EXPECT_NE (
        log.find (
            "[Vantelo:Brightness] +50 → LP cutoff floor raised to 5030 Hz (source HF edge 10000 Hz) to preserve source highs\n"),
        std::string::npos)
        << log;

    // Only a positive brightness moves the floor towards the highs; zero and negative settings
    // must not print the line, even with the same 10000 Hz edge.
    for (int brightness : { 0, -50 })
    {
        rulesOn ({ "lowpass" }, lowpassCutoff (1000, 2000), 0, brightness, { false, 1000.0f, 10000.0f }, &log);
        EXPECT_EQ (log.find ("[Vantelo:Brightness]"), std::string::npos) << brightness;
    }
    // The line is printed even when there is only a high-pass to rescale.
    rulesOn ({ "highpass" }, { { "highpass", { { "cutoff", { 60, 400 } } } } }, 0, 50, { false, 1000.0f, 10000.0f }, &log);
    EXPECT_NE (log.find ("[Vantelo:Brightness] +50"), std::string::npos) << log;
}
