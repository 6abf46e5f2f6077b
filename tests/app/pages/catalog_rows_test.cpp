// What the "Add Module" overlay lists for a chain and a search text.

#include "pages/catalog_rows.h"

#include <gtest/gtest.h>

using namespace vantelo;

namespace
{
// Builds small chains by hand, passes them with a search text to buildCatalogView and checks the
// view that comes back. A view holds the matching cards twice: flat in entries, and in rows, where
// each category's header is followed by card rows of up to three. The helpers reduce a view to
// lists of strings that compare in one step, or pick one card by id. The tests move from filtering
// and grouping to the exact texts, then to the reasons a card is refused and the category colours.
std::vector<ChainItem> chainOf (std::initializer_list<const char*> modules, bool bypassed = false)
{
    std::vector<ChainItem> chain;
    // The size is read before the push, so ids run 0, 1, 2 in chain order.
    for (const char* m : modules)
        chain.push_back (ChainItem { static_cast<int> (chain.size()), m, {}, false, bypassed, 0.0f });
    return chain;
}

/** The rows in short: a header by its title, a card row by its card count. */
std::vector<std::string> shapeOf (const CatalogView& view)
{
    std::vector<std::string> shape;
    for (const auto& row : view.rows)
        shape.push_back (row.isHeader ? row.title : std::to_string (row.count));
    return shape;
}

// Keeps the order of the entries, so comparing the result checks their order as well as their
// presence.
std::vector<std::string> idsOf (const CatalogView& view)
{
    std::vector<std::string> ids;
    for (const auto& e : view.entries)
        ids.push_back (e.id);
    return ids;
}

// The pointer leads into view.entries, so it lasts only until the view is reassigned or destroyed.
// Null means the search or the source-only filter left the module out.
const CatalogCard* entry (const CatalogView& view, const std::string& id)
{
    for (const auto& e : view.entries)
        if (e.id == id)
            return &e;
    return nullptr;
}
} // namespace

// Each category is cut into rows of three with the remainder last: seven modulation modules give
// 3, 3, 1. The card counts add up to 37, and nine headers with sixteen card rows make 25 rows, the
// totals a later test checks.
static const std::vector<std::string> fullShape { "TIME STRETCH", "2", "FILTER",  "3",          "SPATIAL",    "3", "3",
                                                  "SPECTRAL",     "3", "1",       "MODULATION", "3",          "3", "1",
                                                  "PITCH",        "3", "3",       "1",          "DISTORTION", "3", "1",
                                                  "DYNAMICS",     "2", "UTILITY", "2" };

TEST (CatalogRows, FiltersAndGroupsByChainAndSearch)
{
    using S = std::vector<std::string>;
    struct Case
    {
        std::vector<ChainItem> chain;
        std::string search;
        // Expected to be true as long as the chain holds no source module, even if it holds
        // others, as with normalize and reverb.
        bool sourceOnly;
        S shape;
        S ids; // empty: not checked
    };
    const auto source = chainOf ({ "paulstretch" });
    // The searches cover the different texts a card can match: "dizi" is found only in the shown
    // name, since the id is paulstretch; "time stretch" brings the whole category; "spectral"
    // finds Spectral Freeze under Time Stretch beside the four cards of Spectral. Case is ignored,
    // and a category without a match loses its header too.
    const Case cases[] = {
        { {}, "", true, { "TIME STRETCH", "2" }, { "paulstretch", "spectral_freeze" } },
        { chainOf ({ "normalize", "reverb" }), "", true, { "TIME STRETCH", "2" }, {} },
        { source, "", false, fullShape, {} },
        { chainOf ({ "paulstretch" }, true), "", false, fullShape, {} }, // a bypassed source counts
        { source, "REVERB", false, { "SPATIAL", "2" }, { "reverb", "shimmer_reverb" } },
        { source, "reverb", false, { "SPATIAL", "2" }, { "reverb", "shimmer_reverb" } },
        { source, "freeze", false, { "TIME STRETCH", "1" }, { "spectral_freeze" } },
        { source, "spectral freeze", false, { "TIME STRETCH", "1" }, { "spectral_freeze" } },
        { source, "time stretch", false, { "TIME STRETCH", "2" }, { "paulstretch", "spectral_freeze" } },
        { source, "dizi", false, { "TIME STRETCH", "1" }, { "paulstretch" } },
        { source, "spectral", false, { "TIME STRETCH", "1", "SPECTRAL", "3", "1" }, {} },
        { source, "zzz", false, {}, {} },
        { {}, "stretch", true, { "TIME STRETCH", "2" }, {} },
        { {}, "stretch ", true, {}, {} }, // the search is not trimmed
    };
    for (const auto& c : cases)
    {
        const auto view = buildCatalogView (c.chain, c.search);
        const auto label = "search '" + c.search + "', " + std::to_string (c.chain.size()) + " items";
        EXPECT_EQ (view.sourceOnly, c.sourceOnly) << label;
        EXPECT_EQ (shapeOf (view), c.shape) << label;
        if (! c.ids.empty())
        {
            EXPECT_EQ (idsOf (view), c.ids) << label;
        }
        // Rows and entries are separate lists, so an empty shape alone would not show that the
        // flat list is empty as well.
        if (c.shape.empty())
        {
            EXPECT_TRUE (view.entries.empty()) << label;
        }
    }
}

