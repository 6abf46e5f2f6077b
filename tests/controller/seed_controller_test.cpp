// The seeds concern on fakes of the chain editor and the other concerns: chain codes, the
// chain-seed dialog, random chains, clearing, generate-variant and reusing a result.

#include "chain_items.h"
#include "controller/seed_controller.h"
#include "shared_controller.h"

#include "model/controller_utils.h"
#include "model/chain_codec.h"
#include "support/stub_commands.h"
#include "vantelo_engine.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantelo;

namespace
{
const char* const normalizeCode = "K6cPiED08Zr3sdyq4uOFhyl"; // one normalize item at -3 dB, seed 42

// Ids in chain order, so comparing two of these lists checks the numbering and the order together.
std::vector<int> idsOf (const std::vector<ChainItem>& chain)
{
    std::vector<int> ids;
    for (const auto& i : chain)
        ids.push_back (i.id);
    return ids;
}

// Leaves out ids and parameters, so a loaded chain can be compared with one built separately by a
// generator, whose items carry other ids.
std::vector<std::string> modulesOf (const std::vector<ChainItem>& chain)
{
    std::vector<std::string> ids;
    for (const auto& i : chain)
        ids.push_back (i.module);
    return ids;
}
} // namespace

// One SharedController serves the whole suite, so the window and the seeds concern carry state
// from test to test, and SetUp has to put back what the tests touch. The chain, counter, hash and
// logs are members of the fixture, which gtest builds anew for each test. The hooks capture this,
// so they must be installed again every time, or they would refer to a fixture that is gone.
// Handlers run synchronously against these fakes, and the tests then read the members and the
// window.
class Seeds : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shared = new SharedController ("seeds"); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    // Two tests also call this inside their loops. It resets the window, the seeds and the hooks
    // but not the fixture's own members, so such a loop must itself assign the members its checks
    // depend on.
    void SetUp() override
    {
        auto& w = window();
        w.set_selected_mode (1);
        w.set_pro_seed_text ({});
        // A reuse without a record leaves the duration alone, so the record-less cases further
        // down expect exactly this 5.
        w.set_pro_duration (5.0f);
        w.set_show_seed_modal (false);
        w.set_seed_modal_text ({});
        w.set_seed_modal_error ({});
        w.set_toast_message ({});
        w.set_toast_type (0);
        w.set_toast_visible (false);
        w.set_is_loading_input (false);
        // Taking the replay seed returns it and sets it to 0, so the call serves here as a reset
        // and its result is dropped.
        seeds().takeReplaySeed();
        seeds().setChainCodeSeed (0);

        // The chain editor, the other concerns and the outside world, as fakes that note
        // what is asked of them.
        auto& h = seeds().hooks();
        // The return type is spelled out because a plain lambda would return a copy. This way the
        // concern reads the fixture's own vector and sees whatever a test assigned last.
        h.chain = [this]() -> const std::vector<ChainItem>& { return chain; };
        // The chain editor's replacement, as it is specified: fresh ids from its counter,
        // undo step, rows, catalog, the seed step, commit.
        h.replaceChain = [this] (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep) {
            // The log is what the tests compare, so a replacement that can be undone reads "undo",
            // "rows", "catalog", "commit". The seed step leaves no entry of its own.
            if (undoable)
                calls.push_back ("undo");
            // Ids that came with the items are overwritten, and the counter only moves up: three
            // items arriving at nextId 10 become 10, 11 and 12 and leave it at 13.
            for (auto& i : items)
                i.id = nextId++;
            chain = std::move (items);
            calls.push_back ("rows");
            calls.push_back ("catalog");
            // The seed step runs once the new chain is in place and before the commit. Without
            // one, the default recomputes the hash and sets the chain-code seed to 0, so a caller
            // that wants to keep a code's seed has to pass its own step.
            if (seedStep)
                seedStep();
            else
                seeds().updateSeedFromChain();
            calls.push_back ("commit");
        };
        h.chainHash = [this] { return hash; };
        h.setChainHash = [this] (uint32_t v) { hash = v; };
        h.generating = [this] { return busy; };
        h.generate = [this] { calls.push_back ("generate"); };
        h.generatePro = [this] { calls.push_back ("generate pro"); };
        h.ambientSeedRandom = [this] { calls.push_back ("dreamscape seed"); };
        // A negative row or one past the end gives nullopt, which is how a test plays a click on a
        // row that does not exist.
        h.result = [this] (int row) -> std::optional<SeedController::ReusableResult> {
            if (row < 0 || row >= int (results.size()))
                return std::nullopt;
            return results[size_t (row)];
        };
        // Notes just the path. The region itself is ignored, so these tests show that a restore
        // was asked for and for which file, not which part of it.
        h.restoreRegion = [this] (const std::string& path, const std::optional<SampleRegion>&) {
            calls.push_back ("region " + path);
        };
        // A fixed value makes the roll repeatable: the expected random chain is simply
        // generateChainFromSeed (12345).
        h.randomValue = [] { return 12345u; };
        h.toolkitCopy = [this] (const QString& text) {
            copied.push_back (text.toStdString());
            return true;
        };
    }

    static ui::MainWindow& window() { return *shared->window; }
    static SeedController& seeds() { return shared->controller->seeds(); }

    /** The toast as (message, type), or ("", -1) when none is shown. */
    std::pair<std::string, int> toast() const
    {
        auto& w = window();
        // Hiding a toast leaves its message and type in the window, so visibility decides. The
        // type -1 keeps "none" apart from 0, which a successful copy uses.
        if (! w.get_toast_visible())
            return { "", -1 };
        return { w.get_toast_message().toStdString(), w.get_toast_type() };
    }

    /** The code a copy puts on the clipboard now. */
    std::string copyNow()
    {
        // Emptied first, so a copy that fails gives "" and not the code of an earlier copy.
        copied.clear();
        seeds().onCopyProSeed();
        return copied.empty() ? std::string() : copied.back();
    }

    static inline SharedController* shared = nullptr;
    std::vector<ChainItem> chain;
    int nextId = 0;
    uint32_t hash = 0;
    bool busy = false;
    std::vector<std::string> calls;
    std::vector<std::string> copied;
    std::vector<SeedController::ReusableResult> results;
};

