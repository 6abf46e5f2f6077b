// The Custom chain editor without a window: ids, tier order, edits, right-channel values,
// the undo history with its merging window, closed-result steps, and the guard against
// calls that arrive while an operation runs.

#include "pages/chain_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
/** An editor with recording hooks, a hand-moved clock and a seed that is the chain's
    module list (so tests can see which chain a seed text belongs to). */
struct Harness
{
    std::vector<std::string> log;
    std::string seedText;
    uint32_t hash = 0;
    std::chrono::steady_clock::time_point now {};
    std::function<void()> onSync; // runs inside syncRows, to try re-entrant calls
    std::unique_ptr<ChainEditor> editor;

    Harness()
    {
        ChainEditorHooks h;
        h.syncRows = [this] {
            log.push_back ("rows");
            if (onSync)
                onSync();
        };
        h.paramRowChanged = [this] (int i, int k) { log.push_back ("param " + std::to_string (i) + " " + std::to_string (k)); };
        h.spreadRowsChanged = [this] (int i) { log.push_back ("spread " + std::to_string (i)); };
        h.updateCatalog = [this] { log.push_back ("catalog"); };
        h.updateSeed = [this] {
            log.push_back ("seed");
            seedText.clear();
            for (const auto& item : editor->chain())
                seedText += item.module + (item.bypassed ? "-" : "") + ";";
            hash = uint32_t (seedText.size());
        };
        h.seedText = [this] { return seedText; };
        h.setSeedText = [this] (const std::string& s) { seedText = s; };
        h.chainHash = [this] { return hash; };
        h.setChainHash = [this] (uint32_t v) { hash = v; };
        editor = std::make_unique<ChainEditor> (
            h, [this] { return now; }, [] { return 12345u; });
    }

    ChainEditor* operator->() { return editor.get(); }
    std::vector<std::string> modules() const
    {
        std::vector<std::string> m;
        for (const auto& item : editor->chain())
            m.push_back (item.module);
        return m;
    }
    std::vector<int> ids() const
    {
        std::vector<int> v;
        for (const auto& item : editor->chain())
            v.push_back (item.id);
        return v;
    }
    const ChainItem& item (size_t i) const { return editor->chain().at (i); }
    size_t undoCount() const { return editor->history().undoCount(); }
    void addAll (std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            EXPECT_TRUE (editor->addModule (id)) << id;
    }
    int paramIndex (size_t item, const std::string& id) const
    {
        const auto* m = Models::findModule (editor->chain().at (item).module);
        for (size_t k = 0; k < m->params.size(); ++k)
            if (m->params[k].id == id)
                return int (k);
        return -1;
    }
};

ChainItem itemOf (const char* module, int id = 0)
{
    ChainItem item;
    item.module = module;
    item.id = id;
    return item;
}

struct FakeClose final : ClosedResultStep
{
    explicit FakeClose (std::vector<std::string>& calls, std::string label) : log (calls), name (std::move (label)) {}
    void reopen() override { log.push_back ("reopen " + name); }
    void closeAgain() override { log.push_back ("close " + name); }
    std::vector<std::string>& log;
    std::string name;
};
} // namespace

TEST (ChainEditor, AddsKeepIdsUniqueAndTheChainInTierOrder)
{
    Harness h;
    h.addAll ({ "paulstretch", "lowpass" });
    h->removeItem (1);
    h.addAll ({ "compressor", "reverb", "chorus", "tape_saturation" });
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "tape_saturation", "chorus", "reverb", "compressor" }));
    EXPECT_EQ (h.ids(), (std::vector<int> { 0, 5, 4, 3, 2 }));
    EXPECT_EQ (h->nextItemId(), 6);

    // Order of the refreshes after an add, a move, a remove, a bypass and an expansion.
    h.log.clear();
    h.addAll ({ "eq_parametric" });
    h->moveItem (1, 2);
    h->removeItem (0);
    h->toggleBypass (0);
    h->toggleExpand (0);
    EXPECT_EQ (h.log,
               (std::vector<std::string> {
                   "rows", "catalog", "seed", "rows", "seed", "rows", "catalog", "seed", "rows", "seed", "rows" }));
}

