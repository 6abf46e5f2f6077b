#include "controller/dreamscape_controller.h"

#include "controller/app_controller.h"
#include "controller/chain_editor_controller.h"

#include "pages/catalog_rows.h"
#include "model/controller_utils.h"
#include "vantelo/saturate.h"
#include "look/theme.h"
#include "main_window.h"
#include "record_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>
#include <utility>

namespace vantelo
{
namespace
{
    QColor qcolor (theme::Color c)
    {
        return QColor (c.r, c.g, c.b, c.a);
    }

    /** A module's pill colour: its category's, grey for a module the catalog does not know. */
    QColor moduleColor (std::string_view id)
    {
        const EffectModuleDef* def = Models::findModule (id);
        return QColor::fromRgba (def != nullptr ? categoryColor (def->category) : categoryColor (ModuleCategory::utility));
    }

    std::pair<QColor, QColor> seedFillColors (uint64_t seed)
    {
        const auto [c1, c2] = theme::seedFillColors (seed);
        return { qcolor (c1), qcolor (c2) };
    }

    ui::ChainPreviewItemData pill (const std::string& moduleId)
    {
        ui::ChainPreviewItemData row;
        row.module_id = QString::fromStdString (moduleId);
        row.name = QString::fromStdString (ControllerUtils::prettyModuleName (moduleId));
        row.color = moduleColor (moduleId);
        return row;
    }

    const StyleDef* styleAt (int index)
    {
        const auto& styles = Models::allStyles();
        return index >= 0 && index < static_cast<int> (styles.size()) ? &styles[static_cast<size_t> (index)] : nullptr;
    }

    template <typename Record> std::shared_ptr<ui::RecordModel<Record>> makeModel()
    {
        return std::make_shared<ui::RecordModel<Record>>();
    }