TEST (CatalogRows, EmptyChainOffersTheSourcesWithTheirTexts)
{
    const auto view = buildCatalogView ({}, "");
    // An ASSERT, because the rows are indexed right after it.
    ASSERT_EQ (view.rows.size(), 2u);

    const auto& header = view.rows[0];
    EXPECT_TRUE (header.isHeader);
    EXPECT_EQ (header.title, "TIME STRETCH");
    EXPECT_EQ (header.subtitle, "Stretch & freeze time");
    EXPECT_EQ (header.color, 0xFF8B5CF6u);
    // A header row carries no cards: its count is zero and its card slots keep their default
    // value. The card row below is the reverse, with blank title, subtitle and colour.
    EXPECT_EQ (header.count, 0);
    EXPECT_EQ (header.cards[0], CatalogCard {});

    const auto& cards = view.rows[1];
    EXPECT_FALSE (cards.isHeader);
    EXPECT_EQ (cards.title, "");
    EXPECT_EQ (cards.subtitle, "");
    EXPECT_EQ (cards.color, 0u);
    EXPECT_EQ (cards.count, 2);
    EXPECT_EQ (cards.cards[0].name, "Dizizezid");
    EXPECT_EQ (cards.cards[1].name, "Spectral Freeze");
    EXPECT_EQ (cards.cards[1].description, "Freeze spectral content into infinite drones");
    // Both sources are on offer although they conflict with each other, because a conflict counts
    // only against modules already in the chain.
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_TRUE (cards.cards[size_t (k)].available);
        EXPECT_EQ (cards.cards[size_t (k)].reason, "");
        EXPECT_EQ (cards.cards[size_t (k)].color, 0xFF8B5CF6u);
    }
    EXPECT_EQ (cards.cards[2], CatalogCard {}); // empty, false and transparent

    ASSERT_EQ (view.entries.size(), 2u);
    EXPECT_EQ (view.entries[0].category, "Time Stretch");
    // Compares the whole card at once. The extra parentheses are needed: without them the macro
    // would split its arguments at the commas between the braces.
    EXPECT_EQ (view.entries[0],
               (CatalogCard { "paulstretch",
                              "Dizizezid",
                              "Extreme time-stretching (12-100x) via FFT phase randomization",
                              "Time Stretch",
                              0xFF8B5CF6,
                              true,
                              "" }));
}

