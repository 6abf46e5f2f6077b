// The Dreamscape concern's saved presets: reading them at start-up, their cards, the save
// and delete dialogs, and applying a saved preset to the page or to the Custom chain.
#include "controller/dreamscape_controller.h"

#include "controller/dreamscape_pills.h"
#include "controller/window_color.h"

#include "look/theme.h"
#include "model/quoted_name.h"
#include "record_model.h"
#include "store/path_utf8.h"

#include <QElapsedTimer>

#include <algorithm>
#include <tuple>
#include <utility>

namespace vantelo
{
using dreamscape_pills::keyDuration;
using dreamscape_pills::pill;
using dreamscape_pills::styleAt;

namespace
{
// Bridges to the theme's function of the same name: the theme:: qualifier picks that one, and each
// colour it returns goes through qcolor() because the window's properties take QColor. The cards
// and the save dialog both use it, so a given seed value has the same two colours in either place.
std::pair<QColor, QColor> seedFillColors (uint64_t seed)
{
    const auto [c1, c2] = theme::seedFillColors (seed);
    return { qcolor (c1), qcolor (c2) };
}

// The pair a card gets when it has no chain or its seed is 0; see buildSavedCards().
const QColor defaultSeedC1 (0x4F, 0xD1, 0xC5);
const QColor defaultSeedC2 (0x6B, 0x46, 0xC1);
} // namespace

// Migration runs before the load, so presets it brings in are part of the list read next. Problems
// from both steps become text here, but nothing is shown yet: the texts go into pendingNotices and
// presetNoticeTimer shows them later.
void DreamscapeController::loadSavedPresets (const QStringList& earlierNotices)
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
    const QString why = QString::fromStdString (report.problem);
    // At most one notice speaks for the saved presets, in this order of precedence: a folder
    // problem (which silences the rest here), a file kept aside, an unreadable file, then skipped
    // entries. The later branches test notice.isEmpty() so that they don't overwrite the
    // kept-aside text.
    if (! presets.folderProblem.empty())
        notice.clear(); // the settings' notice names the folder and why
    else if (notice.isEmpty() && report.unreadable)
        notice = QStringLiteral ("Couldn't read your saved presets: %1. The file is kept as it is.")
                     .arg (why.isEmpty() ? QStringLiteral ("it cannot be read just now") : why);
    else if (notice.isEmpty() && report.skipped == 1)
        notice = QStringLiteral ("Couldn't read one saved preset — it is kept in the file but not shown.");
    else if (notice.isEmpty() && report.skipped > 1)
        notice = QStringLiteral ("Couldn't read %1 saved presets — they are kept in the file but not shown.").arg (report.skipped);
    QString olderNotice;
    // The older file is judged apart from the one above, again with one text at most: a failed
    // write outranks an unreadable file, which outranks skipped entries.
    if (! older.writeFailure.empty())
        olderNotice = "Couldn't save your presets: " + QString::fromStdString (older.writeFailure);
    else if (older.fileUnreadable)
        olderNotice = QStringLiteral ("Couldn't read ~/.vantelo/custom-presets.json (%1) — no older presets imported; tried "
                                      "again next start.")
                          .arg (QString::fromStdString (older.unreadableCause));
    else if (older.skipped == 1)
        olderNotice = QStringLiteral ("Couldn't read one older preset — it was not imported.");
    else if (older.skipped > 1)
        olderNotice = QStringLiteral ("Couldn't read %1 older presets — they were not imported.").arg (older.skipped);
    pendingNotices.clear();
    // The order here is the order of the toasts. Empty texts are dropped, and when none remain the
    // timer is not started.
    for (const QString& text : earlierNotices + QStringList { notice, olderNotice })
        if (! text.isEmpty())
            pendingNotices.push_back (text);
    if (pendingNotices.empty())
        return;
    presetNoticeTimer.setSingleShot (true);
    // Removes the connection of an earlier call. Without this, a second load would leave two
    // handlers on the timer, and each timeout would run both.
    QObject::disconnect (&presetNoticeTimer, nullptr, nullptr, nullptr);
    // Shown on a window that has been drawn for a moment: a start on a busy machine may draw
    // its first frame seconds after this, and a notice shown before then would be gone unseen.
    QElapsedTimer waiting;
    waiting.start();
    // The lambda holds its own copy of the running clock, so the wait is measured from this load
    // and not from each timeout. With a window drawn early, three notices appear at about 3200,
    // 7700 and 12200 ms.
    QObject::connect (&presetNoticeTimer, &QTimer::timeout, [this, waiting] {
        if (pendingNotices.empty())
            return;
        // Without the hook the window counts as drawn long enough, so the notice is not held back.
        const qint64 drawn = use.windowDrawnMs ? use.windowDrawnMs() : kNoticeAfterFirstFrameMs;
        // Both conditions must hold to keep waiting. A window not yet drawn gives -1, which is
        // below 1000, so the timer looks again every 100 ms; once 20000 ms have passed since the
        // load, the notice is shown whatever the window reports.
        if (drawn < kNoticeAfterFirstFrameMs && waiting.elapsed() < kNoticeWaitMs)
        {
            presetNoticeTimer.start (100);
            return;
        }
        toast (pendingNotices.front(), ToastKind::warning);
        pendingNotices.erase (pendingNotices.begin());
        if (! pendingNotices.empty())
            presetNoticeTimer.start (4500); // once the toast before it has gone
    });
    presetNoticeTimer.start (3200);
}

