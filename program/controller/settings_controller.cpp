#include "controller/settings_controller.h"

#include "threads/guarded_thread.h"

#include "desktop/child_process.h"
#include "vantelo_engine.h"

#include <algorithm>
#include <cstdio>

namespace vantelo
{
SettingsController::SettingsController (ui::SettingsWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                                        WorkerPoster uiThreadPoster, EngineAccess engineUse, Hooks hooks, bool developerBuild)
    : window (windowProps),
      shared (sharedState),
      toast (std::move (showToast)),
      uiPoster (std::move (uiThreadPoster)),
      engineAccess (engineUse),
      use (std::move (hooks)),
      devBuild (developerBuild),
      selfTest ([] (VanteloEngine* engine) { return vantelo_test_all_modules (engine, nullptr, nullptr); })
{}

SettingsController::~SettingsController()
{
    joinSelfTest();
    stopUpdateChecks();
}

void SettingsController::connect()
{
    auto& w = window;
    w.on_export_format_cycle ([this] { onExportFormatCycle(); });
    w.on_export_bitdepth_toggle ([this] { onExportBitDepthToggle(); });
    w.on_check_for_updates_clicked ([this] { onCheckForUpdates(); });
    w.on_open_url ([this] (const QString& key) { onOpenUrl (key.toStdString()); });
    w.on_test_modules ([this] { onTestModules(); });
    w.on_update_download_clicked ([this] { onUpdateDownload(); });
    w.on_update_dismiss_clicked ([this] { onUpdateDismiss(); });
}

QString SettingsController::loadSettings()
{
    appSettings.load();
    syncExportSettingsToUI();
    return QString::fromStdString (appSettings.loadProblem);
}

void SettingsController::initVersionInfo()
{
    window.set_app_version (UpdateChecker::currentVersion);
    window.set_is_dev_build (devBuild);
}

void SettingsController::startUpdateCheck()
{
    updateChecker.checkAfterDelay (guardedOutcome (false));
}

AppSettings& SettingsController::settings()
{
    return appSettings;
}

bool SettingsController::selfTestRunning() const
{
    return selfTestActive.load();
}

bool SettingsController::refuseWhileSelfTestRuns()
{
    if (! selfTestRunning())
        return false;
    toast ("Please wait for the module test to finish.", ToastKind::warning);
    return true;
}

void SettingsController::joinSelfTest()
{
    if (selfTestThread.joinable())
        selfTestThread.join();
}

void SettingsController::stopUpdateChecks()
{
    alive.reset();
    updateChecker.stop();
    // Openers that have ended by now are reaped; one still running is left to the system.
    reapFinishedChildren();
}

// --- export settings --------------------------------------------------------------------

void SettingsController::saveInBackground()
{
    // The new value stays in effect for this run even when it could not be kept; whether
    // it was is known once this write's report arrives.
    lastSaveFailed = false;
    appSettings.saveInBackground ([this, poster = uiPoster] (bool saved, const std::string& reason) {
        if (! saved)
            std::fprintf (stderr, "[Vantelo] Failed to save app settings: %s\n", reason.c_str());
        poster.post ([this, saved, why = QString::fromStdString (reason)] {
            if (saved)
            {
                saveFailureShown.clear();
                return;
            }
            lastSaveFailed = true;
            // Every change saves the settings again (each file opened, each choice), and
            // while their folder refuses, each save fails alike: the window says so once,
            // and again only when the cause changes or a save has worked in between.
            // Standard error has every failure.
            const QString text = why.isEmpty() ? QStringLiteral ("Couldn't save your settings")
                                               : "Couldn't save your settings: " + why;
            if (text == saveFailureShown)
                return;
            saveFailureShown = text;
            toast (text, ToastKind::warning);
        });
    });
}

// The choice shows at once; the durable write (which waits for the disk) runs on the
// settings' writer thread, and a failed one is reported from there.
void SettingsController::onExportFormatCycle()
{
    static constexpr ExportFormat next[] = { ExportFormat::flac, ExportFormat::ogg, ExportFormat::aiff, ExportFormat::wav };
    const auto current = static_cast<int> (appSettings.exportFormat);
    appSettings.exportFormat = current >= 0 && current < 4 ? next[current] : ExportFormat::wav;
    syncExportSettingsToUI();
    saveInBackground();
}

void SettingsController::onExportBitDepthToggle()
{
    appSettings.exportBitDepth = appSettings.exportBitDepth == ExportBitDepth::bits16 ? ExportBitDepth::bits24
                                                                                      : ExportBitDepth::bits16;
    syncExportSettingsToUI();
    saveInBackground();
}

void SettingsController::syncExportSettingsToUI()
{
    window.set_export_format (QString::fromStdString (ExportFormats::toString (appSettings.exportFormat)));
    window.set_export_bitdepth (static_cast<int> (appSettings.exportBitDepth));
}

// --- update check ---------------------------------------------------------------------

UpdateChecker::Callback SettingsController::guardedOutcome (bool manual)
{
    return [this, manual, token = std::weak_ptr<int> (alive)] (const UpdateChecker::Outcome& outcome) {
        if (! token.expired())
            onUpdateResult (outcome, manual);
    };
}

void SettingsController::onCheckForUpdates()
{
    // The row shows "Checking…" for as long as any check the user asked for is out; the
    // automatic check's outcome does not end it.
    ++manualChecksInFlight;
    window.set_checking_for_updates (true);
    updateChecker.checkAsync (guardedOutcome (true));
}

void SettingsController::onUpdateResult (const UpdateChecker::Outcome& outcome, bool manual)
{
    auto& w = window;
    if (manual)
    {
        manualChecksInFlight = std::max (0, manualChecksInFlight - 1);
        w.set_checking_for_updates (manualChecksInFlight > 0);
    }
    switch (outcome.status)
    {
        case UpdateChecker::Status::UpdateAvailable:
            // The user dismissed this version before: only asking again shows it.
            if (! outcome.info || (! manual && updateChecker.isDismissed (outcome.info->version)))
                return;
            w.set_update_version (QString::fromStdString (outcome.info->version));
            w.set_update_download_url (QString::fromStdString (outcome.info->downloadUrl));
            w.set_update_available (true);
            return;
        case UpdateChecker::Status::UpToDate:
            if (manual)
                toast ("You're up to date", ToastKind::success);
            return;
        case UpdateChecker::Status::Failed:
            if (manual)
                toast ("Couldn't check for updates: " + QString::fromStdString (outcome.cause), ToastKind::warning);
            return;
    }
}

void SettingsController::onUpdateDownload()
{
    const std::string url = window.get_update_download_url().toStdString();
    if (! url.empty())
        UpdateChecker::openURL (url);
}

void SettingsController::remember (std::string AppSettings::*field, const std::string& value)
{
    if (value.empty() || (appSettings.*field == value && ! lastSaveFailed))
        return;
    appSettings.*field = value;
    saveInBackground();
}

void SettingsController::onUpdateDismiss()
{
    remember (&AppSettings::dismissedUpdateVersion, window.get_update_version().toStdString());
    window.set_update_available (false);
}

// --- links ------------------------------------------------------------------------------

std::string SettingsController::linkAddress (const std::string& key)
{
    if (key == "website")
        return "https://www.vantelo.app";
    if (key == "privacy")
        return "https://www.vantelo.app/privacy";
    if (key == "terms")
        return "https://www.vantelo.app/terms";
    if (key == "support")
        return "mailto:support@vantelo.app";
    return {};
}

void SettingsController::onOpenUrl (const std::string& key)
{
    const std::string address = linkAddress (key);
    if (! address.empty())
        UpdateChecker::openURL (address);
}

// --- module self-test -------------------------------------------------------------------

void SettingsController::onTestModules()
{
    auto& w = window;
    // The test runs every module on the engine's input, so it needs one, and it must have
    // the engine to itself: no load, no generation, no other test.
    if (engineAccess.handle() == nullptr || ! shared.hasInput() || shared.loadingInput() || shared.generating()
        || use.engineBusy() || selfTestRunning())
        return;
    joinSelfTest(); // the previous test has ended; its thread is only collected here

    w.set_test_result ("Testing...");
    selfTestActive = true;
    selfTestThread = startGuardedThread (
        "module self-test",
        [this, poster = uiPoster, engine = engineAccess.handle(), test = selfTest] {
            int code = 0, modules = 0;
            {
                std::lock_guard<std::mutex> lock (engineAccess.lock());
                code = test (engine);
                modules = vantelo_get_module_count();
            }
            selfTestActive = false;
            poster.post ([this, code, modules] {
                // A positive result counts the modules that failed; a negative one is a code.
                window.set_test_result (code == 0      ? QString ("All %1 modules PASSED").arg (modules)
                                            : code > 0 ? QString ("Module test FAILED (%1 of %2 modules)").arg (code).arg (modules)
                                                       : QString ("Module test FAILED (code %1)").arg (code));
            });
        },
        [this, poster = uiPoster] (const char* reason) {
            selfTestActive = false;
            poster.post ([this, why = QString::fromUtf8 (reason)] { window.set_test_result ("Module test FAILED (" + why + ")"); });
        });
}
} // namespace vantelo
