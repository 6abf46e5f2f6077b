/*
 * Joins the chain editor to the window: window callbacks go to ChainEditor, which holds the chain
 * and its history, and the editor's hooks come back here to publish rows, refresh the catalog and
 * update the seed. A structural sync rebuilds the rows, while parameter and spread edits patch the
 * rows of one item. Closed results travel in the same history as chain edits, wrapped as steps
 * that carry a snapshot, and the last functions here find, take, drop or visit those snapshots.
 */
#include "controller/chain_editor_controller.h"

#include "controller/chain_rows.h"

#include "model/controller_utils.h"

namespace vantelo
{
namespace
{
QString displayName (const std::string& moduleId)
{
    return QString::fromStdString (ControllerUtils::prettyModuleName (moduleId));
}

/** A closed result in the shared history: undo lists it again, redo closes it again. */
class ClosedResultEntry final : public ClosedResultStep
{
public:
    // Keeps a reference to the controller's hooks but its own copy of the snapshot, so a step must
    // not be reopened or closed again once the controller is gone.
    ClosedResultEntry (const ChainEditorController::Hooks& hooks, ClosedResultSnapshot s) : use (hooks), snapshot (std::move (s))
    {}
    void reopen() override { use.reopenResult (snapshot); }
    void closeAgain() override { use.closeResultAgain (snapshot); }

