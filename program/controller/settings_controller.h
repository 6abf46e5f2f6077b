#pragma once
// The settings concern: persisted preferences (the export format and bit depth the
// settings panel shows and changes), the update check with its banner, the product's
// links, and the module self-test of developer builds.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "store/app_settings.h"
#include "desktop/update_checker.h"
#include "main_window_views.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

typedef struct VanteloEngine VanteloEngine;

#ifndef VANTELO_DEV_BUILD
#define VANTELO_DEV_BUILD 0
#endif

namespace vantelo
{

class SettingsController
{
public:
    /** What this concern asks of the others, given when it is made. */
    struct Hooks
    {
        /** True while an input loads or a generation runs: the self-test then needs the engine too. */
        std::function<bool()> engineBusy;
    };

    /** A developer build shows the settings panel's module self-test. */
    SettingsController (ui::SettingsWindow windowProps, const SharedState& sharedState, ShowToast showToast,
                        WorkerPoster uiThreadPoster, EngineAccess engineUse, Hooks hooks, bool devBuild = VANTELO_DEV_BUILD != 0);
    ~SettingsController();
    SettingsController (const SettingsController&) = delete;
    SettingsController& operator= (const SettingsController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: reads the settings file and shows the export settings; what the window
        should say of a file or folder that could not be used, empty when all was read. */
    QString loadSettings();
    /** Start-up: the version texts of the window. */
    void initVersionInfo();
    /** Start-up: schedules the automatic update check. */
    void startUpdateCheck();
    AppSettings& settings();
    /** While the self-test uses the engine, loads and generations must not start. */
    bool selfTestRunning() const;
    /** For the load and generate handlers: while the self-test runs, tells the user to
        wait (a warning toast) and returns true; otherwise returns false. */
    bool refuseWhileSelfTestRuns();
    /** Shutdown: joins the module self-test. */
    void joinSelfTest();
    /** Shutdown: stops and joins the update check threads. */
    void stopUpdateChecks();

    // --- handlers of the window's callbacks (UI thread) -------------------------------
    void onExportFormatCycle();
    void onExportBitDepthToggle();
    /** Writes the stored export format's key and the bit depth into the window. */
    void syncExportSettingsToUI();
    void onCheckForUpdates();
    /** Applies a check's outcome; `manual` when the user asked for the check. */
    void onUpdateResult (const UpdateChecker::Outcome& outcome, bool manual);
    void onOpenUrl (const std::string& key);
    void onUpdateDownload();
    void onUpdateDismiss();
    void onTestModules();
    /** Keeps a folder the user chose (lastExportDir, lastInputDir) or a dismissed update
        version: stores a changed, non-empty value and saves it as the settings panel's
        choices are saved, saying so when the write fails. Once a write is known to have
        failed, the same value is saved (and a failure said) again: the settings are not
        kept until a write succeeds. */
    void remember (std::string AppSettings::*field, const std::string& value);

    /** The address a footer link's key opens; empty for any other key. */
    static std::string linkAddress (const std::string& key);

    /** The self-test run on the worker: the engine's own unless a test replaces it. */
    using SelfTest = std::function<int (VanteloEngine*)>;
    void setSelfTestForTesting (SelfTest test) { selfTest = std::move (test); }

private:
    UpdateChecker::Callback guardedOutcome (bool manual);
    /** Saves the settings on their writer thread; a failed write is printed there and
        shown, with its cause, as a toast on the UI thread. */
    void saveInBackground();

    ui::SettingsWindow window;
    const SharedState& shared;
    ShowToast toast;
    WorkerPoster uiPoster;
    EngineAccess engineAccess;
    Hooks use;
    const bool devBuild;
    AppSettings appSettings;
    UpdateChecker updateChecker { appSettings };
    // Outcomes of the checks arrive from the checker's own posts; this token keeps them
    // from reaching a concern that is shutting down.
    std::shared_ptr<int> alive = std::make_shared<int> (1);
    int manualChecksInFlight = 0;
    bool lastSaveFailed = false; // the last write's failure was reported: the file does not hold the settings
    QString saveFailureShown; // the failure the window last told, until a save works

    SelfTest selfTest;
    std::thread selfTestThread;
    std::atomic<bool> selfTestActive { false };
};
} // namespace vantelo
