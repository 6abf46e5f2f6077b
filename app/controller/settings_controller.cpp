/*
 * Owns the application settings and lends them out; the start-up and shutdown calls do nothing,
 * and the self-test query is constantly false.
 */
#include "controller/settings_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
SettingsController::SettingsController (AppController& owner) : app (owner) {}

SettingsController::~SettingsController() = default;

void SettingsController::connect() {}

void SettingsController::loadSettings() {}

void SettingsController::initVersionInfo() {}

void SettingsController::startUpdateCheck() {}

AppSettings& SettingsController::settings()
{
    // The member itself, not a copy: a caller's edits change this controller's settings.
    return appSettings;
}

bool SettingsController::selfTestRunning() const
{
    return false;
}

void SettingsController::joinSelfTest() {}

void SettingsController::stopUpdateChecks() {}

} // namespace vantelo