TEST_F (Seeds, SeedNumberIsTheChainHash)
{
    // A seed other than 0 is planted so that the check for 0 below proves the update cleared it.
    seeds().setChainCodeSeed (99);
    chain = { item ("reverse") };
    seeds().updateSeedFromChain();
    // Written out as a number and not computed with computeChainHash, so a change in the hash
    // function itself also fails here.
    EXPECT_EQ (hash, 1989807071u);
    EXPECT_EQ (window().get_pro_seed_text(), "1989807071");
    EXPECT_EQ (seeds().chainCodeSeed(), 0u);

    // An empty chain has hash 0, yet the field shows an empty text and not "0".
    chain.clear();
    seeds().updateSeedFromChain();
    EXPECT_EQ (window().get_pro_seed_text(), "");
    EXPECT_EQ (hash, 0u);
}

TEST_F (Seeds, ApplyingTrimsDecodesOrExplains)
{
    struct Case
    {
        std::string text;
        std::string error; // "" when the code applies
    };
    // Blanks, tabs and line ends around the text are dropped before it is judged. Text of digits
    // alone is taken as a number: 4294967296 is one above the largest 32-bit value, and the long
    // row would not fit in 64 bits either, yet both get the range message. "12x45" begins with
    // digits but is not a number, so it is treated as a code.
    const Case cases[] = {
        { std::string ("  \t") + normalizeCode + "\r\n", "" },
        { normalizeCode, "" },
        { " \n\t\r ", "Seed is empty" },
        { "hello", "Invalid chain code" },
        { "12x45", "Invalid chain code" },
        { "4294967296", "Numeric seed must be 0 to 4294967295" },
        { "99999999999999999999999", "Numeric seed must be 0 to 4294967295" },
        { std::string (normalizeCode) + "x", "Invalid chain code" },
    };
    for (const auto& c : cases)
    {
        // Every case starts from one reverb with id 3 and the counter at 4. A code that applies
        // must therefore give its item id 4 and leave the counter at 5, while a refused text
        // leaves the reverb.
        chain = { item ("reverb", 3) };
        nextId = 4;
        calls.clear();
        window().set_show_seed_modal (true);
        // An old error is planted: success has to clear it, and a failure has to replace it with
        // its own message.
        window().set_seed_modal_error ("earlier");
        seeds().onSeedModalApply (QString::fromStdString (c.text));
        if (c.error.empty())
        {
            EXPECT_EQ (modulesOf (chain), std::vector<std::string> { "normalize" }) << c.text;
            EXPECT_FLOAT_EQ (chain[0].params.at ("target_db"), -3.0f);
            EXPECT_EQ (idsOf (chain), std::vector<int> { 4 });
            EXPECT_EQ (nextId, 5);
            EXPECT_EQ (hash, ControllerUtils::computeChainHash (chain));
            // The field shows the hash of the loaded chain, not the 42 carried in the code.
            EXPECT_EQ (window().get_pro_seed_text(), QString::number (hash));
            EXPECT_EQ (calls, (std::vector<std::string> { "undo", "rows", "catalog", "commit" }));
            EXPECT_FALSE (window().get_show_seed_modal());
            EXPECT_EQ (window().get_seed_modal_error(), "");
            // The code's seed is stored in two places with different lifetimes. The replay seed
            // waits for the next Custom generation, and the chain-code seed goes into the code a
            // copy produces until the chain is edited.
            EXPECT_EQ (seeds().replaySeed(), 42u);
            EXPECT_EQ (seeds().chainCodeSeed(), 42u);
        }
        else
        {
            EXPECT_EQ (window().get_seed_modal_error().toStdString(), c.error) << c.text;
            EXPECT_TRUE (window().get_show_seed_modal());
            EXPECT_EQ (modulesOf (chain), std::vector<std::string> { "reverb" });
            // A refused text must not reach the chain editor at all, or the user would get an undo
            // step for nothing.
            EXPECT_TRUE (calls.empty());
        }
    }
}