    const QColor defaultSeedC1 (0x4F, 0xD1, 0xC5);
    const QColor defaultSeedC2 (0x6B, 0x46, 0xC1);
    const char* const keyChaos = "preset-chaos";
    const char* const keyBrightness = "preset-brightness";
    const char* const keyStretch = "preset-stretch";
    const char* const keyDuration = "preset-duration";
} // namespace

DreamscapeController::DreamscapeController (AppController& owner) : app (owner) {}

DreamscapeController::~DreamscapeController()
{
    // The window outlives the controller and reports mode changes from its loop: nothing
    // of this concern may run after it is gone.
    auto& w = app.window();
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
    auto& w = app.window();
    w.on_style_selected ([this] (int i) { onStyleSelected (i); });
    w.on_preset_selected ([this] (int i) { onPresetSelected (i); });
    w.on_mode_changed ([this] (int mode) { onModeChanged (mode); });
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
    if (stylesModel != nullptr)
        return;
    // One model per list for the whole run: rebuilds change rows, so cards keep their state.
    stylesModel = makeModel<ui::StyleData>();
    presetsModel = makeModel<ui::PresetData>();
    customPresetsModel = makeModel<ui::CustomPresetData>();
    previewModel = makeModel<ui::ChainPreviewItemData>();
    saveModalModel = makeModel<ui::ChainPreviewItemData>();
    auto& w = app.window();
    w.set_styles (stylesModel);
    w.set_presets (presetsModel);
    w.set_custom_presets (customPresetsModel);
    w.set_preview_chain (previewModel);
    w.set_save_modal_chain (saveModalModel);
}

// --- styles, factory presets and the sliders ----------------------------------------------

void DreamscapeController::loadSavedPresets()
{
    PresetManager::MigrationReport older;
    presets.migrateLegacyPresetsIfNeeded (&older);
    PresetManager::LoadReport report;
    saved = presets.loadCustomPresets (&report);
    buildSavedCards();
    // Told once, after the splash has gone; what could not be read stays in a file. The
    // saved presets and the older file each get a toast of their own, one after the other,
    // so that each fits the window.
    QString notice = keptAsideNotice();
    if (notice.isEmpty() && report.unreadable)
        notice = QStringLiteral ("Couldn't read your saved presets — the file is kept as it is.");
    else if (notice.isEmpty() && report.skipped == 1)
        notice = QStringLiteral ("Couldn't read one saved preset — it is kept in the file but not shown.");
    else if (notice.isEmpty() && report.skipped > 1)
        notice = QStringLiteral ("Couldn't read %1 saved presets — they are kept in the file but not shown.").arg (report.skipped);
    QString olderNotice;
    if (older.fileUnreadable)
        olderNotice = QStringLiteral ("Couldn't read ~/.vantelo/custom-presets.json — no older presets imported; tried again next start.");
    else if (older.skipped == 1)
        olderNotice = QStringLiteral ("Couldn't read one older preset — it was not imported.");
    else if (older.skipped > 1)
        olderNotice = QStringLiteral ("Couldn't read %1 older presets — they were not imported.").arg (older.skipped);
    pendingNotices.clear();
    for (const QString& text : { notice, olderNotice })
        if (! text.isEmpty())
            pendingNotices.push_back (text);
    if (pendingNotices.empty())
        return;
    presetNoticeTimer.setSingleShot (true);
    QObject::disconnect (&presetNoticeTimer, nullptr, nullptr, nullptr);
    QObject::connect (&presetNoticeTimer, &QTimer::timeout, [this] {
        if (pendingNotices.empty())
            return;
        app.showToast (pendingNotices.front(), AppController::toastWarning);
        pendingNotices.erase (pendingNotices.begin());
        if (! pendingNotices.empty())
            presetNoticeTimer.start (4500);  // once the toast before it has gone
    });
    presetNoticeTimer.start (3200);
}

QString DreamscapeController::keptAsideNotice()
{
    const std::string aside = presets.takeKeptAside();
    if (aside.empty())
        return {};
    return QStringLiteral ("Couldn't read your saved presets — the file is kept as %1 and a new one is started.")
        .arg (QString::fromStdString (aside));
}

void DreamscapeController::populateStyles()
{
    ensureModels();
    std::vector<ui::StyleData> rows;
    const auto& styles = Models::allStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        rows.push_back ({ QString::fromStdString (styles[i].id), QString::fromStdString (styles[i].name),
                          QString::fromStdString (styles[i].description), static_cast<int> (i) == styleIndex });
    stylesModel->setRows (std::move (rows));
}

std::vector<ui::PresetData> DreamscapeController::presetRows() const
{
    std::vector<ui::PresetData> rows;
    for (const auto& p : Models::allPresets())
        rows.push_back ({ QString::fromStdString (p.id), QString::fromStdString (p.name), QString::fromStdString (p.description),
                          QString::fromStdString (p.styleId), false });
    return rows;
}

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

void DreamscapeController::setStretchLabel (int index)
{
    if (const StyleDef* style = styleAt (index))
    {
        app.window().set_stretch_label (QString::fromStdString (style->macroLabel));
        app.window().set_stretch_unit (QString::fromStdString (style->macroUnit));
    }
}

void DreamscapeController::onStyleSelected (int index)
{
    // Any caller, not only the grid, may pass an index outside the list: ignore it.
    if (styleAt (index) == nullptr)
        return;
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
    app.updateBackdrop();
}

void DreamscapeController::onPresetSelected (int row)
{
    ensureModels();
    if (row < 0 || row >= presetsModel->count())
        return;
    const std::string id = presetsModel->row (row).id.toStdString();
    const auto& all = Models::allPresets();
    const auto it = std::find_if (all.begin(), all.end(), [&] (const FactoryPresetDef& p) { return p.id == id; });
    if (it == all.end())
        return;
    if (chainPreset)
        dropChainPreset();
    restoringSliders = true;
    animateAmbientSliders (static_cast<float> (it->chaos), static_cast<float> (it->brightness),
                           static_cast<float> (it->stretchIntensity), it->targetDuration);
    restoringSliders = false;
    const auto& styles = Models::allStyles();
    const auto style = std::find_if (styles.begin(), styles.end(), [&] (const StyleDef& s) { return s.id == it->styleId; });
    if (style != styles.end())
        onStyleSelected (static_cast<int> (style - styles.begin()));
    presetIndex = static_cast<int> (it - all.begin());
    auto rows = presetRows();
    markSelectedPreset (rows);
    presetsModel->setRows (std::move (rows));
}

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
    const auto& w = app.window();
    if (key == keyChaos)
        return w.get_chaos();
    if (key == keyBrightness)
        return w.get_brightness();
    if (key == keyStretch)
        return w.get_stretch_intensity();
    return w.get_target_duration();
}