TEST (ChainEditor, SortIsStableAndPutsUnknownModulesLast)
{
    // More than 16 items of mixed tiers, with modules the catalog does not know in between.
    std::vector<ChainItem> chain;
    const char* modules[] = { "compressor", "mystery", "reverb",   "lowpass",       "delay",     "ghost",     "paulstretch",
                              "chorus",     "fade",    "phaser",   "highpass",      "pitch",     "normalize", "tremolo",
                              "glitch",     "stutter", "bitcrush", "spectral_blur", "breathing", "reverse" };
    int id = 0;
    for (const char* m : modules)
        chain.push_back (itemOf (m, id++));
    ChainEditor::sortByTier (chain);
    int lastRank = -2;
    std::vector<int> idsOfRank[6];
    for (const auto& item : chain)
    {
        const int rank = ChainEditor::tierRank (item);
        EXPECT_GE (rank, lastRank) << item.module;
        lastRank = rank;
        idsOfRank[rank + 1].push_back (item.id);
    }
    EXPECT_EQ (ChainEditor::tierRank (itemOf ("mystery")), 4);
    EXPECT_EQ (idsOfRank[5], (std::vector<int> { 1, 5 }));
    for (const auto& ids : idsOfRank)
        EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end())); // equal tiers keep their order
}

TEST (ChainEditor, AddRefusesWhatTheCatalogWouldNotOffer)
{
    Harness h;
    // Unknown id, a non-source module into a chain without a source module.
    EXPECT_FALSE (h->addModule ("no_such_module"));
    EXPECT_FALSE (h->addModule ("reverb"));
    h.addAll ({ "paulstretch", "reverb" });
    // A second copy, a conflicting source, a conflicting filter.
    h.addAll ({ "lowpass" });
    for (const char* id : { "reverb", "spectral_freeze", "highpass" })
        EXPECT_FALSE (h->addModule (id)) << id;
    EXPECT_EQ (h.undoCount(), 3u);
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "lowpass", "reverb" }));
}

TEST (ChainEditor, MovesRemovesAndBypassesAddressChainPositions)
{
    Harness h;
    h.addAll ({ "paulstretch", "lowpass", "eq_parametric", "tape_saturation" });
    h->moveItem (1, 3);
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "eq_parametric", "tape_saturation", "lowpass" }));
    h->moveItem (3, 0);
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "lowpass", "paulstretch", "eq_parametric", "tape_saturation" }));

    const size_t steps = h.undoCount();
    struct Case
    {
        int from, to;
    };
    for (const auto c : { Case { 1, 1 }, Case { 0, 4 }, Case { -1, 0 }, Case { 4, 0 } })
        EXPECT_FALSE (h->moveItem (c.from, c.to)) << c.from << " " << c.to;
    for (int bad : { -1, 4 })
    {
        EXPECT_FALSE (h->removeItem (bad));
        EXPECT_FALSE (h->toggleBypass (bad));
        EXPECT_FALSE (h->toggleExpand (bad));
    }
    EXPECT_EQ (h.undoCount(), steps);

    // The next add sorts the moved item back into its tier.
    h.addAll ({ "compressor" });
    EXPECT_EQ (h.modules(),
               (std::vector<std::string> { "paulstretch", "lowpass", "eq_parametric", "tape_saturation", "compressor" }));
}