TEST_F (Seeds, CodeSeedsFollowTheChain)
{
    // A code's seed travels with the chain until the next edit.
    seeds().onSeedModalApply (normalizeCode);
    // The copy gives back the identical string because the module, its -3 dB and the seed 42 are
    // all encoded again.
    EXPECT_EQ (copyNow(), normalizeCode);
    EXPECT_EQ (toast(), std::make_pair (std::string ("Seed copied to clipboard"), 0));
    seeds().updateSeedFromChain(); // any edit of the chain
    // The edit changed neither module nor parameter, so the copied code still decodes, but its
    // seed is now 0 because the update dropped the chain-code seed.
    EXPECT_EQ (ChainCodec::decode (copyNow())->seed, 0u);
    EXPECT_EQ (seeds().replaySeed(), 42u); // until a Custom generation spends it
    EXPECT_EQ (seeds().takeReplaySeed(), 42u);
    EXPECT_EQ (seeds().takeReplaySeed(), 0u);

    // A code whose seed is 0 keeps the replay seed; its chain carries seed 0.
    seeds().onSeedModalApply (normalizeCode);
    // The apply just before set the replay seed to 42 again after it had been spent, so the 42
    // checked next shows that this seed of 0 did not overwrite it.
    seeds().onSeedModalApply (QString::fromStdString (ChainCodec::encode ({ item ("reverse") }, 0)));
    EXPECT_EQ (seeds().replaySeed(), 42u);
    EXPECT_EQ (seeds().chainCodeSeed(), 0u);

    // Two applies of one code give fresh, unique ids.
    seeds().onSeedModalApply (QString::fromStdString (ChainCodec::encode ({ item ("reverse"), item ("normalize") }, 7)));
    const auto first = idsOf (chain);
    seeds().onSeedModalApply (QString::fromStdString (ChainCodec::encode ({ item ("reverse"), item ("normalize") }, 7)));
    const auto second = idsOf (chain);
    // Both applies load two items, so the merged set has four ids only if none is shared. Here
    // they are 3 and 4, then 5 and 6, as the three applies above took 0 to 2.
    std::set<int> all (first.begin(), first.end());
    all.insert (second.begin(), second.end());
    EXPECT_EQ (all.size(), 4u);
}