void DreamscapeController::writeSlider (const std::string& key, float value)
{
    auto& w = app.window();
    if (key == keyChaos)
        w.set_chaos (value);
    else if (key == keyBrightness)
        w.set_brightness (value);
    else if (key == keyStretch)
        w.set_stretch_intensity (value);
    else
        w.set_target_duration (value);
}

void DreamscapeController::springSlider (const std::string& key, float to)
{
    // The Duration goes to the preset's length at once: its readout is the length the next
    // run takes, and a spring would show lengths on the way that no run would use.
    const float from = key == keyDuration ? to : sliderValue (key);
    presetSprings[key] = { to, from };
    app.springs().animate (
        key, from, to, SpringPresets::standard,
        [this, key] (float v) {
            presetSprings[key].written = v;
            writeSlider (key, v);
        },
        [this, key] { presetSprings.erase (key); });
}

void DreamscapeController::animateAmbientSliders (float chaos, float brightness, float stretchIntensity, float targetDuration)
{
    springSlider (keyChaos, chaos);
    springSlider (keyBrightness, brightness);
    springSlider (keyStretch, stretchIntensity);
    springSlider (keyDuration, targetDuration);
    app.startSpringTimer();
}

void DreamscapeController::onAmbientParamChanged()
{
    // A slider the user moved while its preset spring ran keeps the user's value: the
    // spring is replaced by one that ends where the user left the slider.
    std::vector<std::string> moved;
    for (const auto& [key, spring] : presetSprings)
        if (sliderValue (key) != spring.written)
            moved.push_back (key);
    for (const auto& key : moved)
    {
        const float v = sliderValue (key);
        app.springs().animate (
            key, v, v, SpringPresets::standard, [this, key] (float x) { writeSlider (key, x); },
            [this, key] { presetSprings.erase (key); });
    }
}

void DreamscapeController::settlePresetSprings()
{
    std::vector<std::pair<std::string, float>> running;
    for (const auto& [key, spring] : presetSprings)
        running.emplace_back (key, spring.target);
    // Named members, not a structured binding: clang 14 (the thread-sanitizer build) cannot
    // capture a binding in a lambda.
    for (const auto& entry : running)
    {
        const std::string& key = entry.first;
        const float target = entry.second;
        app.springs().animate (
            key, target, target, SpringPresets::standard, [this, key] (float x) { writeSlider (key, x); },
            [this, key] { presetSprings.erase (key); });
    }
}

void DreamscapeController::onModeChanged (int mode)
{
    if (mode == currentMode)
        return;
    auto& w = app.window();
    if (currentMode == 0)
    {
        // Springs still running would carry on into Custom mode and leave half-way values
        // in the saved state: they end at their targets first.
        settlePresetSprings();
        savedDreamscapeState = SavedDreamscapeState { styleIndex, presetIndex, w.get_chaos(), w.get_brightness(),
                                                      w.get_stretch_intensity(), w.get_target_duration(), chainPreset };
    }
    else if (mode == 0 && savedDreamscapeState)
    {
        const SavedDreamscapeState state = *savedDreamscapeState;
        restoringSliders = true;
        styleIndex = state.styleIndex;
        presetIndex = state.presetIndex;
        w.set_chaos (state.chaos);
        w.set_brightness (state.brightness);
        w.set_stretch_intensity (state.stretchIntensity);
        w.set_target_duration (state.targetDuration);
        restoringSliders = false;
        chainPreset = state.chainPreset;
        syncChainBannerToUI();
        populateCustomPresets();
        populateStyles();
        auto rows = presetRows();
        markSelectedPreset (rows);
        ensureModels();
        presetsModel->setRows (std::move (rows));
        setStretchLabel (styleIndex);
        populateChainPreview();
        savedDreamscapeState.reset();
    }
    currentMode = mode;
}

