/*
 * Turns a module id into a newly made processing module by comparing it with each id of this
 * family in turn.
 */
#include "module_registry.h"

#include "bitcrush.h"
#include "compressor.h"
#include "eq_parametric.h"
#include "fade.h"
#include "highpass.h"
#include "lowpass.h"
#include "normalize.h"
#include "reverse.h"
#include "tape_saturation.h"

namespace vantelo
{
// The match is exact, case included, and each match makes a separate instance that the caller
// owns.
std::unique_ptr<ModuleBase> createFilterModule (std::string_view id)
{
    if (id == "reverse")
        return std::make_unique<ReverseModule>();
    if (id == "fade")
        return std::make_unique<FadeModule>();
    if (id == "normalize")
        return std::make_unique<NormalizeModule>();
    if (id == "lowpass")
        return std::make_unique<LowpassModule>();
    if (id == "highpass")
        return std::make_unique<HighpassModule>();
    if (id == "eq_parametric")
        return std::make_unique<EqParametricModule>();
    if (id == "compressor")
        return std::make_unique<CompressorModule>();
    if (id == "bitcrush")
        return std::make_unique<BitcrushModule>();
    if (id == "tape_saturation")
        return std::make_unique<TapeSaturationModule>();
    // An id outside this family, an empty one included, ends here, so test the pointer before
    // using it.
    return nullptr;
}
} // namespace vantelo
