#pragma once
// The Dreamscape concern: styles, factory presets, saved presets (with the preset
// store), the chain preview and the four sliders, the save and delete dialogs, and the
// Dreamscape state kept aside while the user works in Custom mode.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "pages/dreamscape_choice.h"
#include "store/preset_manager.h"
#include "main_window_views.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
namespace ui
{
template <typename Record>
class RecordModel;
struct StyleData;
struct PresetData;
struct CustomPresetData;
struct ChainPreviewItemData;
} // namespace ui

class DreamscapeController
{
public:
    using ActiveChainPreset = dreamscape::ActiveChainPreset;

    /** What this concern asks of the others, given when it is made: saving reads the
        Custom chain; a chain or seed-only preset opened in Custom replaces it (an undo step)
        and, for a chain preset, shows the preset's seed as the chain's hash and as the
        Custom seed (the seeds concern's to write). */
    struct Hooks
    {
        std::function<const std::vector<ChainItem>&()> chain;
        std::function<void (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep)> replaceChain;
        std::function<void (uint32_t)> setChainHash;
        std::function<void (const QString&)> showCustomSeed;
        /** The window's backdrop follows the style chosen. */
        std::function<void()> updateBackdrop;
        /** Milliseconds since the window's first frame; -1 while it is shown but not yet
            drawn; a window that is not shown counts as drawn long ago. */
        std::function<qint64()> windowDrawnMs;
    };