void DreamscapeController::onAmbientSeedRandom()
{
    std::random_device device ("default");
    app.window().set_seed_text (QString::number (static_cast<qulonglong> (dreamscape::drawDreamscapeSeed (device))));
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
    const auto preview = dreamscape::previewModules (chainPreset ? &*chainPreset : nullptr, styleIndex);
    std::vector<ui::ChainPreviewItemData> rows;
    for (const auto& id : preview.modules)
        rows.push_back (pill (id));
    app.window().set_preview_is_random (preview.isRandom);
    previewModel->setRows (std::move (rows));
}

void DreamscapeController::syncChainBannerToUI()
{
    auto& w = app.window();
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
    chainPreset.reset();
    syncChainBannerToUI();
    populateCustomPresets();
}

void DreamscapeController::onClearChainPreset()
{
    if (chainPreset)
        dropChainPreset();
}

// --- saved presets: list, save dialog, saving and deleting ----------------------------------

void DreamscapeController::buildSavedCards()
{
    // Built once per read of the store: a card's chain count and seed colours cost a JSON
    // parse and a colour conversion, and the list is shown again on every choice.
    savedCards.clear();
    for (const auto& p : saved)
    {
        ui::CustomPresetData row;
        row.id = QString::fromStdString (p.id);
        row.name = QString::fromStdString (p.name);
        row.style_id = QString::fromStdString (p.styleId);
        row.date = QString::fromStdString (dreamscape::cardDate (p.date));
        row.has_seed = p.proSeed != 0 || ! p.chainJSON.empty();
        row.icon = QString::fromStdString (p.icon);
        row.description = QString::fromStdString (p.description);
        row.has_chain = ! p.chainJSON.empty();
        row.module_count = p.chainJSON.empty() ? 0 : Models::countModules (p.chainJSON);
        if (row.has_chain && p.proSeed != 0)
            std::tie (row.seed_c1, row.seed_c2) = seedFillColors (p.proSeed);
        else
            std::tie (row.seed_c1, row.seed_c2) = std::pair (defaultSeedC1, defaultSeedC2);
        savedCards.push_back (std::move (row));
    }
}

void DreamscapeController::populateCustomPresets()
{
    ensureModels();
    if (savedCards.size() != saved.size())
        buildSavedCards();
    const QString activeId = chainPreset ? QString::fromStdString (chainPreset->id) : QString();
    const QString selectedId = QString::fromStdString (selectedSavedId);
    std::vector<ui::CustomPresetData> rows = savedCards;
    for (auto& row : rows)
        row.active = (! activeId.isEmpty() && activeId == row.id) || (! selectedId.isEmpty() && selectedId == row.id);
    customPresetsModel->setRows (std::move (rows));
    app.window().set_custom_preset_count (static_cast<int> (saved.size()));
}

void DreamscapeController::openSavePresetModal()
{
    ensureModels();
    auto& w = app.window();
    std::vector<ui::ChainPreviewItemData> rows;
    if (w.get_selected_mode() == 1)
    {
        const auto& chain = app.chainEditor().proChain();
        for (const auto& item : chain)
            if (! item.bypassed)
                rows.push_back (pill (item.module));
        saveModalModel->setRows (std::move (rows));
        w.set_save_modal_module_count (static_cast<int> (chain.size()));
        w.set_save_modal_duration (w.get_pro_duration());
        const auto [c1, c2] = seedFillColors (dreamscape::seed32FromText (w.get_pro_seed_text().toStdString()));
        w.set_save_modal_use_seed_colors (true);
        w.set_save_modal_seed_c1 (c1);
        w.set_save_modal_seed_c2 (c2);
        w.set_save_modal_style_id ({});
    }
    else
    {
        std::string styleId;
        if (chainPreset)
        {
            for (const auto& item : chainPreset->chain)
                rows.push_back (pill (item.module));
            styleId = "custom";
        }
        else if (const StyleDef* style = styleAt (styleIndex))
        {
            styleId = style->id;
            if (! style->isRandom)
                for (const auto& m : style->modules)
                    rows.push_back (pill (m));
        }
        const int count = static_cast<int> (rows.size());
        saveModalModel->setRows (std::move (rows));
        w.set_save_modal_module_count (count);
        w.set_save_modal_duration (w.get_target_duration());
        w.set_save_modal_style_id (QString::fromStdString (styleId));
        w.set_save_modal_use_seed_colors (false);
    }
    listedInSaveDialog = presetOnScreen();
    w.set_show_save_preset_modal (true);
}