TEST_F (Seeds, CopyAndOpenWithoutACode)
{
    seeds().onCopyProSeed();
    EXPECT_EQ (toast(), std::make_pair (std::string ("No chain to copy"), 2));
    EXPECT_TRUE (copied.empty());

    // Sixteen items are too many for a code.
    const char* modules[] = { "paulstretch",     "lowpass",       "eq_parametric", "reverb",    "delay",       "stereo_width",
                              "chorus",          "spectral_blur", "tremolo",       "breathing", "micro_drift", "pitch_drift",
                              "tape_saturation", "compressor",    "fade",          "reverse" };
    // The items are pushed straight into the fixture's vector, past the editor fake, so they get
    // their ids, 0 to 15, from the chain's size.
    for (const char* m : modules)
        chain.push_back (item (m, int (chain.size())));
    // Hidden again so that the next check reads a toast raised by this copy and not the one from
    // the empty chain.
    window().set_toast_visible (false);
    seeds().onCopyProSeed();
    EXPECT_EQ (toast(), std::make_pair (std::string ("Failed to encode chain"), 1));
    EXPECT_TRUE (copied.empty());

    window().set_seed_modal_text ("old");
    window().set_seed_modal_error ("old");
    // The sixteen items are still loaded and cannot be encoded, so the dialog must open with an
    // empty text instead of the old one, and without an error.
    seeds().onOpenSeedModal();
    EXPECT_EQ (window().get_seed_modal_text(), "");
    EXPECT_EQ (window().get_seed_modal_error(), "");
    EXPECT_TRUE (window().get_show_seed_modal());

    chain = { item ("normalize") };
    chain[0].params["target_db"] = -3.0f;
    seeds().setChainCodeSeed (42);
    seeds().onOpenSeedModal();
    // With a chain that can be encoded, the dialog opens already holding its code, including the
    // chain-code seed.
    EXPECT_EQ (window().get_seed_modal_text(), normalizeCode);
}

TEST_F (Seeds, CopyClaimsSuccessOnlyAfterACopy)
{
    struct Case
    {
        std::vector<int> tools; // exit statuses of wl-copy, xclip, xsel
        bool toolkit;
        std::string message;
        int type;
    };
    // The rows cover every tool failing, the second one succeeding, and no tools with the
    // toolkit's own copy failing or working. Success is claimed as soon as one way worked.
    const Case cases[] = {
        { { 1, 1, 1 }, false, "Couldn't copy to clipboard", 1 },
        { { 1, 0, 1 }, false, "Seed copied to clipboard", 0 },
        { {}, false, "Couldn't copy to clipboard", 1 },
        { {}, true, "Seed copied to clipboard", 0 },
    };
    chain = { item ("normalize") };
    chain[0].params["target_db"] = -3.0f;
    seeds().setChainCodeSeed (42);
    for (const auto& c : cases)
    {
        // Made anew for each row, so input and runs noted for an earlier row cannot satisfy the
        // checks of this one.
        StubCommands stubs;
        const char* names[] = { "wl-copy", "xclip", "xsel" };
        for (size_t i = 0; i < c.tools.size(); ++i)
            stubs.installReader (names[i], c.tools[i]);
        // Takes the place of the recording hook, so copied stays empty in this test. It refers to
        // the loop's case and must not be called after the iteration; the next round or the next
        // SetUp installs another.
        seeds().hooks().toolkitCopy = [&] (const QString&) { return c.toolkit; };
        window().set_toast_visible (false);
        seeds().onCopyProSeed();
        EXPECT_EQ (toast(), std::make_pair (c.message, c.type));
        if (! c.tools.empty())
        {
            EXPECT_EQ (stubs.input ("wl-copy"), normalizeCode);
            EXPECT_EQ (stubs.input ("xclip"), normalizeCode);
            // The tools are tried in turn until one exits with 0. In the row { 1, 0, 1 } wl-copy
            // fails and xclip works, so xsel must not run; in { 1, 1, 1 } it is reached.
            EXPECT_EQ (stubs.ran ("xsel"), c.tools[1] != 0);
        }
    }
}

TEST_F (Seeds, ClearKeepsIdsAndSeeds)
{
    seeds().onProSeedClear();
    EXPECT_TRUE (calls.empty()); // nothing to clear: no undo step

    seeds().onSeedModalApply (normalizeCode);
    calls.clear();
    seeds().onProSeedClear();
    EXPECT_TRUE (chain.empty());
    EXPECT_EQ (hash, 0u);
    EXPECT_EQ (window().get_pro_seed_text(), "");
    EXPECT_EQ (calls, (std::vector<std::string> { "undo", "rows", "catalog", "commit" }));
    // Applying the code used id 0 and moved the counter to 1. Clearing does not wind it back.
    EXPECT_EQ (nextId, 1);
    EXPECT_EQ (seeds().replaySeed(), 42u);
    // The editor's default seed step would have set this to 0, so the surviving 42 shows that
    // clearing does not rely on that default.
    EXPECT_EQ (seeds().chainCodeSeed(), 42u);

    // A seed text alone is something to clear.
    window().set_pro_seed_text ("123");
    calls.clear();
    seeds().onProSeedClear();
    // The chain is already empty here, so the text by itself decides that there is something to
    // undo.
    EXPECT_EQ (calls.front(), "undo");
}

