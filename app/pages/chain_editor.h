#pragma once
// The Custom chain being edited by hand: its items in tier order, the ids it hands out, the
// committed state that the next undo step records, and the undo history it shares with
// closed results. No UI: what the editor cannot do itself (showing the rows, refreshing the
// catalog and the seed, the seed text and hash) reaches it through hooks, called in one
// fixed order after every change: rows, catalog, seed, commit.

#include "pages/undo_history.h"
#include "model/data_models.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
struct ChainEditorHooks
{
    /** The chain changed in structure (or was replaced): bring every row up to date. */
    std::function<void()> syncRows;
    /** One parameter of one item changed: patch that parameter's row in place. */
    std::function<void (int item, int param)> paramRowChanged;
    /** An item's stereo spread and right-channel values changed: patch its rows in place. */
    std::function<void (int item)> spreadRowsChanged;
    /** The set of module ids may have changed: refresh the module catalog. */
    std::function<void()> updateCatalog;
    /** Recompute the chain hash from the chain and show it as the seed text. */
    std::function<void()> updateSeed;
    std::function<std::string()> seedText;
    std::function<void (const std::string&)> setSeedText;
    std::function<uint32_t()> chainHash;
    std::function<void (uint32_t)> setChainHash;
};

class ChainEditor
{
public:
    /** `seedSource` seeds the phase-seed generator on its first use (the random device by
        default). */
    explicit ChainEditor (ChainEditorHooks hooks, UndoHistory::Clock clock = {}, std::function<uint32_t()> seedSource = {});

    const std::vector<ChainItem>& chain() const { return items; }
    int nextItemId() const { return nextId; }
    const ChainSnapshot& committed() const { return committedState; }
    const UndoHistory& history() const { return undoHistory; }
    /** True while an operation runs; calls arriving meanwhile are ignored. */
    bool busy() const { return running; }

    // The editing callbacks of the page. Each returns whether it was taken: an index out
    // of range, an unknown module, a non-finite number or a call made while another
    // operation runs changes nothing and records no step.
    bool addModule (std::string_view moduleId);
    bool moveItem (int from, int to);
    bool removeItem (int index);
    bool toggleBypass (int index);
    bool toggleExpand (int index);
    bool setParam (int index, int param, float value);
    bool rollPhaseSeed (int index, int param);
    bool setStereoSpread (int index, float spread);

    /** Replaces the whole chain (presets, chain codes, the random roll, clear, use-seed).
        The items get fresh ids from the running counter, so ids stay unique across loads
        and undo. With `undoable` an undo step is taken first. `seedStep` sets the seed text
        and hash for the new chain; without it the seed is recomputed from the chain. */
    bool replaceChain (std::vector<ChainItem> newItems, bool undoable, const std::function<void()>& seedStep = {});

    /** Records the committed state as an undo step (window in milliseconds). */
    void saveUndoSnapshot (int windowMs);
    /** The live chain, seed text and hash become the committed state. */
    void commitProState();
    void performUndo();
    void performRedo();

    /** A closed result goes onto the history (redo is cleared, the 50-step cap applies). */
    void pushClosedResult (std::shared_ptr<ClosedResultStep> step);
    /** The undo banner: takes that close back out of the history, onto the redo stack, and
        reopens it. False (and nothing happens) when the history has dropped it. */
    bool undoClosedResult (const std::shared_ptr<ClosedResultStep>& step);
    /** Like undoClosedResult, but the caller reopens the result itself. */
    bool takeClosedResult (const ClosedResultStep* step);
    /** Forgets the closed results that `which` selects (their files are gone). */
    void dropClosedResults (const std::function<bool (const ClosedResultStep&)>& which);

    /** Recomputes the right-channel values of one spatial item from its spread. */
    void refreshStereoRValues (int index);

    /** Where an item goes in the chain: its catalog tier, modules the catalog does not know
        after Master. */
    static int tierRank (const ChainItem& item);
    /** Orders items by tier rank, keeping the order of equal ranks. */
    static void sortByTier (std::vector<ChainItem>& chain);
    /** A value snapped to the parameter's step grid from its minimum and kept in range; a
        parameter without a step takes the value as it is. */
    static float snapToStep (float value, const ModuleParameterDef& def);

private:
    struct Running;
    bool validIndex (int index) const { return index >= 0 && index < int (items.size()); }
    const ModuleParameterDef* paramDef (int index, int param) const;
    void applyParam (int index, int param, float value);
    /** After a structural edit: rows, the catalog when the set of modules may have
        changed, the seed, the commit. */
    void publishEdit (bool moduleSetChanged);
    void restoreChainSnapshot (const ChainSnapshot& snapshot);
    /** Undo (back) or redo: takes the step and keeps its counterpart on the other stack. */
    void travel (bool back);
    void call (const std::function<void()>& f) const
    {
        if (f)
            f();
    }

    ChainEditorHooks hooks;
    UndoHistory undoHistory;
    std::function<uint32_t()> seedSource;
    std::vector<ChainItem> items;
    int nextId = 0;
    ChainSnapshot committedState;
    std::mt19937 phaseSeedGenerator;
    bool phaseSeeded = false;
    bool running = false;
    bool restoringSnapshot = false;
};
} // namespace vantelo
