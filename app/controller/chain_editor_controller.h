#pragma once
// The Custom chain concern: the chain editor, its rows on the Custom page and the one
// undo history (chain edits and closed results).

#include "model/data_models.h"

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

private:
    AppController& app;
    std::vector<ChainItem> chain;
};
} // namespace vantelo
