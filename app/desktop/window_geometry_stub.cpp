/*
 * Both functions are empty, so window and settings stay untouched.
 */
#include "desktop/window_geometry_stub.h"

namespace WindowGeometry
{
void applyStartup (vantelo::ui::MainWindow&, const AppSettings&)
{}

void saveCurrent (vantelo::ui::MainWindow&, AppSettings&)
{}
} // namespace WindowGeometry
