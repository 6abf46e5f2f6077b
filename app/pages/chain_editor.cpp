/*
 * Applies edits to a module chain, keeps undo and redo in step with them, and reports changes
 * through hooks. An edit checks its arguments, raises the running flag, records the last committed
 * state as an undo step, changes the items, calls the hooks and commits the result. The undo step
 * is taken from committedState and not from the items, so an edit that skipped the commit would
 * leave the next step out of date. Undo and redo share travel(), whose steps are either chain
 * snapshots or closed results.
 */
#include "pages/chain_editor.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vantelo
{
namespace
{
constexpr int discreteStep = 0;
constexpr int dragWindowMs = 500; // quick changes of one slider make one undo step
constexpr float spreadThreshold = 0.001f;
constexpr int unknownTierRank = 4; // after Master
// Small enough for a float to hold each whole number up to it exactly, so a rolled seed survives
// the conversion to a parameter value.
constexpr int maxPhaseSeed = 999999;

// The second stereo value lives in the same map as the first: "mix" has its partner under "mix@1".
std::string rightKey (const std::string& paramId)
{
    return paramId + "@1";
}
} // namespace

/** Marks an operation as running, so that a callback fired while it publishes (a view
    reacting to its rows) cannot start another one halfway through. */
struct ChainEditor::Running
{
    // The destructor clears the flag on every way out, exceptions included. Guards must not be
    // nested, as the inner one would clear the flag while the outer operation is still running.
    explicit Running (bool& running) : flag (running) { flag = true; }
    ~Running() { flag = false; }
    bool& flag;
};

ChainEditor::ChainEditor (ChainEditorHooks h, UndoHistory::Clock clock, std::function<uint32_t()> seeds)
    : hooks (std::move (h)),
      undoHistory (std::move (clock)),
      seedSource (std::move (seeds))
{
    if (! seedSource)
        seedSource = [] { return std::random_device {}(); };
}

int ChainEditor::tierRank (const ChainItem& item)
{
    const auto* module = Models::findModule (item.module);
    return module != nullptr ? int (module->tier) : unknownTierRank;
}

void ChainEditor::sortByTier (std::vector<ChainItem>& chain)
{
    std::stable_sort (
        chain.begin(), chain.end(), [] (const ChainItem& a, const ChainItem& b) { return tierRank (a) < tierRank (b); });
}

// Rounds to the nearest step counted from the minimum, not from zero: with minimum 0.5 and step
// 0.25, 0.9 is 1.6 steps up and becomes 1.0. The last step can overshoot, so the result is held to
// the maximum: from 0 to 1 in steps of 0.6, 1 rounds to 1.2 and returns 1. Without a positive step
// the value passes through unclamped.
float ChainEditor::snapToStep (float value, const ModuleParameterDef& def)
{
    if (! (def.step > 0.0f))
        return value;
    // std::round rounds halves away from zero.
    const float q = std::round ((value - def.minValue) / def.step);
    value = def.minValue + def.step * q;
    if (def.minValue > value)
        return def.minValue;
    return std::min (def.maxValue, value);
}

const ModuleParameterDef* ChainEditor::paramDef (int index, int param) const
{
    if (! validIndex (index))
        return nullptr;
    const auto* module = Models::findModule (items[size_t (index)].module);
    if (module == nullptr || param < 0 || param >= int (module->params.size()))
        return nullptr;
    return &module->params[size_t (param)];
}

bool ChainEditor::addModule (std::string_view moduleId)
{
    if (running || Models::findModule (moduleId) == nullptr)
        return false;
    // The catalog overlay offers only modules that may join the chain; a stale overlay or a
    // double click must not add one twice or against the source-first rule.
    std::unordered_set<std::string> ids;
    bool hasSource = false;
    for (const auto& item : items)
    {
        ids.insert (item.module);
        hasSource = hasSource || Models::isSourceModule (item.module);
    }
    if (! Models::cannotAddReason (moduleId, ids).empty() || (! hasSource && ! Models::isSourceModule (moduleId)))
        return false;

    Running guard (running);
    saveUndoSnapshot (discreteStep);
    items.push_back (Models::makeManualChainItem (moduleId, nextId++));
    // Sorts the whole chain, so items moved across tiers by hand go back to their tier. The sort
    // is stable: within a tier the order stays and the new item comes last.
    sortByTier (items);
    publishEdit (true);
    return true;
}

// The seed hook has to run before the commit, because commitProState() reads the seed text back
// through the hooks.
void ChainEditor::publishEdit (bool moduleSetChanged)
{
    call (hooks.syncRows);
    if (moduleSetChanged)
        call (hooks.updateCatalog);
    call (hooks.updateSeed);
    commitProState();
}

// The target is the position in the finished list: moving 0 to 2 in A B C leaves B C after the
// erase, and inserting at 2 gives B C A.
bool ChainEditor::moveItem (int from, int to)
{
    if (running || ! validIndex (from) || ! validIndex (to) || from == to)
        return false;
    Running guard (running);
    saveUndoSnapshot (discreteStep);
    ChainItem moved = std::move (items[size_t (from)]);
    items.erase (items.begin() + from);
    items.insert (items.begin() + to, std::move (moved));
    publishEdit (false);
    return true;
}

bool ChainEditor::removeItem (int index)
{
    if (running || ! validIndex (index))
        return false;
    Running guard (running);
    saveUndoSnapshot (discreteStep);
    items.erase (items.begin() + index);
    publishEdit (true);
    return true;
}

bool ChainEditor::toggleBypass (int index)
{
    if (running || ! validIndex (index))
        return false;
    Running guard (running);
    saveUndoSnapshot (discreteStep);
    items[size_t (index)].bypassed = ! items[size_t (index)].bypassed;
    publishEdit (false);
    return true;
}

bool ChainEditor::toggleExpand (int index)
{
    if (running || ! validIndex (index))
        return false;
    Running guard (running);
    // Opening a panel is a view of the chain, not an edit: no undo step, no commit.
    items[size_t (index)].expanded = ! items[size_t (index)].expanded;
    call (hooks.syncRows);
    return true;
}

// Values that are not finite are refused here, since snapToStep() would hand them on unchanged for
// a parameter without a positive step.
bool ChainEditor::setParam (int index, int param, float value)
{
    if (running || paramDef (index, param) == nullptr || ! std::isfinite (value))
        return false;
    Running guard (running);
    applyParam (index, param, value);
    return true;
}

bool ChainEditor::rollPhaseSeed (int index, int param)
{
    const auto* def = paramDef (index, param);
    if (running || def == nullptr || def->id != "phase_seed")
        return false;
    // The generator is seeded on the first roll only; later rolls continue its sequence.
    if (! phaseSeeded)
    {
        phaseSeedGenerator.seed (seedSource());
        phaseSeeded = true;
    }
    const int seed = std::uniform_int_distribution<int> (0, maxPhaseSeed) (phaseSeedGenerator);
    Running guard (running);
    applyParam (index, param, float (seed));
    return true;
}

// The caller must have checked that paramDef() is not null and must hold the running guard.
void ChainEditor::applyParam (int index, int param, float value)
{
    const auto& def = *paramDef (index, param);
    saveUndoSnapshot (dragWindowMs);
    value = snapToStep (value, def);
    auto& item = items[size_t (index)];
    item.params[def.id] = value;
    // The partner value follows the new one while the spread is above the threshold; otherwise it
    // is erased, so that no stale "@1" entry stays behind.
    if (Models::isSpatialModule (item.module) && item.stereoSpread > spreadThreshold)
        item.params[rightKey (def.id)] = Models::computeStereoR (
            0, item.module, def.id, value, item.stereoSpread, def.minValue, def.maxValue);
    else
        item.params.erase (rightKey (def.id));
    if (hooks.paramRowChanged)
        hooks.paramRowChanged (index, param);
    call (hooks.updateSeed);
    commitProState();
}

bool ChainEditor::setStereoSpread (int index, float spread)
{
    if (running || ! validIndex (index) || ! Models::isSpatialModule (items[size_t (index)].module) || ! std::isfinite (spread))
        return false;
    Running guard (running);
    saveUndoSnapshot (dragWindowMs);
    items[size_t (index)].stereoSpread = std::clamp (spread, 0.0f, 1.0f);
    refreshStereoRValues (index);
    if (hooks.spreadRowsChanged)
        hooks.spreadRowsChanged (index);
    call (hooks.updateSeed);
    commitProState();
    return true;
}

// Recomputes the partner value of all the module's parameters from the stored value, or from the
// default where none is stored, and erases them once the spread is at or below the threshold.
void ChainEditor::refreshStereoRValues (int index)
{
    if (! validIndex (index))
        return;
    auto& item = items[size_t (index)];
    const auto* module = Models::findModule (item.module);
    if (module == nullptr || ! Models::isSpatialModule (item.module))
        return;
    for (const auto& def : module->params)
    {
        if (item.stereoSpread > spreadThreshold)
        {
            const auto found = item.params.find (def.id);
            const float base = found != item.params.end() ? found->second : def.defaultValue;
            item.params[rightKey (def.id)] = Models::computeStereoR (
                0, item.module, def.id, base, item.stereoSpread, def.minValue, def.maxValue);
        }
        else
        {
            item.params.erase (rightKey (def.id));
        }
    }
}

bool ChainEditor::replaceChain (std::vector<ChainItem> newItems, bool undoable, const std::function<void()>& seedStep)
{
    if (running)
        return false;
    Running guard (running);
    if (undoable)
        saveUndoSnapshot (discreteStep);
    // Loaded chains carry ids of their own (or consecutive ones from 0); renumber them from
    // the running counter so a later add can never hand out an id the chain already holds.
    for (auto& item : newItems)
        item.id = nextId++;
    items = std::move (newItems);
    call (hooks.syncRows);
    call (hooks.updateCatalog);
    // A given seedStep takes the place of the usual seed update, and it too must finish before the
    // commit.
    call (seedStep ? seedStep : hooks.updateSeed);
    commitProState();
    return true;
}

void ChainEditor::saveUndoSnapshot (int windowMs)
{
    if (restoringSnapshot)
        return;
    undoHistory.recordChain (committedState, windowMs);
}

void ChainEditor::commitProState()
{
    committedState.chain = items;
    committedState.seedText = hooks.seedText ? hooks.seedText() : std::string();
    committedState.chainHash = hooks.chainHash ? hooks.chainHash() : 0u;
}

void ChainEditor::performUndo()
{
    travel (true);
}

void ChainEditor::performRedo()
{
    travel (false);
}

void ChainEditor::travel (bool back)
{
    if (running)
        return;
    auto step = back ? undoHistory.popUndo() : undoHistory.popRedo();
    if (! step)
        return;
    // What is left goes onto the other stack: the committed state for a chain step, the
    // close itself for a closed result.
    auto keep = [this, back] (UndoHistory::Step s) {
        if (back)
            undoHistory.pushRedo (std::move (s));
        else
            undoHistory.pushUndo (std::move (s));
    };
    if (step->chain)
    {
        // The committed state must be saved before the restore overwrites it. With B committed,
        // undo pops A and puts B on the redo stack, where redo finds it.
        keep (UndoHistory::Step { committedState, nullptr });
        restoreChainSnapshot (*step->chain);
        return;
    }
    // Keeps its own hold on the closed result, since the step is moved away on the next line.
    auto closed = step->closed;
    keep (std::move (*step));
    // The guard starts only here because restoreChainSnapshot() raises its own in the other
    // branch.
    Running guard (running);
    if (back)
        closed->reopen();
    else
        closed->closeAgain();
}

void ChainEditor::pushClosedResult (std::shared_ptr<ClosedResultStep> step)
{
    undoHistory.pushClosed (std::move (step));
}

bool ChainEditor::undoClosedResult (const std::shared_ptr<ClosedResultStep>& step)
{
    if (running || ! undoHistory.takeClosedForUndo (step.get()))
        return false;
    Running guard (running);
    step->reopen();
    return true;
}

// Only takes the step out of the history; unlike undoClosedResult(), it does not reopen the
// result.
bool ChainEditor::takeClosedResult (const ClosedResultStep* step)
{
    return ! running && undoHistory.takeClosedForUndo (step);
}

void ChainEditor::dropClosedResults (const std::function<bool (const ClosedResultStep&)>& which)
{
    undoHistory.dropClosed (which);
}

// Puts the snapshot's hash and seed text back and does not call updateSeed, which an edit would
// do. While the hooks run, restoringSnapshot keeps saveUndoSnapshot() from recording the restore
// as a new step.
void ChainEditor::restoreChainSnapshot (const ChainSnapshot& snapshot)
{
    {
        Running guard (running);
        restoringSnapshot = true;
        // The items return with their old ids, but nextId is not wound back, so a later add still
        // gets a fresh number.
        items = snapshot.chain;
        if (hooks.setChainHash)
            hooks.setChainHash (snapshot.chainHash);
        if (hooks.setSeedText)
            hooks.setSeedText (snapshot.seedText);
        call (hooks.syncRows);
        call (hooks.updateCatalog);
        restoringSnapshot = false;
    }
    commitProState();
}
} // namespace vantelo