TEST_F (Seeds, APlainNumberSeedsTheChainTheRollWouldMake)
{
    // An ordinary number and both ends of the 32-bit range. A typed 0 is a real seed that makes a
    // chain, unlike the 0 inside a code, which leaves the replay seed alone.
    for (const uint32_t number : { 12345u, 0u, 4294967295u })
    {
        chain = { item ("reverb", 9) };
        nextId = 10;
        calls.clear();
        window().set_show_seed_modal (true);
        seeds().onSeedModalApply (QString (" %1\n").arg (number));
        const auto expected = Models::generateChainFromSeed (number);
        EXPECT_EQ (modulesOf (chain), modulesOf (expected)) << number;
        // After loading, the field shows the hash of the chain the number produced, not the number
        // that was typed.
        EXPECT_EQ (window().get_pro_seed_text(), QString::number (ControllerUtils::computeChainHash (expected)));
        EXPECT_EQ (calls, (std::vector<std::string> { "undo", "rows", "catalog", "commit" }));
        EXPECT_FALSE (window().get_show_seed_modal());
        EXPECT_EQ (window().get_seed_modal_error(), "");
    }
}

TEST_F (Seeds, RandomChainAndGenerateVariant)
{
    chain = { item ("reverb", 9) };
    nextId = 10;
    seeds().onProSeedRandom();
    // 12345 is what the randomValue hook returns, so the same chain can be built here without
    // going through the concern.
    auto expected = Models::generateChainFromSeed (12345u);
    EXPECT_EQ (modulesOf (chain), modulesOf (expected));
    EXPECT_EQ (chain.front().id, 10); // numbered on, never reusing an id
    EXPECT_EQ (nextId, 10 + int (expected.size()));
    EXPECT_EQ (window().get_pro_seed_text(), QString::number (ControllerUtils::computeChainHash (expected)));
    EXPECT_EQ (calls, (std::vector<std::string> { "undo", "rows", "catalog", "commit" }));

    calls.clear();
    window().set_selected_mode (1);
    seeds().onGenerateVariant();
    // In mode 1 a variant first replaces the chain, with its own undo step, and starts the
    // generation after the commit, so the new chain is the one generated.
    EXPECT_EQ (calls, (std::vector<std::string> { "undo", "rows", "catalog", "commit", "generate pro" }));
    calls.clear();
    window().set_selected_mode (0);
    seeds().onGenerateVariant();
    // In mode 0 the chain is left alone: a new seed is drawn first and the generation started
    // second. In the other order it would run with the old seed.
    EXPECT_EQ (calls, (std::vector<std::string> { "dreamscape seed", "generate" }));
}