TEST (CatalogRows, FullCatalogMarksWhatCannotBeAdded)
{
    auto view = buildCatalogView (chainOf ({ "paulstretch" }), "");
    // Modules that cannot be added stay in the list, marked with a reason, so the count is that of
    // the full catalog.
    EXPECT_EQ (view.entries.size(), 37u);
    ASSERT_EQ (view.rows.size(), 25u);
    int headers = 0;
    for (const auto& row : view.rows)
        headers += row.isHeader ? 1 : 0;
    EXPECT_EQ (headers, 9);

    EXPECT_EQ (entry (view, "paulstretch")->reason, "Already in chain");
    EXPECT_FALSE (entry (view, "paulstretch")->available);
    // The reason uses the shown name of the module in the chain, not its id paulstretch.
    EXPECT_EQ (entry (view, "spectral_freeze")->reason, "Conflicts with Dizizezid");
    EXPECT_TRUE (entry (view, "highpass")->available);
    // A card row repeats its entries; the spectral run's last row holds one card.
    EXPECT_EQ (view.rows[1].cards[0], *entry (view, "paulstretch"));
    // Row positions follow fullShape: row 7 is the Spectral header, row 8 its first three cards
    // and row 9 the fourth. A changed module count in an earlier category can shift these numbers.
    EXPECT_EQ (view.rows[9].cards[0].id, "spectral_crosssynth");
    EXPECT_EQ (view.rows[9].cards[1], CatalogCard {});
    // Filter and Dynamics share one colour.
    EXPECT_EQ (view.rows[2].color, 0xFF38B2ACu);
    EXPECT_EQ (view.rows[21].color, 0xFF38B2ACu);
    EXPECT_EQ (view.rows[23].subtitle, "Fade & reverse");

    view = buildCatalogView (chainOf ({ "paulstretch", "lowpass" }), "");
    EXPECT_EQ (entry (view, "highpass")->reason, "Conflicts with Lowpass");
    // Two further modules are in the chain, yet the line names a single one, chord_layer, which
    // stands ahead of harmonic_shift.
    view = buildCatalogView (chainOf ({ "paulstretch", "chord_layer", "harmonic_shift" }), "");
    EXPECT_EQ (entry (view, "pitch")->reason, "Conflicts with Chord Layer");
}

TEST (CatalogRows, ConflictLineNamesTheModuleAsItsOwnCardDoes)
{
    // Every pair of modules that cannot share a chain: the refused card names the module
    // in the chain by the name that module's card shows, never by its id.
    int pairs = 0;
    for (const auto& module : Models::allModules())
    {
        for (const auto& other : module.conflicts)
        {
            SCOPED_TRACE (module.id + " beside " + other);
            // paulstretch goes in first so that the chain has a source; otherwise only the sources
            // would be listed and most cards could not be looked up.
            const auto view = buildCatalogView (chainOf ({ "paulstretch", other.c_str() }), "");
            const auto* card = entry (view, module.id);
            // Pairs with paulstretch are skipped because the chain already holds it: as the module
            // its reason would be "Already in chain", and as the other it would be in the chain
            // twice. The check after the loop covers such a pair.
            if (card == nullptr || module.id == "paulstretch" || other == "paulstretch")
                continue;
            ASSERT_FALSE (card->available);
            const auto* named = entry (view, other);
            ASSERT_NE (named, nullptr);
            EXPECT_EQ (card->reason, "Conflicts with " + named->name);
            ++pairs;
        }
    }
    // Guards against a loop that skips everything and passes without comparing. Two modules that
    // list each other count as two pairs.
    EXPECT_GT (pairs, 10);

    const auto view = buildCatalogView (chainOf ({ "paulstretch" }), "");
    EXPECT_EQ (entry (view, "spectral_freeze")->reason, "Conflicts with " + entry (view, "paulstretch")->name);
}

TEST (CatalogRows, CategoryColours)
{
    // The last case casts a number that none of the listed categories is expected to have, and
    // pins the fallback to the same grey as Utility.
    const std::pair<ModuleCategory, Argb> cases[] = {
        { ModuleCategory::timeStretch, 0xFF8B5CF6 }, { ModuleCategory::filter, 0xFF38B2AC },
        { ModuleCategory::spatial, 0xFF4299E1 },     { ModuleCategory::spectral, 0xFFED8936 },
        { ModuleCategory::modulation, 0xFF48BB78 },  { ModuleCategory::pitch, 0xFFECC94B },
        { ModuleCategory::distortion, 0xFFF56565 },  { ModuleCategory::dynamics, 0xFF38B2AC },
        { ModuleCategory::utility, 0xFFA0AEC0 },     { static_cast<ModuleCategory> (42), 0xFFA0AEC0 },
    };
    for (const auto& [category, colour] : cases)
        EXPECT_EQ (categoryColor (category), colour) << static_cast<int> (category);
}