    const ChainEditorController::Hooks& use;
    const ClosedResultSnapshot snapshot;
};

// Gives null for a null step and for a step of another class. The pointer leads into the step, so
// it is valid only as long as the step lives.
const ClosedResultSnapshot* snapshotOf (const ClosedResultStep* step)
{
    const auto* entry = dynamic_cast<const ClosedResultEntry*> (step);
    return entry != nullptr ? &entry->snapshot : nullptr;
}
} // namespace

ChainEditorController::ChainEditorController (ui::ChainEditorWindow windowProps, const SharedState& sharedState, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      use (std::move (hooks)),
      chainModel (std::make_shared<ui::ChainItemModel>()),
      paramsModel (std::make_shared<ui::ChainParamsModel>()),
      chainEditor (std::make_unique<ChainEditor> (makeHooks()))
{}

ChainEditorController::~ChainEditorController() = default;

ChainEditorHooks ChainEditorController::makeHooks()
{
    // The hooks capture this and read members when they are called, not when they are made. Seed
    // text is read from the shared state but written through a hook, and the chain hash is stored
    // in this controller, with the editor reading and setting it through the last two hooks.
    ChainEditorHooks h;
    h.syncRows = [this] { syncProChainToUI(); };
    h.paramRowChanged = [this] (int index, int param) { patchParamRow (index, param); };
    h.spreadRowsChanged = [this] (int index) { patchSpreadRows (index); };
    h.updateCatalog = [this] { use.updateCatalog(); };
    h.updateSeed = [this] { use.updateSeed(); };
    h.seedText = [this] { return shared.customSeedText().toStdString(); };
    h.setSeedText = [this] (const std::string& text) { use.showSeedText (QString::fromStdString (text)); };
    h.chainHash = [this] { return hash; };
    h.setChainHash = [this] (uint32_t value) { hash = value; };
    return h;
}

void ChainEditorController::connect()
{
    auto& w = window;
    w.set_chain (chainModel);
    w.set_chain_params (paramsModel);
    // The handlers hold a reference to the editor object itself, so replacing chainEditor after
    // connect() would leave them dangling.
    auto& e = *chainEditor;
    w.on_pro_add_module ([&e] (const QString& id) { e.addModule (id.toStdString()); });
    w.on_pro_move_item ([&e] (int from, int to) { e.moveItem (from, to); });
    w.on_pro_remove_item ([&e] (int index) { e.removeItem (index); });
    w.on_pro_toggle_bypass ([&e] (int index) { e.toggleBypass (index); });
    w.on_pro_toggle_expand ([&e] (int index) { e.toggleExpand (index); });
    w.on_pro_param_changed ([&e] (int index, int param, float value) { e.setParam (index, param, value); });
    w.on_pro_roll_phase_seed ([&e] (int index, int param) { e.rollPhaseSeed (index, param); });
    w.on_pro_stereo_spread_changed ([&e] (int index, float spread) { e.setStereoSpread (index, spread); });
}

const std::vector<ChainItem>& ChainEditorController::proChain() const
{
    return chainEditor->chain();
}

int ChainEditorController::nextChainItemId() const
{
    return chainEditor->nextItemId();
}

void ChainEditorController::replaceChain (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep)
{
    chainEditor->replaceChain (std::move (items), undoable, seedStep);
}

void ChainEditorController::saveUndoSnapshot (int windowMs)
{
    chainEditor->saveUndoSnapshot (windowMs);
}

void ChainEditorController::commitProState()
{
    chainEditor->commitProState();
}

void ChainEditorController::syncProChainToUI()
{
    const auto& chain = chainEditor->chain();
    ui::publishChainRows (*chainModel, *paramsModel, ui::makeChainRows (chain, displayName));
    QString source;
    // The first source module in chain order wins: with a non-source item followed by two sources,
    // the id of the second item is published. Without one the id stays empty, and the flag below
    // is derived from that same string so the two agree.
    for (const auto& item : chain)
        if (Models::isSourceModule (item.module))
        {
            source = QString::fromStdString (item.module);
            break;
        }
    auto& w = window;
    w.set_pro_has_source (! source.isEmpty());
    w.set_pro_source_module_id (source);
}

void ChainEditorController::patchParamRow (int index, int param)
{
    // at() throws std::out_of_range for an index outside the chain; -1 becomes a huge size_t and
    // throws as well.
    ui::patchParamRow (*paramsModel, index, param, chainEditor->chain().at (size_t (index)));
}

void ChainEditorController::patchSpreadRows (int index)
{
    // Unlike a parameter patch, this one is given both models.
    ui::patchSpreadRows (*chainModel, *paramsModel, index, chainEditor->chain().at (size_t (index)));
}

void ChainEditorController::performUndo()
{
    chainEditor->performUndo();
}

void ChainEditorController::performRedo()
{
    chainEditor->performRedo();
}

void ChainEditorController::pushClosedResult (std::shared_ptr<ClosedResultStep> step)
{
    chainEditor->pushClosedResult (std::move (step));
}

bool ChainEditorController::undoClosedResult (const std::shared_ptr<ClosedResultStep>& step)
{
    return chainEditor->undoClosedResult (step);
}
} // namespace vantelo

namespace vantelo
{
void ChainEditorController::pushClosedResult (const ClosedResultSnapshot& snapshot)
{
    chainEditor->pushClosedResult (std::make_shared<ClosedResultEntry> (use, snapshot));
}

std::optional<ClosedResultSnapshot> ChainEditorController::takeClosedResult (uint64_t id)
{
    // Searches the undo steps from newest to oldest; the redo steps are not looked at, so a result
    // whose closing was undone is not found here.
    const auto& steps = chainEditor->history().undoSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    {
        const auto* snapshot = snapshotOf (it->closed.get());
        if (snapshot == nullptr || snapshot->id != id)
            continue;
        // Copied before the step is taken out, because the snapshot belongs to the step and may go
        // away with it.
        ClosedResultSnapshot taken = *snapshot;
        // When the editor does not give up the step, the caller gets nothing, not a copy of a
        // result still in the history.
        if (! chainEditor->takeClosedResult (it->closed.get()))
            return std::nullopt;
        return taken;
    }
    return std::nullopt;
}

void ChainEditorController::dropClosedResults (const std::function<bool (const ClosedResultSnapshot&)>& which)
{
    // Steps that hold no snapshot are answered with false, so the caller's test sees closed
    // results alone.
    chainEditor->dropClosedResults ([&] (const ClosedResultStep& step) {
        const auto* snapshot = snapshotOf (&step);
        return snapshot != nullptr && which (*snapshot);
    });
}

void ChainEditorController::forEachClosedResult (const std::function<void (const ClosedResultSnapshot&)>& f) const
{
    const auto& history = chainEditor->history();
    // Visits the undo steps first, then the redo steps. The callback gets references into the
    // history while it is being walked, so it must not add or remove steps.
    for (const auto* steps : { &history.undoSteps(), &history.redoSteps() })
        for (const auto& step : *steps)
            if (const auto* snapshot = snapshotOf (step.closed.get()))
                f (*snapshot);
}
} // namespace vantelo