TEST (ChainEditor, SnapsToTheStepGridAndClamps)
{
    ModuleParameterDef quarter;
    quarter.minValue = 0;
    quarter.maxValue = 1;
    quarter.step = 0.25f;
    ModuleParameterDef free = quarter;
    free.step = 0;
    ModuleParameterDef offset = quarter;
    offset.minValue = 0.1f;
    offset.maxValue = 1.1f;
    struct Case
    {
        const ModuleParameterDef& def;
        float in, out;
    };
    for (const auto c : { Case { quarter, 0.6f, 0.5f },
                          Case { quarter, 1.3f, 1.0f },
                          Case { quarter, -0.2f, 0.0f },
                          Case { quarter, 0.625f, 0.75f },
                          Case { quarter, 0.125f, 0.25f },
                          Case { free, 7.5f, 7.5f },
                          Case { free, -3.0f, -3.0f },
                          Case { offset, 0.3f, 0.35f } })
        EXPECT_FLOAT_EQ (ChainEditor::snapToStep (c.in, c.def), c.out) << c.in;
}

TEST (ChainEditor, ParameterChangesStoreSnappedValuesAndRightChannels)
{
    Harness h;
    h.addAll ({ "paulstretch", "reverb" });
    const int wet = h.paramIndex (1, "wet");
    h.log.clear();
    EXPECT_TRUE (h->setParam (1, wet, 0.506f));
    EXPECT_FLOAT_EQ (h.item (1).params.at ("wet"), 0.51f);
    EXPECT_EQ (h.item (1).params.count ("wet@1"), 0u);
    EXPECT_EQ (h.log, (std::vector<std::string> { "param 1 2", "seed" }));

    // With a spread every parameter gets a right value inside its range; a later change
    // keeps its own right key, spread 0 removes them all.
    EXPECT_TRUE (h->setStereoSpread (1, 1.7f));
    EXPECT_FLOAT_EQ (h.item (1).stereoSpread, 1.0f);
    const auto* reverb = Models::findModule ("reverb");
    for (const auto& def : reverb->params)
    {
        ASSERT_EQ (h.item (1).params.count (def.id + "@1"), 1u) << def.id;
        EXPECT_GE (h.item (1).params.at (def.id + "@1"), def.minValue);
        EXPECT_LE (h.item (1).params.at (def.id + "@1"), def.maxValue);
    }
    h->setParam (1, wet, 0.8f);
    EXPECT_FLOAT_EQ (h.item (1).params.at ("wet@1"), Models::computeStereoR (0, "reverb", "wet", 0.8f, 1.0f, 0.2f, 0.92f));
    h->setStereoSpread (1, -3.0f);
    EXPECT_FLOAT_EQ (h.item (1).stereoSpread, 0.0f);
    for (const auto& [key, value] : h.item (1).params)
        EXPECT_EQ (key.find ("@1"), std::string::npos) << key;

    // Calls that change nothing and take no undo step.
    const size_t steps = h.undoCount();
    h.now += std::chrono::seconds (1);
    EXPECT_FALSE (h->setStereoSpread (0, 0.5f)); // not spatial
    EXPECT_FALSE (h->setStereoSpread (1, std::nanf ("")));
    EXPECT_FALSE (h->setParam (1, 99, 0.5f));
    EXPECT_FALSE (h->setParam (2, 0, 0.5f));
    EXPECT_FALSE (h->setParam (1, wet, INFINITY));
    EXPECT_FALSE (h->rollPhaseSeed (0, 0)); // stretch_factor is no phase seed
    EXPECT_EQ (h.undoCount(), steps);
}

TEST (ChainEditor, PhaseSeedRollStaysInRange)
{
    Harness h;
    h.addAll ({ "paulstretch" });
    const int seed = h.paramIndex (0, "phase_seed");
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE (h->rollPhaseSeed (0, seed));
        const float v = h.item (0).params.at ("phase_seed");
        EXPECT_EQ (v, std::floor (v));
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 999999.0f);
    }
}