TEST_F (Seeds, ReusingAResult)
{
    using R = SeedController::ReusableResult;
    // Four entries over two modules, which must load as two items, paulstretch and then reverb.
    // The "__present__" entries do not become items of their own.
    const std::vector<ResolvedParam> resolved { { "paulstretch", "__present__", 0.0f },
                                                { "paulstretch", "stretch", 20.0f },
                                                { "reverb", "__present__", 0.0f },
                                                { "reverb", "wet", 0.4f } };
    // Mind the argument order: 10 comes before 30 here, but generateFromLegacySeed takes 30 before
    // 10. The seed-only cases match only if both calls are given the same settings.
    const uint64_t packed = vantelo_encode_seed (40, 10, 30, 777u);
    struct Case
    {
        const char* what;
        R result;
        std::vector<std::string> modules; // empty: nothing loads
        // Taken from the record's minutes and held between 1 and 30, so 0.5 becomes 1 and 45
        // becomes 30. When the minutes are 0 the seconds count instead: 90 / 60 = 1.5. Without a
        // record the 5 from SetUp stays.
        float duration;
        std::string seedText; // "" : the new chain's hash
        uint64_t seed; // replay and chain-code seed afterwards
    };
    // Where a dreamscape result has a record, its seed wins over the text "1234". Without one, the
    // leading digits of the text are used, so the trailing "x" does no harm. The last case shows
    // that a custom "555" is not rolled as a number: the chain comes from the record, and the text
    // is shown unchanged.
    const Case cases[] = {
        { "dreamscape, resolved",
          R { "1234", "lumineux", R::Record { packed, 12.0f, 700.0f, resolved, {}, "/in.wav", {} } },
          { "paulstretch", "reverb" },
          12.0f,
          "",
          packed },
        { "half a minute",
          R { "1234", "lumineux", R::Record { packed, 0.5f, 30.0f, resolved, {}, "/in.wav", {} } },
          { "paulstretch", "reverb" },
          1.0f,
          "",
          packed },
        { "minutes unknown",
          R { "1234", "lumineux", R::Record { packed, 0.0f, 90.0f, resolved, {}, "/in.wav", {} } },
          { "paulstretch", "reverb" },
          1.5f,
          "",
          packed },
        { "too long",
          R { "1234", "lumineux", R::Record { packed, 45.0f, 2700.0f, resolved, {}, "/in.wav", {} } },
          { "paulstretch", "reverb" },
          30.0f,
          "",
          packed },
        { "dreamscape, seed only",
          R { "1234", "lumineux", R::Record { packed, 3.0f, 180.0f, {}, {}, "/in.wav", {} } },
          modulesOf (Models::generateFromLegacySeed (40, 777u, "lumineux", 30, 10)),
          3.0f,
          "",
          packed },
        { "dreamscape, no record",
          R { std::to_string (packed) + "x", "lumineux", std::nullopt },
          modulesOf (Models::generateFromLegacySeed (40, 777u, "lumineux", 30, 10)),
          5.0f,
          "",
          packed },
        { "custom code",
          R { normalizeCode, "custom", R::Record { 42, 3.0f, 180.0f, {}, {}, "/in.wav", {} } },
          { "normalize" },
          3.0f,
          normalizeCode,
          42 },
        { "custom code, no record", R { normalizeCode, "custom", std::nullopt }, { "normalize" }, 5.0f, normalizeCode, 42 },
        { "custom, chain kept",
          R { "555", "custom", R::Record { 9, 2.0f, 120.0f, {}, { item ("reverse"), item ("fade") }, "/in.wav", {} } },
          { "reverse", "fade" },
          2.0f,
          "555",
          9 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        chain = { item ("lowpass", 2) };
        nextId = 3;
        seeds().onSeedModalApply (QString::fromStdString (ChainCodec::encode ({ item ("lowpass") }, 5))); // a leftover replay seed
        calls.clear();
        // Starts in the other mode, so finding mode 1 afterwards proves that the reuse switched
        // it.
        window().set_selected_mode (0);
        results = { c.result };
        seeds().onUseSeed (0);

        EXPECT_EQ (modulesOf (chain), c.modules) << c.what;
        EXPECT_EQ (window().get_selected_mode(), 1) << c.what;
        EXPECT_FLOAT_EQ (window().get_pro_duration(), c.duration) << c.what;
        EXPECT_EQ (window().get_pro_seed_text().toStdString(),
                   c.seedText.empty() ? std::to_string (ControllerUtils::computeChainHash (chain)) : c.seedText)
            << c.what;
        EXPECT_EQ (seeds().replaySeed(), c.seed) << c.what;
        EXPECT_EQ (seeds().chainCodeSeed(), c.seed) << c.what;
        EXPECT_EQ (calls.front(), "undo") << c.what;
        // The region is restored after the chain has been committed, and only when a record
        // supplies a path; otherwise the commit is the last call.
        EXPECT_EQ (calls.back(), c.result.record ? "region /in.wav" : "commit") << c.what;
        // Ids go on from the editor's counter (the leftover code's item took 3).
        EXPECT_EQ (chain.front().id, 4) << c.what;
        EXPECT_EQ (nextId, 4 + int (chain.size())) << c.what;
    }
}

TEST_F (Seeds, ReuseChangesNothingWhenItCannot)
{
    using R = SeedController::ReusableResult;
    struct Case
    {
        const char* what;
        std::optional<R> result;
        bool busy, loading;
        std::string toast;
        int type;
    };
    // Being busy and a custom result without a usable chain are explained with a toast. A missing
    // row, an empty text and a dreamscape text without a number are ignored silently, and "0"
    // counts as having no number.
    const Case cases[] = {
        { "generating", R { normalizeCode, "custom", std::nullopt }, true, false, "Please wait for the current generation to finish.", 3 },
        { "loading", R { normalizeCode, "custom", std::nullopt }, false, true, "Please wait for the current generation to finish.", 3 },
        { "no such row", std::nullopt, false, false, "", -1 },
        { "no seed text", R { "", "custom", std::nullopt }, false, false, "", -1 },
        { "dreamscape, no number", R { "abc", "lumineux", std::nullopt }, false, false, "", -1 },
        { "dreamscape, zero", R { "0", "lumineux", std::nullopt }, false, false, "", -1 },
        { "custom, neither code nor chain",
          R { "555", "custom", R::Record { 9, 2.0f, 120.0f, {}, {}, "/in.wav", {} } },
          false,
          false,
          "Couldn't restore this result's chain",
          3 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        chain = { item ("lowpass", 2) };
        seeds().onSeedModalApply (QString::fromStdString (ChainCodec::encode ({ item ("lowpass") }, 5)));
        const auto before = chain;
        calls.clear();
        window().set_selected_mode (0);
        // Set after the apply, which writes the chain's hash into the field. 777 matches neither
        // that hash nor any result's text, so a stray write would be noticed.
        window().set_pro_seed_text ("777");
        window().set_is_loading_input (c.loading);
        // SetUp does not reset this member, so each case has to set it, or the first case's true
        // would block the later ones.
        busy = c.busy;
        results.clear();
        // For the missing row the list stays empty, and the result hook then answers nullopt for
        // row 0.
        if (c.result)
            results.push_back (*c.result);
        seeds().onUseSeed (0);

        EXPECT_EQ (toast(), std::make_pair (c.toast, c.type)) << c.what;
        EXPECT_TRUE (calls.empty()) << c.what;
        EXPECT_EQ (idsOf (chain), idsOf (before)) << c.what;
        EXPECT_EQ (window().get_selected_mode(), 0) << c.what;
        EXPECT_EQ (window().get_pro_seed_text(), "777") << c.what;
        // The seed 5 from the code applied above must survive, since a refused reuse may not spend
        // or replace it.
        EXPECT_EQ (seeds().replaySeed(), 5u) << c.what;
    }
}

TEST_F (Seeds, ReusedChainsKeepIdsUnique)
{
    using R = SeedController::ReusableResult;
    const std::vector<ResolvedParam> resolved { { "paulstretch", "stretch", 20.0f }, { "reverb", "wet", 0.4f } };
    results = { R { "1", "lumineux", R::Record { 1, 3.0f, 180.0f, resolved, {}, "", {} } },
                R { normalizeCode, "custom", std::nullopt } };
    // Alternates between a chain built from resolved parameters and one decoded from a code, twice
    // each, so both ways of loading also run on top of the other's ids.
    for (int round = 0; round < 2; ++round)
        for (int row = 0; row < 2; ++row)
        {
            std::set<int> seen;
            const auto before = nextId;
            seeds().onUseSeed (row);
            for (const auto& i : chain)
            {
                EXPECT_TRUE (seen.insert (i.id).second);
                // Every id must come from the counter as it stood before this load, which rules
                // out sharing one with a chain loaded earlier.
                EXPECT_GE (i.id, before);
            }
            // The next module added gets nextId, which no loaded item holds.
            EXPECT_EQ (seen.count (nextId), 0u);
        }
}

TEST_F (Seeds, WindowCallbacksReachTheHandlers)
{
    // The other tests call the handlers directly. This one goes through the window's callbacks, so
    // a callback tied to the wrong handler, or to none, shows up here.
    seeds().connect();
    window().invoke_pro_roll_seed();
    EXPECT_FALSE (chain.empty());
    // Clearing between the two ways of rolling empties the chain, so the second check for a filled
    // chain cannot pass on what the first roll left.
    window().invoke_pro_seed_clear();
    EXPECT_TRUE (chain.empty());
    window().invoke_pro_seed_random();
    EXPECT_FALSE (chain.empty());
    window().invoke_open_seed_modal();
    EXPECT_TRUE (window().get_show_seed_modal());
    window().invoke_seed_modal_apply (normalizeCode);
    EXPECT_FALSE (window().get_show_seed_modal());
    window().invoke_copy_pro_seed_clicked();
    EXPECT_EQ (copied.back(), normalizeCode);
    results = { SeedController::ReusableResult { normalizeCode, "custom", std::nullopt } };
    window().set_selected_mode (0);
    window().invoke_use_seed_clicked (0);
    EXPECT_EQ (window().get_selected_mode(), 1);
}