void DreamscapeController::reloadSavedPresets()
{
    saved = presets.loadCustomPresets();
    buildSavedCards();
    populateCustomPresets();
}

CustomPresetDef DreamscapeController::presetOnScreen()
{
    auto& w = app.window();
    if (w.get_selected_mode() == 1)
        return dreamscape::customPreset (app.chainEditor().proChain(), w.get_pro_seed_text().toStdString(), w.get_pro_duration());
    dreamscape::DreamscapeSaveInputs in;
    in.styleIndex = styleIndex;
    in.chaos = w.get_chaos();
    in.brightness = w.get_brightness();
    in.stretchIntensity = w.get_stretch_intensity();
    in.targetDuration = w.get_target_duration();
    in.chainPreset = chainPreset ? &*chainPreset : nullptr;
    return dreamscape::dreamscapePreset (in);
}

void DreamscapeController::onSaveCustomPreset (const QString& name, const QString& icon, const QString& description)
{
    if (name.isEmpty())
        return;
    // The dialog lists what was on screen when it opened, and that is what is saved.
    CustomPresetDef preset = listedInSaveDialog ? *listedInSaveDialog : presetOnScreen();
    preset.name = name.toStdString();
    preset.icon = icon.toStdString();
    preset.description = description.toStdString();
    const bool written = presets.saveCustomPreset (preset);
    const QString aside = keptAsideNotice();
    reloadSavedPresets();
    if (! written)
        app.showToast (QStringLiteral ("Failed to save preset"), AppController::toastError);
    else if (! aside.isEmpty())
        app.showToast (aside, AppController::toastWarning);
}

void DreamscapeController::onRequestDeleteCustomPreset (int index)
{
    if (index < 0 || index >= static_cast<int> (saved.size()))
        return;
    const auto& p = saved[static_cast<size_t> (index)];
    pendingDeleteId = p.id;
    app.window().set_delete_confirm_preset_name (QString::fromStdString (p.name));
    app.window().set_show_delete_confirm (true);
}

void DreamscapeController::deleteEntry (const std::string& id)
{
    if (chainPreset && chainPreset->id == id)
        dropChainPreset();
    const bool written = presets.deleteCustomPreset (id);
    const QString aside = keptAsideNotice();
    reloadSavedPresets();
    if (! written)
        app.showToast (QStringLiteral ("Failed to delete preset"), AppController::toastError);
    else if (! aside.isEmpty())
        app.showToast (aside, AppController::toastWarning);
}

void DreamscapeController::onConfirmDeleteCustomPreset()
{
    app.window().set_show_delete_confirm (false);
    app.window().set_delete_confirm_preset_name ({});
    if (pendingDeleteId.empty())
        return;
    const std::string id = std::exchange (pendingDeleteId, {});
    if (std::any_of (saved.begin(), saved.end(), [&] (const CustomPresetDef& p) { return p.id == id; }))
        deleteEntry (id);
}

void DreamscapeController::onDeleteCustomPreset (int index)
{
    if (index < 0 || index >= static_cast<int> (saved.size()))
        return;
    deleteEntry (saved[static_cast<size_t> (index)].id);
}

// --- applying saved presets ---------------------------------------------------------------------

