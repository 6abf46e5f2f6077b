#pragma once
// The Dreamscape concern: styles, factory presets, saved presets (with the preset
// store), the chain preview and the four sliders.

#include "store/preset_manager.h"

#include <string>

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
    /** Index of the selected factory preset in the catalog's preset list, -1 for none. */
    int selectedPresetIndex() const;
    /** Generate on the Dreamscape page with a saved chain preset applied: makes that
        preset's chain the Custom chain and returns true; false when none is applied. */
    bool handChainPresetToCustom();
    /** The glyph of a style for its result rows, empty for an unknown id. */
    static std::string styleIcon (const std::string& styleId);
    PresetManager& presetManager();

private:
    AppController& app;
    PresetManager presets;
};
} // namespace vantelo
