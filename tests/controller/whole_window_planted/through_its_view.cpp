// Planted beside the refused files, compiled as a concern's file is: a concern writes what
// its view holds. It must compile, or the refusals of the others prove nothing.
#include "controller/seed_controller.h"

namespace vantelo
{
void plantedThroughItsView (const ui::SeedsWindow& window)
{
    window.set_pro_seed_text (QString ("12345"));
}
} // namespace vantelo
