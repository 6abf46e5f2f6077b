/*
 * Owns the list of chain items and gives read access to it; the list starts empty, and the other
 * operations have no effect on it.
 */
#include "controller/chain_editor_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
ChainEditorController::ChainEditorController (AppController& owner) : app (owner) {}

ChainEditorController::~ChainEditorController() = default;

void ChainEditorController::connect() {}

const std::vector<ChainItem>& ChainEditorController::proChain() const
{
    // Refers to the member itself, so it is valid only while this controller lives.
    return chain;
}

void ChainEditorController::saveUndoSnapshot() {}

void ChainEditorController::commitProState() {}

void ChainEditorController::syncProChainToUI() {}

void ChainEditorController::performUndo() {}

void ChainEditorController::performRedo() {}

} // namespace vantelo
