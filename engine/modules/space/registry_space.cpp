/*
 * Maps a module id to a newly created module that the caller owns; ids must match exactly, and an
 * unknown one gives a null pointer, which callers have to check for.
 */
#include "modules/space/delay.h"
#include "core/module_registry.h"
#include "modules/space/reverb.h"
#include "modules/space/shimmer_reverb.h"
#include "modules/space/stereo_width.h"

namespace vantelo
{
std::unique_ptr<ModuleBase> createSpaceModule (std::string_view id)
{
    if (id == "reverb")
        return std::make_unique<ReverbModule>();
    if (id == "shimmer_reverb")
        return std::make_unique<ShimmerReverbModule>();
    if (id == "delay")
        return std::make_unique<DelayModule>();
    if (id == "stereo_width")
        return std::make_unique<StereoWidthModule>();
    return nullptr;
}
} // namespace vantelo
