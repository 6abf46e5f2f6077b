/*
 * Turns a module id into a new filter module: createFilterModule looks the id up in a constant
 * table and calls the factory stored beside it. Each call builds a separate instance, which the
 * caller owns.
 */
#include "core/module_registry.h"

#include "modules/filters/bitcrush.h"
#include "modules/filters/compressor.h"
#include "modules/filters/eq_parametric.h"
#include "modules/filters/fade.h"
#include "modules/filters/highpass.h"
#include "modules/filters/lowpass.h"
#include "modules/filters/normalize.h"
#include "modules/filters/reverse.h"
#include "modules/filters/tape_saturation.h"

#include <utility>

namespace vantelo
{
namespace
{
// Returning the base pointer gives every instantiation the same signature, so all of them fit the
// Factory type.
template <typename Module>
std::unique_ptr<ModuleBase> make()
{
    return std::make_unique<Module>();
}

using Factory = std::unique_ptr<ModuleBase> (*)();

// Keys repeat the text of name(), as with "lowpass", but nothing ties the two together: a rename
// must change both.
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
    // Matching is exact and case-sensitive, so "Fade" ends here and callers must handle null.
    return nullptr;
}
} // namespace vantelo