    DreamscapeController (ui::DreamscapeWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                          SpringMotion springMotion, Hooks hooks);
    ~DreamscapeController();
    DreamscapeController (const DreamscapeController&) = delete;
    DreamscapeController& operator= (const DreamscapeController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: migrates the older preset file and loads the saved presets; what could not
        be read is told in the window after earlierNotices (the settings' own, the results
        folder's), each in its turn. */
    void loadSavedPresets (const QStringList& earlierNotices = {});
    void populateStyles();
    void populatePresets();
    void populateCustomPresets();
    void populateChainPreview();
    /** Shows the applied chain preset (or none) in the banner, then refreshes the pills. */
    void syncChainBannerToUI();
    /** Start-up: selects the default factory preset. */
    void selectDefaultDreamscapePreset();
    void onAmbientSeedRandom();

    // --- the shared values this concern alone writes, for the others that ask ----------
    // (no other concern asks for the sliders or the Dreamscape Duration)
    /** Shows the given page; the window then reports the change to onModeChanged. */
    void selectMode (Mode mode);
    /** The Dreamscape seed shown: a generation clears it, then shows the seed it drew. */
    void showSeedText (const QString& text);
    /** The Custom page's Duration, as a reused result asks for it. */
    void setCustomMinutes (float minutes);
    /** Index of the selected style in the catalog's style list. */
    int selectedStyleIndex() const;
    PresetManager& presetManager();

    // --- the page's callbacks ---------------------------------------------------------
    void onStyleSelected (int index);
    void onPresetSelected (int row);
    void onModeChanged (Mode mode);
    void onClearChainPreset();
    void openSavePresetModal();
    void onSaveCustomPreset (const QString& name, const QString& icon, const QString& description);
    void onRequestDeleteCustomPreset (int index);
    void onConfirmDeleteCustomPreset();
    void onDeleteCustomPreset (int index);
    void onCustomPresetSelected (int index);
    void onOpenChainSeedInCustom();
    void onAmbientSliderChanged();
    void onAmbientParamChanged();

    /** Springs the four sliders to a choice's values over the next timer steps (the style
        is chosen apart). */
    void animateAmbientSliders (const dreamscape::DreamscapeChoice& choice);
    /** The glyph a result card shows for a style ("" when it has none). */
    static std::string styleIcon (std::string_view styleId) { return dreamscape::styleIcon (styleId); }

    /** What a Dreamscape generation runs with. */
    using DreamscapeRun = dreamscape::DreamscapeRun;
    /** For the generation's start, after every running preset spring has been settled at
        its target (so the run takes what the page then shows): the style (or "lumineux"),
        the factory preset (or ""), the three sliders cut toward zero and the Duration. With
        a chain preset applied there is nothing to return: the Custom chain then holds a renumbered copy of that chain
        (one undo step), its seed and the page's Duration, and the caller runs Custom. */
    std::optional<DreamscapeRun> dreamscapeRunArguments();

    // --- state, for the other concerns and the tests -----------------------------------
    int selectedPresetIndex() const { return presetIndex; }
    const std::optional<ActiveChainPreset>& activeChainPreset() const { return chainPreset; }
    const std::vector<CustomPresetDef>& customPresets() const { return saved; }
    const std::string& selectedCustomPresetId() const { return selectedSavedId; }
    const std::string& pendingDeletePresetId() const { return pendingDeleteId; }

private:
    struct SavedDreamscapeState
    {
        int styleIndex = 0;
        int presetIndex = -1;
        dreamscape::DreamscapeChoice sliders;
        std::optional<ActiveChainPreset> chainPreset;
    };
    /** A preset spring of one slider: where it goes and what it last wrote, so a user's
        drag meanwhile can be told from the spring's own writes. */
    struct PresetSpring
    {
        float target = 0.0f;
        float written = 0.0f;
    };

    void ensureModels();
    /** The style chosen and the four sliders as the page shows them. */
    dreamscape::DreamscapeChoice choiceOnScreen() const;
    /** Writes the four sliders at once (no spring). */
    void writeSliders (const dreamscape::DreamscapeChoice& choice);
    void springSlider (const std::string& key, float to);
    void writeSlider (const std::string& key, float value);
    float sliderValue (const std::string& key) const;
    void settlePresetSprings();
    void dropChainPreset();
    void markSelectedPreset (std::vector<ui::PresetData>& rows) const;
    std::vector<ui::PresetData> presetRows() const;
    void setStretchLabel (int styleIndex);
    void reloadSavedPresets();
    /** The one line that says where a damaged presets file was kept, when the store has just
        moved one aside; empty otherwise. */
    QString keptAsideNotice();
    /** After a save or delete of a saved preset: the list again, and a toast with failure
        and why when the write failed, or with the notice of a damaged file kept aside. */
    void afterPresetWrite (bool written, const QString& failure, const std::string& why);
    /** The preset that saving now would store: the mode's chain or style and sliders. */
    CustomPresetDef presetOnScreen();
    void buildSavedCards();
    void deleteEntry (const std::string& id);
    void openChainInCustom (const ActiveChainPreset& preset, float proDuration, bool switchMode);

    ui::DreamscapeWindow window;
    const SharedState& shared;
    ShowToast toast;
    SpringMotion motion;
    Hooks use;
    PresetManager presets;
    std::optional<CustomPresetDef> listedInSaveDialog; // what the open save dialog lists
    QTimer presetNoticeTimer; // the start-up notices of unread presets
    static constexpr qint64 kNoticeAfterFirstFrameMs = 1000; // a notice waits this long after the first frame
    static constexpr qint64 kNoticeWaitMs = 20000; // and no longer than this for that frame
    std::vector<QString> pendingNotices; // shown by that timer, one toast each
    std::vector<CustomPresetDef> saved;
    std::vector<ui::CustomPresetData> savedCards; // the cards of `saved`, none marked active

    int styleIndex = 0;
    int presetIndex = -1;
    Mode currentMode = Mode::dreamscape;
    bool restoringSliders = false;
    std::optional<SavedDreamscapeState> savedDreamscapeState;
    std::optional<ActiveChainPreset> chainPreset;
    std::string selectedSavedId;
    std::string pendingDeleteId;
    std::map<std::string, PresetSpring> presetSprings;

    std::shared_ptr<ui::RecordModel<ui::StyleData>> stylesModel;
    std::shared_ptr<ui::RecordModel<ui::PresetData>> presetsModel;
    std::shared_ptr<ui::RecordModel<ui::CustomPresetData>> customPresetsModel;
    std::shared_ptr<ui::RecordModel<ui::ChainPreviewItemData>> previewModel;
    std::shared_ptr<ui::RecordModel<ui::ChainPreviewItemData>> saveModalModel;
};
} // namespace vantelo
