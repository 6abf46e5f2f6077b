// Planted: a concern's file that includes the window itself, to set the mode the Dreamscape
// concern owns. The whole window's header is not on a concern's include path.
#include "controller/seed_controller.h"
#include "main_window.h"

namespace vantelo
{
void plantedIncludesTheWindow (ui::MainWindow& window)
{
    window.set_selected_mode (1);
}
} // namespace vantelo
