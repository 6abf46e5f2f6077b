#include "module_registry.h"

namespace vantelo
{
// Ids of this family: reverse, fade, normalize, lowpass, highpass, eq_parametric, compressor, bitcrush, tape_saturation.
std::unique_ptr<ModuleBase> createFilterModule (std::string_view id)
{
    (void) id;
    return nullptr;
}
} // namespace vantelo
