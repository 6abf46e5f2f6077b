/*
 * Binds the controller to its AppController, which is held by reference and must outlive it. The
 * handlers, waits and joins return at once and change no state, so their order does not matter
 * here; the two queries answer with constants, false and 0.
 */
#include "controller/generation_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
GenerationController::GenerationController (AppController& owner) : app (owner) {}

GenerationController::~GenerationController() = default;

void GenerationController::connect() {}

void GenerationController::initResultsModel() {}

void GenerationController::onGenerate() {}

void GenerationController::onGeneratePro() {}

void GenerationController::onCancel() {}

void GenerationController::onExport (int row)
{
    (void) row;
}

void GenerationController::onMenuExport() {}

bool GenerationController::isGenerating() const
{
    return false;
}

int GenerationController::resultCount() const
{
    return 0;
}

void GenerationController::awaitPendingSave() {}

void GenerationController::cancelAndJoinGeneration() {}

void GenerationController::joinSave() {}

void GenerationController::joinExports() {}

} // namespace vantelo