QString DreamscapeController::keptAsideNotice()
{
    std::string why;
    // An empty name means that no file was moved aside, and the callers treat the empty string
    // returned for it as nothing to tell.
    const std::string aside = presets.takeKeptAside (&why);
    if (aside.empty())
        return {};
    // The cause, then where the user finds what they had: the kept copy's name and folder.
    return QStringLiteral ("Couldn't read your saved presets: %1. The file is kept as %2 in %3, and a new one is started.")
        .arg (QString::fromStdString (why.empty() ? std::string ("the file is damaged") : why),
              QString::fromStdString (aside),
              QString::fromStdString (quotedName (pathToUtf8 (presets.presetsPath.parent_path()))));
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
        // A chain counts as having a seed even when the stored number is 0. The colours below are
        // stricter: a chain preset with seed 0 has has_seed true but still gets the default pair,
        // as does a preset with a seed and no chain.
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
    // Only the counts are compared. Code that replaces `saved` with a list of the same length has
    // to call buildSavedCards() itself, as reloadSavedPresets() does, or the old cards stay on
    // show.
    if (savedCards.size() != saved.size())
        buildSavedCards();
    const QString activeId = chainPreset ? QString::fromStdString (chainPreset->id) : QString();
    const QString selectedId = QString::fromStdString (selectedSavedId);
    // The marks go on a copy, so savedCards stays unmarked and a card that was active before
    // doesn't keep its mark.
    std::vector<ui::CustomPresetData> rows = savedCards;
    // A card is active if it is the applied chain preset or the selected saved preset. The
    // isEmpty() tests keep a preset with an empty id from matching when nothing is chosen.
    for (auto& row : rows)
        row.active = (! activeId.isEmpty() && activeId == row.id) || (! selectedId.isEmpty() && selectedId == row.id);
    customPresetsModel->setRows (std::move (rows));
    window.set_custom_preset_count (static_cast<int> (saved.size()));
}

