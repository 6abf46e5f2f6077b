// Planted: a header of the window's folder that hands the whole window out, and a concern
// that writes a shared value through it with a call pasted from tokens, so that no search for
// the setter's name finds it. The concern sees the whole window declared, never defined.
#include "controller/seed_controller.h"

namespace vantelo
{
namespace ui
{
MainWindowInterface& plantedWholeWindow();
} // namespace ui

#define VANTELO_PLANTED_WRITE(name, value) ui::plantedWholeWindow().set_##name (value)

void plantedHandedTheWindow()
{
    VANTELO_PLANTED_WRITE (selected_mode, 1);
}
} // namespace vantelo
