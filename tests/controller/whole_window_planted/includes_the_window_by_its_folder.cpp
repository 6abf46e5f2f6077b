// Planted: a concern's file that names the whole window's header by a folder of the window
// library's build, to set the mode the Dreamscape concern owns. No folder on a concern's
// include path holds that header under any subfolder.
#include "controller/seed_controller.h"
#include "whole/main_window_interface.h"

namespace vantelo
{
void plantedIncludesTheWindowByItsFolder (ui::MainWindowInterface& window)
{
    window.set_selected_mode (1);
}
} // namespace vantelo
