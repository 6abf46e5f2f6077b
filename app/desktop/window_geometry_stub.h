#pragma once
// Restoring and saving the window's position and size happens only on other platforms;
// here the settings file's window keys are merely carried along.

class AppSettings;
namespace vantelo::ui
{
class MainWindow;
}

namespace WindowGeometry
{
/** Does nothing; the settings are not read. */
void applyStartup (vantelo::ui::MainWindow& window, const AppSettings& settings);
/** Does nothing; the settings are not changed. */
void saveCurrent (vantelo::ui::MainWindow& window, AppSettings& settings);
} // namespace WindowGeometry
