#pragma once
// The Custom chain concern: the chain editor behind the Custom page's callbacks, the rows
// it publishes, the chain hash shown as the seed, and the one undo history (chain edits
// and closed results). The chain logic itself lives in pages/chain_editor; this class wires
// it to the window, and serves as the results list's history of closed results, so that
// the menu's Undo and Redo step through chain edits and closes alike.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "controller/generation_result.h"
#include "pages/chain_editor.h"
#include "model/data_models.h"
#include "main_window_views.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantelo
{

namespace ui
{
template <typename Record>
class RecordModel;
struct ChainItemData;
class ChainParamsModel;
} // namespace ui

class ChainEditorController final : public ClosedResultHistory
{
public:
    /** What this concern asks of the others, given when it is made. */
    struct Hooks
    {
        /** Undo and redo of a closed result: the results list lists it again or closes it again. */
        std::function<void (const ClosedResultSnapshot&)> reopenResult;
        std::function<void (const ClosedResultSnapshot&)> closeResultAgain;
        /** The chain changed: the module catalog and the Custom seed follow it. */
        std::function<void()> updateCatalog;
        std::function<void()> updateSeed;
        /** Undo and redo show the Custom seed of the step they return to (the seeds concern's to write). */
        std::function<void (const QString&)> showSeedText;
    };

    ChainEditorController (ui::ChainEditorWindow windowProps, const SharedState& sharedState, Hooks hooks);
    ~ChainEditorController() override;
    ChainEditorController (const ChainEditorController&) = delete;
    ChainEditorController& operator= (const ChainEditorController&) = delete;

    /** Creates the two chain models (once; they are never replaced) and installs the
        handlers of the page's editing callbacks. */
    void connect();

    const std::vector<ChainItem>& proChain() const;
    int nextChainItemId() const;
    /** The chain hash shown as the Custom seed; the seeds concern computes it. */
    uint32_t chainHash() const { return hash; }
    void setChainHash (uint32_t value) { hash = value; }

    /** Replaces the whole chain (presets, chain codes, the random roll, clear, use-seed):
        the items get fresh ids, an undo step comes first when `undoable`, then rows,
        catalog, `seedStep` (or the seed recomputed from the chain) and the commit. */
    void replaceChain (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep = {});

    /** Records an undo step of the committed chain (window in ms: 0 for a discrete step). */
    void saveUndoSnapshot (int windowMs = 0);
    /** Records the current Custom state as committed. */
    void commitProState();
    /** Publishes the chain rows to the window, row by row. */
    void syncProChainToUI();
    void performUndo();
    void performRedo();

    /** A closed result joins the history (the results concern owns what the step does). */
    void pushClosedResult (std::shared_ptr<ClosedResultStep> step);
    /** The undo banner: takes that close back out of the history and reopens it; false
        when the history has dropped it. */
    bool undoClosedResult (const std::shared_ptr<ClosedResultStep>& step);

    // The closed results, as the results list records and takes them back.
    void pushClosedResult (const ClosedResultSnapshot& snapshot) override;
    std::optional<ClosedResultSnapshot> takeClosedResult (uint64_t id) override;
    void dropClosedResults (const std::function<bool (const ClosedResultSnapshot&)>& which) override;
    void forEachClosedResult (const std::function<void (const ClosedResultSnapshot&)>& f) const override;

    /** The editor itself, for tests and for reading the committed state. */
    const ChainEditor& editor() const { return *chainEditor; }

private:
    ChainEditorHooks makeHooks();
    void patchParamRow (int index, int param);
    void patchSpreadRows (int index);

    ui::ChainEditorWindow window;
    const SharedState& shared;
    Hooks use;
    uint32_t hash = 0;
    std::shared_ptr<ui::RecordModel<ui::ChainItemData>> chainModel;
    std::shared_ptr<ui::ChainParamsModel> paramsModel;
    std::unique_ptr<ChainEditor> chainEditor;
};
} // namespace vantelo
