#include "module_registry.h"

namespace vantelo
{
// Ids of this family: reverb, shimmer_reverb, delay, stereo_width.
std::unique_ptr<ModuleBase> createSpaceModule (std::string_view id)
{
    (void) id;
    return nullptr;
}
} // namespace vantelo