void DreamscapeController::onCustomPresetSelected (int index)
{
    if (index < 0 || index >= static_cast<int> (saved.size()))
        return;
    const CustomPresetDef p = saved[static_cast<size_t> (index)];
    auto& w = app.window();
    switch (dreamscape::savedKind (p))
    {
        case dreamscape::SavedKind::chain:
        {
            auto chain = Models::deserializeChain (p.chainJSON);
            if (chain.empty())
                return;
            selectedSavedId.clear();
            chainPreset = ActiveChainPreset { p.id, p.name, std::move (chain), p.proSeed, p.targetDuration };
            if (w.get_selected_mode() == 1)
                w.set_selected_mode (0);
            restoringSliders = true;
            springSlider (keyDuration, dreamscape::clampMinutes (p.targetDuration, 0.5f, 30.0f));
            app.startSpringTimer();
            const QString seed = QString::number (p.proSeed);
            w.set_seed_text (seed);
            w.set_pro_seed_text (seed);
            restoringSliders = false;
            w.set_preset_grid_mode (2);
            syncChainBannerToUI();
            populateCustomPresets();
            return;
        }
        case dreamscape::SavedKind::dreamscape:
        {
            if (chainPreset)
                dropChainPreset();
            w.set_selected_mode (0);
            const auto& styles = Models::allStyles();
            const auto style = std::find_if (styles.begin(), styles.end(), [&] (const StyleDef& s) { return s.id == p.styleId; });
            if (style != styles.end())
                onStyleSelected (static_cast<int> (style - styles.begin()));
            restoringSliders = true;
            animateAmbientSliders (static_cast<float> (p.chaos), static_cast<float> (p.brightness),
                                   static_cast<float> (p.stretchIntensity), static_cast<float> (p.targetDuration));
            restoringSliders = false;
            selectedSavedId = p.id;
            populateCustomPresets();
            return;
        }
        case dreamscape::SavedKind::seedOnly:
        {
            // The editor renumbers the loaded items, so a module added later gets a fresh id.
            app.chainEditor().replaceChain (dreamscape::chainOfSeedPreset (p), true);
            w.set_pro_duration (dreamscape::clampMinutes (p.targetDuration, 1.0f, 30.0f));
            w.set_selected_mode (1);
            return;
        }
    }
}

void DreamscapeController::openChainInCustom (const ActiveChainPreset& preset, float proDuration, bool switchMode)
{
    auto& w = app.window();
    const uint32_t seed = preset.seed;
    app.chainEditor().replaceChain (preset.chain, true, [this, seed] {
        app.window().set_pro_seed_text (QString::number (seed));
        app.chainEditor().setChainHash (seed);
    });
    w.set_pro_duration (proDuration);
    if (switchMode)
        w.set_selected_mode (1);
}

void DreamscapeController::onOpenChainSeedInCustom()
{
    if (! chainPreset)
        return;
    const ActiveChainPreset preset = *chainPreset;
    openChainInCustom (preset, dreamscape::clampMinutes (preset.targetDuration, 1.0f, 30.0f), true);
}

void DreamscapeController::onAmbientSliderChanged()
{
    if (restoringSliders)
        return;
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
    auto& w = app.window();
    if (chainPreset)
    {
        // The banner promises "adjust Duration only": the run takes the page's Duration.
        const ActiveChainPreset preset = *chainPreset;
        openChainInCustom (preset, w.get_target_duration(), false);
        return std::nullopt;
    }
    DreamscapeRun run;
    const StyleDef* style = styleAt (styleIndex);
    run.styleId = style != nullptr ? style->id : "lumineux";
    const auto& all = Models::allPresets();
    if (presetIndex >= 0 && presetIndex < static_cast<int> (all.size()))
        run.presetId = all[static_cast<size_t> (presetIndex)].id;
    run.chaos = saturateToInt (w.get_chaos());
    run.brightness = saturateToInt (w.get_brightness());
    run.intensity = saturateToInt (w.get_stretch_intensity());
    run.minutes = dreamscape::runMinutes (w.get_target_duration());
    return run;
}
} // namespace vantelo
