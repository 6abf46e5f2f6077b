#include "delay.h"
#include "module_registry.h"
#include "reverb.h"
#include "shimmer_reverb.h"
#include "stereo_width.h"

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
