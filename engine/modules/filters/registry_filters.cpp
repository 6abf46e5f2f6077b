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

#include <utility>

namespace vantelo
{
namespace
{
template <typename Module>
std::unique_ptr<ModuleBase> make()
{
    return std::make_unique<Module>();
}

using Factory = std::unique_ptr<ModuleBase> (*)();

constexpr std::pair<std::string_view, Factory> kFilterModules[] = {
    { "reverse", &make<ReverseModule> },
    { "fade", &make<FadeModule> },
    { "normalize", &make<NormalizeModule> },
    { "lowpass", &make<LowpassModule> },
    { "highpass", &make<HighpassModule> },
    { "eq_parametric", &make<EqParametricModule> },
    { "compressor", &make<CompressorModule> },
    { "bitcrush", &make<BitcrushModule> },
    { "tape_saturation", &make<TapeSaturationModule> },
};
} // namespace

std::unique_ptr<ModuleBase> createFilterModule (std::string_view id)
{
    for (const auto& [moduleId, factory] : kFilterModules)
        if (moduleId == id)
            return factory();
    return nullptr;
}
} // namespace vantelo