TEST (ChainEditor, ExpansionIsNotAnEditButIsCarriedBySnapshots)
{
    Harness h;
    h.addAll ({ "paulstretch" });
    const std::string seed = h.seedText;
    const size_t steps = h.undoCount();
    h->toggleExpand (0);
    EXPECT_EQ (h.undoCount(), steps);
    EXPECT_EQ (h.seedText, seed);
    EXPECT_FALSE (h->committed().chain[0].expanded);
    h.addAll ({ "reverb" });
    h->performUndo();
    EXPECT_FALSE (h.item (0).expanded); // the state of the last commit before the add
}

TEST (UndoHistory, StepsThroughEditsAndRestoresSeedTexts)
{
    Harness h;
    h.addAll ({ "paulstretch" });
    const std::string firstSeed = h.seedText;
    h.addAll ({ "reverb" });
    h.log.clear();
    h->performUndo();
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch" }));
    EXPECT_EQ (h.seedText, firstSeed);
    EXPECT_EQ (h.log, (std::vector<std::string> { "rows", "catalog" })); // the seed is restored, not recomputed
    h->performRedo();
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "reverb" }));
    EXPECT_EQ (h->committed().chain.size(), 2u);

    // A new edit after an undo clears redo.
    h->performUndo();
    h.addAll ({ "lowpass" });
    h->performRedo();
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "lowpass" }));
}

TEST (UndoHistory, KeepsFiftySteps)
{
    Harness h;
    h.addAll ({ "paulstretch" });
    for (int i = 0; i < 50; ++i)
        h->toggleBypass (0);
    EXPECT_EQ (h.undoCount(), 50u);
    for (int i = 0; i < 50; ++i)
        h->performUndo();
    EXPECT_EQ (h.undoCount(), 0u);
    h->performUndo();
    EXPECT_EQ (h.modules().size(), 1u); // the add itself fell off the history
    EXPECT_EQ (h->history().redoCount(), 50u);
}

TEST (UndoHistory, MergesQuickChangesWithASlidingWindow)
{
    Harness h;
    h.addAll ({ "paulstretch" });
    const int stretch = h.paramIndex (0, "stretch_factor");
    const float before = h.item (0).params.at ("stretch_factor");
    const size_t steps = h.undoCount();
    h.now += std::chrono::seconds (1);
    for (int i = 0; i < 8; ++i) // a drag of 700 ms, one change every 100 ms
    {
        h.now += std::chrono::milliseconds (100);
        h->setParam (0, stretch, 40.0f + float (i));
    }
    EXPECT_EQ (h.undoCount(), steps + 1);
    h.now += std::chrono::milliseconds (600);
    h->setParam (0, stretch, 90);
    EXPECT_EQ (h.undoCount(), steps + 2);
    h->performUndo();
    h->performUndo();
    EXPECT_FLOAT_EQ (h.item (0).params.at ("stretch_factor"), before);

    // A change within the window after an undo joins the step below and keeps redo.
    h->performRedo();
    h.now += std::chrono::milliseconds (100);
    h->setParam (0, stretch, 20);
    EXPECT_EQ (h->history().redoCount(), 1u);
    // 499 ms still merges, 500 ms starts a new step.
    const size_t n = h.undoCount();
    h.now += std::chrono::milliseconds (499);
    h->setParam (0, stretch, 21);
    EXPECT_EQ (h.undoCount(), n);
    h.now += std::chrono::milliseconds (500);
    h->setParam (0, stretch, 22);
    EXPECT_EQ (h.undoCount(), n + 1);
}

