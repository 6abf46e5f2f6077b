#pragma once
// The Dreamscape concern: styles, factory presets, saved presets (with the preset
// store), the chain preview and the four sliders.

#include "store/preset_manager.h"

namespace vantelo
{
class AppController;

class DreamscapeController
{
public:
    explicit DreamscapeController (AppController& app);
    ~DreamscapeController();
    DreamscapeController (const DreamscapeController&) = delete;
    DreamscapeController& operator= (const DreamscapeController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: migrates the older preset file and loads the saved presets. */
    void loadSavedPresets();
    void populateStyles();
    void populatePresets();
    void populateCustomPresets();
    void populateChainPreview();
    /** Start-up: selects the default factory preset. */
    void selectDefaultDreamscapePreset();
    void onAmbientSeedRandom();
    /** Index of the selected style in the catalog's style list. */
    int selectedStyleIndex() const;
    PresetManager& presetManager();

private:
    AppController& app;
    PresetManager presets;
};
} // namespace vantelo
