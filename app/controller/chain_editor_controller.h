#pragma once
// The Custom chain concern: the chain editor, its rows on the Custom page and the one
// undo history (chain edits and closed results).

#include "model/data_models.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantelo
{
class AppController;

class ChainEditorController
{
public:
    explicit ChainEditorController (AppController& app);
    ~ChainEditorController();
    ChainEditorController (const ChainEditorController&) = delete;
    ChainEditorController& operator= (const ChainEditorController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    const std::vector<ChainItem>& proChain() const;
    /** Records an undo step of the current chain. */
    void saveUndoSnapshot();
    /** Records the current Custom state as committed. */
    void commitProState();
    /** Publishes the chain rows to the window. */
    void syncProChainToUI();
    void performUndo();
    void performRedo();

    // Used by the seeds concern. Bodies to be filled by the chain editor.
    /** Replaces the whole chain: fresh ids, an undo step first when `undoable`, then rows,
        catalog, `seedStep` (or the seed refresh) and the commit. */
    void replaceChain (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep)
    {
        (void) items;
        (void) undoable;
        (void) seedStep;
    }
    uint32_t chainHash() const { return 0; }
    void setChainHash (uint32_t value) { (void) value; }

private:
    AppController& app;
    std::vector<ChainItem> chain;
};
} // namespace vantelo