// Fills the dialog from the current mode. Custom mode shows the editor's chain without its
// bypassed modules and takes its colours from the seed text; Dreamscape mode shows the applied
// chain preset, bypassed modules included, or else the modules of the chosen style.
void DreamscapeController::openSavePresetModal()
{
    ensureModels();
    auto& w = window;
    std::vector<ui::ChainPreviewItemData> rows;
    if (shared.mode() == Mode::custom)
    {
        const auto& chain = use.chain();
        for (const auto& item : chain)
            if (! item.bypassed)
                rows.push_back (pill (item.module));
        saveModalModel->setRows (std::move (rows));
        w.set_save_modal_module_count (static_cast<int> (chain.size()));
        w.set_save_modal_duration (shared.customMinutes());
        const auto [c1, c2] = seedFillColors (dreamscape::seed32FromText (shared.customSeedText().toStdString()));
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
                rows.push_back (pill (item.module, item.bypassed));
            styleId = "custom";
        }
        else if (const StyleDef* style = styleAt (styleIndex))
        {
            styleId = style->id;
            // A random style has no fixed modules to list, so its dialog opens with no pills and a
            // count of 0.
            if (! style->isRandom)
                for (const auto& m : style->modules)
                    rows.push_back (pill (m));
        }
        // Counted before the move below, after which rows can no longer be relied on for its size.
        const int count = static_cast<int> (rows.size());
        saveModalModel->setRows (std::move (rows));
        w.set_save_modal_module_count (count);
        w.set_save_modal_duration (shared.dreamscapeMinutes());
        w.set_save_modal_style_id (QString::fromStdString (styleId));
        w.set_save_modal_use_seed_colors (false);
    }
    // Captured in the same call that filled the pills, so a chain, style or slider changed while
    // the dialog is open doesn't alter what onSaveCustomPreset() stores.
    listedInSaveDialog = presetOnScreen();
    w.set_show_save_preset_modal (true);
}

void DreamscapeController::reloadSavedPresets()
{
    saved = presets.loadCustomPresets();
    buildSavedCards();
    populateCustomPresets();
}

// The mode decides the source. In Dreamscape mode an applied chain preset is passed along with the
// style and sliders; a null pointer says there is none.
CustomPresetDef DreamscapeController::presetOnScreen()
{
    if (shared.mode() == Mode::custom)
        return dreamscape::customPreset (use.chain(), shared.customSeedText().toStdString(), shared.customMinutes());
    return dreamscape::dreamscapePreset (choiceOnScreen(), chainPreset ? &*chainPreset : nullptr);
}

void DreamscapeController::onSaveCustomPreset (const QString& name, const QString& icon, const QString& description)
{
    // An empty name ends the save without a write or a toast.
    if (name.isEmpty())
        return;
    // The dialog lists what was on screen when it opened, and that is what is saved.
    CustomPresetDef preset = listedInSaveDialog ? *listedInSaveDialog : presetOnScreen();
    preset.name = name.toStdString();
    preset.icon = icon.toStdString();
    preset.description = description.toStdString();
    std::string why;
    const bool written = presets.saveCustomPreset (preset, &why);
    afterPresetWrite (written, QStringLiteral ("Failed to save preset"), why);
}

void DreamscapeController::onRequestDeleteCustomPreset (int index)
{
    if (index < 0 || index >= static_cast<int> (saved.size()))
        return;
    const auto& p = saved[static_cast<size_t> (index)];
    // The id is kept, not the index, because the list may be reloaded while the dialog is open and
    // the same index could then mean another preset.
    pendingDeleteId = p.id;
    window.set_delete_confirm_preset_name (QString::fromStdString (p.name));
    window.set_show_delete_confirm (true);
}

// The id may refer to a string inside `saved`, as it does when onDeleteCustomPreset() calls.
// afterPresetWrite() replaces that list, so id must not be read after that call.
void DreamscapeController::deleteEntry (const std::string& id)
{
    if (chainPreset && chainPreset->id == id)
        dropChainPreset();
    std::string why;
    const bool written = presets.deleteCustomPreset (id, &why);
    afterPresetWrite (written, QStringLiteral ("Failed to delete preset"), why);
}

void DreamscapeController::afterPresetWrite (bool written, const QString& failure, const std::string& why)
{
    // The notice belongs to the write: it is taken before the reload reads the file again.
    const QString aside = keptAsideNotice();
    // The list is read again after a failed write too, so the cards follow what the store holds
    // and not what was attempted. A failure toast takes precedence over the kept-aside notice.
    reloadSavedPresets();
    if (! written)
        toast (why.empty() ? failure : failure + ": " + QString::fromStdString (why), ToastKind::error);
    else if (! aside.isEmpty())
        toast (aside, ToastKind::warning);
}