TEST (UndoHistory, ClosedResultStepsShareTheHistory)
{
    Harness h;
    std::vector<std::string> log;
    h.addAll ({ "paulstretch" });
    const int stretch = h.paramIndex (0, "stretch_factor");
    const float initial = h.item (0).params.at ("stretch_factor");
    h.now += std::chrono::seconds (1);
    h->setParam (0, stretch, 50);
    auto a = std::make_shared<FakeClose> (log, "a");
    h->pushClosedResult (a);
    // A parameter change right after the close records its own step: it never joins a close.
    h.now += std::chrono::milliseconds (100);
    h->setParam (0, stretch, 60);
    EXPECT_EQ (h.undoCount(), 4u);

    h->performUndo(); // the parameter change
    h->performUndo(); // the close
    EXPECT_EQ (log, (std::vector<std::string> { "reopen a" }));
    h->performRedo();
    EXPECT_EQ (log, (std::vector<std::string> { "reopen a", "close a" }));
    h->performUndo();
    h->performUndo(); // the edit made before the close
    EXPECT_FLOAT_EQ (h.item (0).params.at ("stretch_factor"), initial);
}

TEST (UndoHistory, BannerUndoTakesItsCloseFromUnderLaterEdits)
{
    Harness h;
    std::vector<std::string> log;
    h.addAll ({ "paulstretch" });
    auto a = std::make_shared<FakeClose> (log, "a");
    auto b = std::make_shared<FakeClose> (log, "b");
    h->pushClosedResult (a);
    h->pushClosedResult (b);
    h.addAll ({ "reverb" });
    EXPECT_TRUE (h->undoClosedResult (b));
    EXPECT_FALSE (h->undoClosedResult (b));
    EXPECT_EQ (log, (std::vector<std::string> { "reopen b" }));
    h->performUndo(); // the add, still on top
    EXPECT_EQ (h.modules().size(), 1u);
    h->performUndo();
    EXPECT_EQ (log, (std::vector<std::string> { "reopen b", "reopen a" }));
}

TEST (ChainEditor, WholeChainLoadsRenumberAndNeverReuseIds)
{
    Harness h;
    h.addAll ({ "paulstretch", "reverb" });
    // A rolled chain carries ids 0.. of its own.
    std::vector<ChainItem> rolled { itemOf ("spectral_freeze", 0), itemOf ("lowpass", 1), itemOf ("delay", 2) };
    h.log.clear();
    EXPECT_TRUE (h->replaceChain (rolled, true));
    EXPECT_EQ (h.log, (std::vector<std::string> { "rows", "catalog", "seed" }));
    EXPECT_EQ (h.ids(), (std::vector<int> { 2, 3, 4 }));
    h->performUndo();
    EXPECT_EQ (h.ids(), (std::vector<int> { 0, 1 }));
    h.addAll ({ "compressor" });
    EXPECT_EQ (h.ids(), (std::vector<int> { 0, 1, 5 }));

    // A clear with its own seed step, not undoable.
    const size_t steps = h.undoCount();
    h->replaceChain ({}, false, [&h] {
        h.seedText.clear();
        h.hash = 0;
    });
    EXPECT_EQ (h.undoCount(), steps);
    EXPECT_TRUE (h->committed().chain.empty());
    EXPECT_EQ (h->committed().seedText, "");
}

TEST (ChainEditor, IgnoresCallsWhileAnOperationRuns)
{
    Harness h;
    h.addAll ({ "paulstretch", "lowpass", "eq_parametric" });
    // A view that reacts to new rows by firing callbacks (a drag ending as its row goes).
    int fired = 0;
    h.onSync = [&] {
        ++fired;
        EXPECT_TRUE (h->busy());
        EXPECT_FALSE (h->moveItem (0, 1));
        EXPECT_FALSE (h->removeItem (0));
        EXPECT_FALSE (h->addModule ("reverb"));
        EXPECT_FALSE (h->replaceChain ({}, true));
        h->performUndo();
    };
    const size_t steps = h.undoCount();
    h->removeItem (2);
    h->performUndo();
    EXPECT_EQ (fired, 2);
    EXPECT_FALSE (h->busy());
    EXPECT_EQ (h.modules(), (std::vector<std::string> { "paulstretch", "lowpass", "eq_parametric" }));
    EXPECT_EQ (h.undoCount(), steps);
}
