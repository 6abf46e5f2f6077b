/*
 * Keeps the Dreamscape page's style, factory preset, active chain preset and sliders consistent
 * with one another. Window callbacks installed by connect() change the indexes and the optional
 * chain preset first, then the populate functions rebuild the model rows from that state. Factory
 * presets move the sliders through springs, which presetSprings tracks so that a user's drag can
 * be told from a spring's own write. Code that reads the sliders as a final choice, on leaving the
 * mode or starting a run, has to settle those springs beforehand.
 */
#include "controller/dreamscape_controller.h"

#include "controller/dreamscape_pills.h"

#include "pages/catalog_rows.h"
#include "model/controller_utils.h"
#include "look/spring_animator.h"
#include "record_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

namespace vantelo
{
namespace
{
/** A module's pill colour: its category's, grey for a module the catalog does not know. */
QColor moduleColor (std::string_view id)
{
    const EffectModuleDef* def = Models::findModule (id);
    return QColor::fromRgba (def != nullptr ? categoryColor (def->category) : categoryColor (ModuleCategory::utility));
}

template <typename Record>
std::shared_ptr<ui::RecordModel<Record>> makeModel()
{
    return std::make_shared<ui::RecordModel<Record>>();
}
} // namespace

namespace dreamscape_pills
{
ui::ChainPreviewItemData pill (const std::string& moduleId, bool bypassed)
{
    ui::ChainPreviewItemData row;
    row.module_id = QString::fromStdString (moduleId);
    row.name = QString::fromStdString (ControllerUtils::prettyModuleName (moduleId));
    row.color = moduleColor (moduleId);
    row.bypassed = bypassed;
    return row;
}

// Gives null for an index outside the catalog instead of clamping it, which lets callers use the
// lookup as their range check.
const StyleDef* styleAt (int index)
{
    const auto& styles = Models::allStyles();
    return index >= 0 && index < static_cast<int> (styles.size()) ? &styles[static_cast<size_t> (index)] : nullptr;
}
} // namespace dreamscape_pills

using dreamscape_pills::keyBrightness;
using dreamscape_pills::keyChaos;
using dreamscape_pills::keyDuration;
using dreamscape_pills::keyStretch;
using dreamscape_pills::pill;
using dreamscape_pills::styleAt;

DreamscapeController::DreamscapeController (ui::DreamscapeWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                                            SpringMotion springMotion, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      toast (std::move (showToast)),
      motion (std::move (springMotion)),
      use (std::move (hooks))
{}

DreamscapeController::~DreamscapeController()
{
    // The window outlives the controller and reports mode changes from its loop: nothing
    // of this concern may run after it is gone.
    auto& w = window;
    // The handlers set by connect() capture `this`, so a callback added there also needs its empty
    // replacement here.
    w.on_style_selected ({});
    w.on_preset_selected ({});
    w.on_mode_changed ({});
    w.on_ambient_seed_random ({});
    w.on_ambient_param_changed ({});
    w.on_ambient_slider_changed ({});
    w.on_clear_chain_preset ({});
    w.on_open_save_preset_modal ({});
    w.on_save_custom_preset ({});
    w.on_request_delete_custom_preset ({});
    w.on_confirm_delete_custom_preset ({});
    w.on_delete_custom_preset ({});
    w.on_custom_preset_selected ({});
    w.on_open_chain_seed_in_custom ({});
}

void DreamscapeController::connect()
{
    auto& w = window;
    w.on_style_selected ([this] (int i) { onStyleSelected (i); });
    w.on_preset_selected ([this] (int i) { onPresetSelected (i); });
    // The window reports a tab number, which is translated to a Mode before it is compared with
    // currentMode.
    w.on_mode_changed ([this] (int tab) { onModeChanged (SharedState::modeOfTab (tab)); });
    w.on_ambient_seed_random ([this] { onAmbientSeedRandom(); });
    w.on_ambient_param_changed ([this] { onAmbientParamChanged(); });
    w.on_ambient_slider_changed ([this] { onAmbientSliderChanged(); });
    w.on_clear_chain_preset ([this] { onClearChainPreset(); });
    w.on_open_save_preset_modal ([this] { openSavePresetModal(); });
    w.on_save_custom_preset ([this] (const QString& n, const QString& i, const QString& d) { onSaveCustomPreset (n, i, d); });
    w.on_request_delete_custom_preset ([this] (int i) { onRequestDeleteCustomPreset (i); });
    w.on_confirm_delete_custom_preset ([this] { onConfirmDeleteCustomPreset(); });
    w.on_delete_custom_preset ([this] (int i) { onDeleteCustomPreset (i); });
    w.on_custom_preset_selected ([this] (int i) { onCustomPresetSelected (i); });
    w.on_open_chain_seed_in_custom ([this] { onOpenChainSeedInCustom(); });
}

void DreamscapeController::ensureModels()
{
    // The styles model stands for all five, which are created and handed to the window together.
    // Repeated calls cost nothing, so any function that needs a model can call this first.
    if (stylesModel != nullptr)
        return;
    // One model per list for the whole run: rebuilds change rows, so cards keep their state.
    stylesModel = makeModel<ui::StyleData>();
    presetsModel = makeModel<ui::PresetData>();
    customPresetsModel = makeModel<ui::CustomPresetData>();
    previewModel = makeModel<ui::ChainPreviewItemData>();
    saveModalModel = makeModel<ui::ChainPreviewItemData>();
    auto& w = window;
    w.set_styles (stylesModel);
    w.set_presets (presetsModel);
    w.set_custom_presets (customPresetsModel);
    w.set_preview_chain (previewModel);
    w.set_save_modal_chain (saveModalModel);
}

// --- styles, factory presets and the sliders ----------------------------------------------

void DreamscapeController::populateStyles()
{
    ensureModels();
    std::vector<ui::StyleData> rows;
    const auto& styles = Models::allStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        rows.push_back ({ QString::fromStdString (styles[i].id),
                          QString::fromStdString (styles[i].name),
                          QString::fromStdString (styles[i].description),
                          static_cast<int> (i) == styleIndex });
    stylesModel->setRows (std::move (rows));
}

std::vector<ui::PresetData> DreamscapeController::presetRows() const
{
    std::vector<ui::PresetData> rows;
    for (const auto& p : Models::allPresets())
        rows.push_back ({ QString::fromStdString (p.id),
                          QString::fromStdString (p.name),
                          QString::fromStdString (p.description),
                          QString::fromStdString (p.styleId),
                          false });
    return rows;
}

// presetIndex counts in the catalog, not in `rows`, so the match goes through the preset's id. An
// index of -1 leaves the rows as presetRows made them, with none selected.
void DreamscapeController::markSelectedPreset (std::vector<ui::PresetData>& rows) const
{
    const auto& all = Models::allPresets();
    if (presetIndex < 0 || presetIndex >= static_cast<int> (all.size()))
        return;
    const QString id = QString::fromStdString (all[static_cast<size_t> (presetIndex)].id);
    for (auto& row : rows)
        row.selected = row.id == id;
}

void DreamscapeController::populatePresets()
{
    ensureModels();
    presetsModel->setRows (presetRows());
}

// An index outside the catalog leaves the previous label and unit on the page.
void DreamscapeController::setStretchLabel (int index)
{
    if (const StyleDef* style = styleAt (index))
    {
        window.set_stretch_label (QString::fromStdString (style->macroLabel));
        window.set_stretch_unit (QString::fromStdString (style->macroUnit));
    }
}

void DreamscapeController::onStyleSelected (int index)
{
    // Any caller, not only the grid, may pass an index outside the list: ignore it.
    if (styleAt (index) == nullptr)
        return;
    // The indexes change before any rebuild, because the populate calls below read them. Choosing
    // a style also ends the factory preset selection, so a caller that wants one must set
    // presetIndex after this function returns.
    styleIndex = index;
    presetIndex = -1;
    selectedSavedId.clear();
    if (chainPreset)
        dropChainPreset();
    populateStyles();
    populatePresets();
    populateCustomPresets();
    setStretchLabel (index);
    populateChainPreview();
    use.updateBackdrop();
}

void DreamscapeController::onPresetSelected (int row)
{
    ensureModels();
    if (row < 0 || row >= presetsModel->count())
        return;
    // The row number is only a position in the published model; the id carries the choice over to
    // the catalog entry.
    const std::string id = presetsModel->row (row).id.toStdString();
    const auto& all = Models::allPresets();
    const auto it = std::find_if (all.begin(), all.end(), [&] (const FactoryPresetDef& p) { return p.id == id; });
    if (it == all.end())
        return;
    if (chainPreset)
        dropChainPreset();
    // While this is set onAmbientSliderChanged returns at once, so a slider change reported during
    // the call is not taken for the user's and does not clear the selection.
    restoringSliders = true;
    animateAmbientSliders (dreamscape::choiceOf (*it));
    restoringSliders = false;
    const auto& styles = Models::allStyles();
    const auto style = std::find_if (styles.begin(), styles.end(), [&] (const StyleDef& s) { return s.id == it->styleId; });
    if (style != styles.end())
        onStyleSelected (static_cast<int> (style - styles.begin()));
    // Must come after onStyleSelected, which sets presetIndex to -1 and publishes the rows
    // unselected. That is why the rows are built, marked and published once more here.
    presetIndex = static_cast<int> (it - all.begin());
    auto rows = presetRows();
    markSelectedPreset (rows);
    presetsModel->setRows (std::move (rows));
}

// Searches the published rows, so populatePresets must have run before; if no row has the id, the
// selection stays as it is. A match takes the same path as a preset picked on the page.
void DreamscapeController::selectDefaultDreamscapePreset()
{
    ensureModels();
    for (int i = 0; i < presetsModel->count(); ++i)
        if (presetsModel->row (i).id == QStringLiteral ("dreamy_voice"))
        {
            onPresetSelected (i);
            return;
        }
}

float DreamscapeController::sliderValue (const std::string& key) const
{
    const auto& w = window;
    if (key == keyChaos)
        return shared.chaos();
    if (key == keyBrightness)
        return shared.brightness();
    if (key == keyStretch)
        return w.get_stretch_intensity();
    // Any key other than the three above reads the Duration, and writeSlider falls through in the
    // same way. A new slider key needs a branch in both.
    return shared.dreamscapeMinutes();
}

void DreamscapeController::writeSlider (const std::string& key, float value)
{
    auto& w = window;
    if (key == keyChaos)
        window.set_chaos (value);
    else if (key == keyBrightness)
        window.set_brightness (value);
    else if (key == keyStretch)
        w.set_stretch_intensity (value);
    else
        window.set_target_duration (value);
}

void DreamscapeController::springSlider (const std::string& key, float to)
{
    // The Duration goes to the preset's length at once: its readout is the length the next
    // run takes, and a spring would show lengths on the way that no run would use.
    const float from = key == keyDuration ? to : sliderValue (key);
    // Recorded before animate is called, so the entry already exists if the spring writes during
    // the call. It holds the target and the value last written, which at this point is the start
    // value.
    presetSprings[key] = { to, from };
    motion.springs.animate (
        key,
        from,
        to,
        SpringPresets::standard,
        [this, key] (float v) {
            // Updated before the slider is written: if the write reports a change,
            // onAmbientParamChanged then finds the two equal. In the opposite order the spring's
            // own step would look like a drag by the user.
            presetSprings[key].written = v;
            writeSlider (key, v);
        },
        [this, key] { presetSprings.erase (key); });
}

// Reads the sliders where they stand, which in the middle of a spring is a half-way value; the
// callers settle the springs first.
dreamscape::DreamscapeChoice DreamscapeController::choiceOnScreen() const
{
    return { dreamscape::styleIdAt (styleIndex),
             sliderValue (keyChaos),
             sliderValue (keyBrightness),
             sliderValue (keyStretch),
             sliderValue (keyDuration) };
}

void DreamscapeController::writeSliders (const dreamscape::DreamscapeChoice& choice)
{
    writeSlider (keyChaos, choice.chaos);
    writeSlider (keyBrightness, choice.brightness);
    writeSlider (keyStretch, choice.stretchIntensity);
    writeSlider (keyDuration, choice.minutes);
}

void DreamscapeController::animateAmbientSliders (const dreamscape::DreamscapeChoice& choice)
{
    springSlider (keyChaos, choice.chaos);
    springSlider (keyBrightness, choice.brightness);
    springSlider (keyStretch, choice.stretchIntensity);
    springSlider (keyDuration, choice.minutes);
    // One start after all four springs are registered is enough, as they share the animator.
    motion.startTimer();
}

void DreamscapeController::onAmbientParamChanged()
{
    // A slider the user moved while its preset spring ran keeps the user's value: the
    // spring is replaced by one that ends where the user left the slider.
    std::vector<std::string> moved;
    // The comparison is exact on purpose: if the spring last wrote 0.4 and the slider reads 0.4,
    // the spring is still in charge; if it reads 0.7, the user has moved it.
    for (const auto& [key, spring] : presetSprings)
        if (sliderValue (key) != spring.written)
            moved.push_back (key);
    // The keys are gathered first because a finishing spring erases its entry from presetSprings,
    // which must not happen while that map is being walked.
    for (const auto& key : moved)
    {
        const float v = sliderValue (key);
        motion.springs.animate (
            key,
            v,
            v,
            SpringPresets::standard,
            [this, key] (float x) { writeSlider (key, x); },
            [this, key] { presetSprings.erase (key); });
    }
}

void DreamscapeController::settlePresetSprings()
{
    // Copied out for the same reason as in onAmbientParamChanged: the completion callback erases
    // from presetSprings.
    std::vector<std::pair<std::string, float>> running;
    for (const auto& [key, spring] : presetSprings)
        running.emplace_back (key, spring.target);
    // Named members, not a structured binding: clang 14 (the thread-sanitizer build) cannot
    // capture a binding in a lambda.
    for (const auto& entry : running)
    {
        const std::string& key = entry.first;
        const float target = entry.second;
        // Reusing the key replaces the running spring with one that starts at its target. Both
        // callers read the sliders straight afterwards, so they depend on animate bringing such a
        // spring to its end within the call.
        motion.springs.animate (
            key,
            target,
            target,
            SpringPresets::standard,
            [this, key] (float x) { writeSlider (key, x); },
            [this, key] { presetSprings.erase (key); });
    }
}

void DreamscapeController::onModeChanged (Mode mode)
{
    // A repeated report of the current mode must not save the state again or restore it over what
    // is on the page.
    if (mode == currentMode)
        return;
    if (currentMode == Mode::dreamscape)
    {
        // Springs still running would carry on into Custom mode and leave half-way values
        // in the saved state: they end at their targets first.
        settlePresetSprings();
        // The chain preset is stored by value along with the slider values, so changes made to the
        // page in another mode do not reach the snapshot.
        savedDreamscapeState = SavedDreamscapeState { styleIndex, presetIndex, choiceOnScreen(), chainPreset };
    }
    else if (mode == Mode::dreamscape && savedDreamscapeState)
    {
        const SavedDreamscapeState state = *savedDreamscapeState;
        // Keeps onAmbientSliderChanged from treating the restored values as a user's change, which
        // would drop the chain preset and the saved selection.
        restoringSliders = true;
        styleIndex = state.styleIndex;
        presetIndex = state.presetIndex;
        writeSliders (state.sliders);
        restoringSliders = false;
        chainPreset = state.chainPreset;
        // Follows the assignment of chainPreset, since the banner and the preview are drawn from
        // it.
        syncChainBannerToUI();
        populateCustomPresets();
        populateStyles();
        auto rows = presetRows();
        markSelectedPreset (rows);
        ensureModels();
        presetsModel->setRows (std::move (rows));
        setStretchLabel (styleIndex);
        populateChainPreview();
        // A snapshot serves one return to the mode; leaving again takes a new one. Entering
        // without a snapshot restores nothing and only updates currentMode.
        savedDreamscapeState.reset();
    }
    currentMode = mode;
}

void DreamscapeController::selectMode (Mode mode)
{
    // Only the window property is set here. currentMode and the saved state follow when the window
    // reports the change to onModeChanged.
    window.set_selected_mode (int (mode));
}

void DreamscapeController::showSeedText (const QString& text)
{
    window.set_seed_text (text);
}

void DreamscapeController::setCustomMinutes (float minutes)
{
    window.set_pro_duration (minutes);
}

void DreamscapeController::onAmbientSeedRandom()
{
    std::random_device device ("default");
    // The cast selects the 64-bit overload of QString::number, and the seed is shown in decimal.
    window.set_seed_text (QString::number (static_cast<qulonglong> (dreamscape::drawDreamscapeSeed (device))));
}

int DreamscapeController::selectedStyleIndex() const
{
    return styleIndex;
}

PresetManager& DreamscapeController::presetManager()
{
    return presets;
}

// --- the chain preview and the chain preset banner ------------------------------------------

void DreamscapeController::populateChainPreview()
{
    ensureModels();
    // An active chain preset is passed by pointer into the optional, null when there is none; the
    // style index goes along in both cases.
    const auto preview = dreamscape::previewModules (chainPreset ? &*chainPreset : nullptr, styleIndex);
    std::vector<ui::ChainPreviewItemData> rows;
    // `modules` and `bypassed` are read in parallel, so previewModules must return them with equal
    // length.
    for (size_t i = 0; i < preview.modules.size(); ++i)
        rows.push_back (pill (preview.modules[i], preview.bypassed[i]));
    window.set_preview_is_random (preview.isRandom);
    previewModel->setRows (std::move (rows));
}

// Has to be called after every change of chainPreset, because the window holds copies of its id,
// name, module count and seed. Without a preset those are emptied, and the preview is refreshed
// either way.
void DreamscapeController::syncChainBannerToUI()
{
    auto& w = window;
    if (chainPreset)
    {
        w.set_active_chain_preset_id (QString::fromStdString (chainPreset->id));
        w.set_active_chain_preset_name (QString::fromStdString (chainPreset->name));
        w.set_active_chain_module_count (static_cast<int> (chainPreset->chain.size()));
        w.set_active_chain_seed (QString::number (chainPreset->seed));
    }
    else
    {
        w.set_active_chain_preset_id ({});
        w.set_active_chain_preset_name ({});
        w.set_active_chain_module_count (0);
        w.set_active_chain_seed ({});
    }
    populateChainPreview();
}

void DreamscapeController::dropChainPreset()
{
    // Reset first: the banner and preview calls that follow show whatever chainPreset holds at
    // that moment.
    chainPreset.reset();
    syncChainBannerToUI();
    populateCustomPresets();
}

void DreamscapeController::onClearChainPreset()
{
    if (chainPreset)
        dropChainPreset();
}

void DreamscapeController::onAmbientSliderChanged()
{
    if (restoringSliders)
        return;
    // Remembered before the id is cleared, so the saved presets are rebuilt only if one was
    // selected. presetIndex is left alone, so after a slider move dreamscapeRunArguments still
    // passes the factory preset's id together with the changed values.
    const bool hadSaved = ! selectedSavedId.empty();
    selectedSavedId.clear();
    if (chainPreset)
        dropChainPreset();
    if (hadSaved)
        populateCustomPresets();
}

std::optional<DreamscapeController::DreamscapeRun> DreamscapeController::dreamscapeRunArguments()
{
    // A preset's springs may still be on their way: the run takes the values they are
    // heading for, which the page shows from here on, never a value half-way there.
    settlePresetSprings();
    if (chainPreset)
    {
        // The banner promises "adjust Duration only": the run takes the page's Duration.
        const ActiveChainPreset preset = *chainPreset;
        // Works on a copy, so the argument stays intact even if chainPreset changes during the
        // call.
        openChainInCustom (preset, shared.dreamscapeMinutes(), false);
        // An empty result tells the caller that there is no Dreamscape run to start, as the chain
        // went to Custom instead.
        return std::nullopt;
    }
    const auto& all = Models::allPresets();
    // With presetIndex at -1 the run gets an empty preset id; with 2 in a list of five it gets the
    // id of the third entry.
    const bool factory = presetIndex >= 0 && presetIndex < static_cast<int> (all.size());
    return dreamscape::runOf (choiceOnScreen(), factory ? all[static_cast<size_t> (presetIndex)].id : std::string());
}
} // namespace vantelo
