#pragma once
// The settings concern: persisted preferences, the update check, links and the module
// self-test.

#include "store/app_settings.h"
#include "desktop/update_checker.h"

namespace vantelo
{
class AppController;

class SettingsController
{
public:
    explicit SettingsController (AppController& app);
    ~SettingsController();
    SettingsController (const SettingsController&) = delete;
    SettingsController& operator= (const SettingsController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: reads the settings file and shows the export settings. */
    void loadSettings();
    /** Start-up: the version texts of the window. */
    void initVersionInfo();
    /** Start-up: schedules the automatic update check. */
    void startUpdateCheck();
    AppSettings& settings();
    bool selfTestRunning() const;
    /** Shutdown: joins the module self-test. */
    void joinSelfTest();
    /** Shutdown: stops and joins the update check threads. */
    void stopUpdateChecks();

private:
    AppController& app;
    AppSettings appSettings;
    UpdateChecker updateChecker { appSettings };
};
} // namespace vantelo
