// The Dreamscape page's window-free rules: what a save stores, card dates, seed texts,
// the chain preview's modules and the three kinds of saved preset.
#include "pages/dreamscape_choice.h"
#include "vantelo_engine.h"

#include "support/catalog_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace vantelo;

namespace vantelo::dreamscape
{

namespace
{
// Builds the chain that several tests share. Its middle item is bypassed, so they can check that
// such an item is still counted, stored and listed. The seed 3000000000 is above 2147483647 and
// would change on a trip through a signed 32-bit int.
ActiveChainPreset threeModuleChain()
{
    ActiveChainPreset p { "p1", "Night", {}, 3000000000u, 7.5 };
    p.chain.push_back (Models::makeManualChainItem ("paulstretch", 4));
    p.chain.push_back (Models::makeManualChainItem ("reverb", 5));
    p.chain.push_back (Models::makeManualChainItem ("delay", 6));
    p.chain[1].bypassed = true;
    return p;
}
} // namespace

TEST (DreamscapeChoice, StyleGlyphsFollowTheTableAndShareTheCloud)
{
    EXPECT_EQ (styleIcon ("nuage"), styleIcon ("brumeux"));
    EXPECT_EQ (styleIcon ("lumineux"), "\u2600");
    EXPECT_EQ (styleIcon ("random"), "\U0001F3B2");
    for (const char* none : { "sacred", "drone_profond", "chimera", "", "Choral" })
        EXPECT_EQ (styleIcon (none), "") << none;
}

TEST (DreamscapeChoice, CardDateKeepsTheDayOfAFullDate)
{
    // The first ten characters are kept, so the time part goes. The nine-character text is one
    // short of a full date and comes back whole, as the empty one does.
    EXPECT_EQ (cardDate ("2026-12-14T08:30:00Z"), "2026-12-14");
    EXPECT_EQ (cardDate ("2026-12-14"), "2026-12-14");
    EXPECT_EQ (cardDate ("123456789"), "123456789");
    EXPECT_EQ (cardDate (""), "");
}

TEST (DreamscapeChoice, SeedTextReadsLeadingDigitsAndKeepsTheLow32Bits)
{
    // The digits are read as a 64-bit number and then cut to 32 bits, so 2^32 + 1 gives 1. A sign
    // counts as no digit: strtoull alone would accept "-5" and wrap it, and would read "+5" as 5.
    const struct
    {
        const char* text;
        uint32_t seed;
    } cases[] = {
        { "12345", 12345u },
        { "  42abc", 42u },
        { "4294967295", 4294967295u },
        { "4294967296", 0u }, // 2^32: low bits are 0
        { "4294967297", 1u },
        { "18446744073709551615", 4294967295u }, // 2^64 - 1 fits
        { "18446744073709551616", 0u }, // does not fit in 64 bits
        { "", 0u },
        { "VNT-abc", 0u }, // a chain code is no number
        { "-5", 0u },
        { "+5", 0u },
    };
    for (const auto& c : cases)
        EXPECT_EQ (seed32FromText (c.text), c.seed) << c.text;
}

TEST (DreamscapeChoice, DrawnSeedsAreNeverZero)
{
    std::random_device device;
    std::set<uint64_t> seen;
    for (int i = 0; i < 64; ++i)
    {
        const uint64_t s = drawDreamscapeSeed (device);
        EXPECT_GE (s, 1u);
        seen.insert (s);
    }
    // A few repeats among the 64 draws are tolerated, but a source that hardly varies fails.
    EXPECT_GT (seen.size(), 60u);
}

TEST (DreamscapeChoice, DreamscapeSaveStoresStyleAndSlidersCutTowardZero)
{
    // The sliders are truncated, not floored: -12.6 becomes -12, where a floor would give -13.
    // Only the minutes are rounded, to tenths.
    DreamscapeChoice in { styleIdAt (styleIndexOf ("nuage")), 37.9f, -12.6f, 55.5f, 4.25f };
    const auto p = dreamscapePreset (in);
    EXPECT_EQ (p.styleId, "nuage");
    EXPECT_EQ (p.chaos, 37);
    EXPECT_EQ (p.brightness, -12);
    EXPECT_EQ (p.stretchIntensity, 55);
    EXPECT_EQ (p.targetDuration, 4.3); // the readout's "4.3 min", not the slider's 4.25
    EXPECT_EQ (p.proSeed, 0u);
    EXPECT_TRUE (p.chainJSON.empty());
    // With no chain text and a zero seed, the preset counts as a plain Dreamscape save.
    EXPECT_EQ (savedKind (p), SavedKind::dreamscape);

    // An index outside the table falls back to "lumineux". Converting 1e30 to int directly is
    // undefined in C++, so the value has to be limited before the cast.
    in.styleId = styleIdAt (999);
    in.chaos = 1e30f; // saturates instead of overflowing
    const auto q = dreamscapePreset (in);
    EXPECT_EQ (q.styleId, "lumineux");
    EXPECT_EQ (q.chaos, std::numeric_limits<int>::max());
}

TEST (DreamscapeChoice, DreamscapeSaveWithAChainPresetStoresThatChain)
{
    const auto chain = threeModuleChain();
    // Style and chaos are set here to show that the chain overrides them: "custom" and 0 are
    // stored. The seed comes from the chain preset, but the 9 minutes come from this choice and
    // not from the preset's 7.5.
    const DreamscapeChoice in { "nuage", 50.0f, 0.0f, 0.0f, 9.0f };
    const auto p = dreamscapePreset (in, &chain);
    EXPECT_EQ (p.styleId, "custom");
    EXPECT_EQ (p.chaos, 0);
    EXPECT_EQ (p.proSeed, 3000000000u);
    EXPECT_FLOAT_EQ (static_cast<float> (p.targetDuration), 9.0f);
    EXPECT_EQ (Models::countModules (p.chainJSON), 3); // the bypassed item too
    EXPECT_EQ (savedKind (p), SavedKind::chain);
    // Reading the text back shows that the bypass flag survives storage, which the module count
    // cannot tell.
    const auto back = Models::deserializeChain (p.chainJSON);
    ASSERT_EQ (back.size(), 3u);
    EXPECT_TRUE (back[1].bypassed);
}

TEST (DreamscapeChoice, CustomSaveStoresTheWholeChainAndItsSeed)
{
    const auto chain = threeModuleChain().chain;
    const auto p = customPreset (chain, "777", 12.0f);
    EXPECT_EQ (p.styleId, "custom");
    EXPECT_EQ (p.proSeed, 777u);
    EXPECT_EQ (p.targetDuration, 12.0);
    // The long value is stored as the double 13.4, so the exact comparison holds.
    EXPECT_EQ (customPreset (chain, "777", 13.417845726013184f).targetDuration, 13.4);
    EXPECT_EQ (Models::countModules (p.chainJSON), 3);
    // Seed text without leading digits does not stop the save; it stores seed 0.
    EXPECT_EQ (customPreset (chain, "VNT-xyz", 12.0f).proSeed, 0u);
}

TEST (DreamscapeChoice, PreviewListsChainPresetThenStyleModules)
{
    const auto chain = threeModuleChain();
    // A chain preset wins over the style index, even when that index is "random".
    const auto withChain = previewModules (&chain, styleIndexOf ("random"));
    EXPECT_FALSE (withChain.isRandom);
    EXPECT_EQ (withChain.modules, (std::vector<std::string> { "paulstretch", "reverb", "delay" }));
    // The bypassed reverb keeps its place and is flagged as not running.
    EXPECT_EQ (withChain.bypassed, (std::vector<bool> { false, true, false }));

    const auto random = previewModules (nullptr, styleIndexOf ("random"));
    EXPECT_TRUE (random.isRandom);
    EXPECT_TRUE (random.modules.empty());

    const int nuage = styleIndexOf ("nuage");
    const auto style = previewModules (nullptr, nuage);
    EXPECT_EQ (style.modules, Models::allStyles()[static_cast<size_t> (nuage)].modules);
    // The flags run parallel to the modules, one for each, so a style's list needs as many false
    // entries as it has modules.
    EXPECT_EQ (style.bypassed, std::vector<bool> (style.modules.size(), false));

    // An index outside the table lists nothing and is not taken for random. Here there is no
    // fallback style, unlike in styleIdAt.
    const auto outside = previewModules (nullptr, -1);
    EXPECT_FALSE (outside.isRandom);
    EXPECT_TRUE (outside.modules.empty());
}

TEST (DreamscapeChoice, SeedPresetsRebuildTheirChains)
{
    CustomPresetDef seedOnly;
    seedOnly.styleId = "custom";
    seedOnly.proSeed = 1234;
    EXPECT_EQ (savedKind (seedOnly), SavedKind::seedOnly);
    const auto fromSeed = chainOfSeedPreset (seedOnly);
    EXPECT_FALSE (fromSeed.empty());
    EXPECT_EQ (Models::serializeChain (fromSeed), Models::serializeChain (Models::generateChainFromSeed (1234)));

    // The copy still holds proSeed 1234. With a legacy seed and a named style, the chain must come
    // from the legacy seed instead.
    CustomPresetDef legacy = seedOnly;
    legacy.styleId = "nuage";
    legacy.stretchIntensity = 40;
    legacy.brightness = 10;
    legacy.legacySeed56 = vantelo_encode_seed (60, 10, 40, 99);
    // Chaos and the generator seed are taken from the decoded value, while style, stretch and
    // brightness come from the preset's own fields.
    int chaos = 0, b = 0, s = 0;
    uint32_t g = 0;
    vantelo_decode_seed (legacy.legacySeed56, &chaos, &b, &s, &g);
    EXPECT_EQ (Models::serializeChain (chainOfSeedPreset (legacy)),
               Models::serializeChain (Models::generateFromLegacySeed (chaos, g, "nuage", 40, 10)));
}

TEST (DreamscapeChoice, ShownMinutesAreTheReadoutsTenths)
{
    const std::pair<double, double> cases[] = {
        { 13.417845726013184, 13.4 }, // an older preset's stored value
        { 0.5549, 0.6 },
        { 0.55, 0.6 }, // the float's half rounds away from zero
        { 1.35, 1.4 },
        { 1.4499, 1.4 },
        { 0.5, 0.5 },
        { 30.0, 30.0 },
        { -1.25, -1.3 },
    };
    for (const auto& [slider, shown] : cases)
        EXPECT_EQ (shownMinutes (slider), shown) << slider;
    // NaN equals nothing, itself included, so it cannot be a row of the table above.
    EXPECT_TRUE (std::isnan (shownMinutes (std::nan (""))));

    // A run gets the nearest float not below the shown minutes: at any sample rate its
    // length in whole samples is at least the shown minutes, and only just.
    for (const double slider : { 1.3, 13.417845726013184, 0.55, 30.0, 2.0 })
    {
        // For 1.3 the nearest float is about 1.29999995. At 44100 Hz that makes 3439799.87
        // samples, cut to 3439799, one short of 3439800. The next float up avoids the loss.
        const float run = runMinutes (slider);
        const double shown = shownMinutes (slider);
        EXPECT_GE (static_cast<double> (run), shown) << slider;
        // At 30 minutes this allows 0.00012 minutes, about 7 ms.
        EXPECT_LE (static_cast<double> (run) - shown, 4e-6 * shown) << slider;
        for (const int rate : { 44100, 48000 })
            EXPECT_GE (static_cast<int64_t> (rate * (static_cast<double> (run) * 60.0)),
                       static_cast<int64_t> (std::llround (rate * shown * 60.0)))
                << slider << " at " << rate;
    }
}

TEST (DreamscapeChoice, ClampMinutesKeepsTheSliderRange)
{
    EXPECT_FLOAT_EQ (clampMinutes (0.2, { 0.5f, 30.0f }), 0.5f);
    EXPECT_FLOAT_EQ (clampMinutes (45.0, { 0.5f, 30.0f }), 30.0f);
    EXPECT_FLOAT_EQ (clampMinutes (0.5, { 1.0f, 30.0f }), 1.0f);
    // Every comparison with NaN is false, so a bare std::clamp would hand it back; the lower end
    // is expected instead.
    EXPECT_FLOAT_EQ (clampMinutes (std::nan (""), { 1.0f, 30.0f }), 1.0f);
}
} // namespace vantelo::dreamscape
