/*
 * Owns the preset store and hands it out; the start-up and populate calls do nothing, and the
 * selected style index is 0 in every case.
 */
#include "controller/dreamscape_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
DreamscapeController::DreamscapeController (AppController& owner) : app (owner) {}

DreamscapeController::~DreamscapeController() = default;

void DreamscapeController::connect() {}

void DreamscapeController::loadSavedPresets() {}

void DreamscapeController::populateStyles() {}

void DreamscapeController::populatePresets() {}

void DreamscapeController::populateCustomPresets() {}

void DreamscapeController::populateChainPreview() {}

void DreamscapeController::selectDefaultDreamscapePreset() {}

void DreamscapeController::onAmbientSeedRandom() {}

int DreamscapeController::selectedStyleIndex() const
{
    return 0;
}

PresetManager& DreamscapeController::presetManager()
{
    // Callers get the store itself, not a copy, and must not keep the reference longer than this
    // controller lives.
    return presets;
}

} // namespace vantelo