void DreamscapeController::onConfirmDeleteCustomPreset()
{
    window.set_show_delete_confirm (false);
    window.set_delete_confirm_preset_name ({});
    if (pendingDeleteId.empty())
        return;
    // Taking the id also clears it, so a second confirmation finds nothing to delete. The lookup
    // that follows drops the request if the preset has left the list in the meantime.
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
    // A copy, since the steps below call hooks and other methods while p is still needed, and a
    // reference would dangle if `saved` were reloaded.
    const CustomPresetDef p = saved[static_cast<size_t> (index)];
    auto& w = window;
    switch (dreamscape::savedKind (p))
    {
        case dreamscape::SavedKind::chain:
        {
            auto chain = Models::deserializeChain (p.chainJSON);
            // Leaves before any state changes, so a chain that yields no items keeps the current
            // choice as it was.
            if (chain.empty())
                return;
            selectedSavedId.clear();
            // Set before the switch of mode, so whatever the switch triggers already finds the new
            // chain preset. selectedSavedId is cleared first, which leaves one card marked through
            // the chain's id.
            chainPreset = ActiveChainPreset { p.id, p.name, std::move (chain), p.proSeed, p.targetDuration };
            if (shared.mode() == Mode::custom)
                selectMode (Mode::dreamscape);
            // The flag covers only writes made during this call. The spring's later timer steps
            // run with it lowered again, and PresetSpring::written tells those from a user's drag.
            restoringSliders = true;
            springSlider (keyDuration, dreamscape::clampMinutes (p.targetDuration, kDreamscapeMinutes));
            motion.startTimer();
            const QString seed = QString::number (p.proSeed);
            window.set_seed_text (seed);
            use.showCustomSeed (seed);
            restoringSliders = false;
            w.set_preset_grid_mode (2);
            syncChainBannerToUI();
            populateCustomPresets();
            return;
        }
        case dreamscape::SavedKind::dreamscape:
        {
            // A chain preset and a style with sliders are alternatives, so the chain goes before
            // the style is applied.
            if (chainPreset)
                dropChainPreset();
            selectMode (Mode::dreamscape);
            const auto& styles = Models::allStyles();
            const auto style = std::find_if (styles.begin(), styles.end(), [&] (const StyleDef& s) { return s.id == p.styleId; });
            // The distance from the start of the list is the style's index. A style id missing
            // from the catalog leaves the current style, while the sliders and the selection below
            // still follow the preset.
            if (style != styles.end())
                onStyleSelected (static_cast<int> (style - styles.begin()));
            restoringSliders = true;
            animateAmbientSliders (dreamscape::choiceOf (p));
            restoringSliders = false;
            // Has to precede populateCustomPresets(), which reads it to mark the card.
            selectedSavedId = p.id;
            populateCustomPresets();
            return;
        }
        case dreamscape::SavedKind::seedOnly:
        {
            // The editor renumbers the loaded items, so a module added later gets a fresh id.
            use.replaceChain (dreamscape::chainOfSeedPreset (p), true, {});
            // The Custom page has its own range of minutes, hence kCustomMinutes here where the
            // chain case uses kDreamscapeMinutes.
            setCustomMinutes (dreamscape::clampMinutes (p.targetDuration, kCustomMinutes));
            selectMode (Mode::custom);
            return;
        }
    }
}

// Replaces the Custom chain as one undoable step. proDuration is passed on as given, so the caller
// brings it into the Custom range first; with switchMode false the page shown stays as it is.
void DreamscapeController::openChainInCustom (const ActiveChainPreset& preset, float proDuration, bool switchMode)
{
    const uint32_t seed = preset.seed;
    // The seed's two writes are handed over as a step for replaceChain to run, not made after it.
    // The lambda captures the number by value, so it doesn't depend on preset outliving this call.
    use.replaceChain (preset.chain, true, [this, seed] {
        use.showCustomSeed (QString::number (seed));
        use.setChainHash (seed);
    });
    setCustomMinutes (proDuration);
    if (switchMode)
        selectMode (Mode::custom);
}

void DreamscapeController::onOpenChainSeedInCustom()
{
    if (! chainPreset)
        return;
    // openChainInCustom() takes a reference, and the copy keeps it valid even if chainPreset is
    // reset while the chain is replaced or the mode switches.
    const ActiveChainPreset preset = *chainPreset;
    openChainInCustom (preset, dreamscape::clampMinutes (preset.targetDuration, kCustomMinutes), true);
}
} // namespace vantelo
