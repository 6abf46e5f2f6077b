#pragma once
// The engine's only way to reach the module classes: id in, new module out.

#include "core/module_base.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
class ModuleRegistry
{
public:
    /** A new module for the id (compared exactly), or an empty pointer. */
    static std::unique_ptr<ModuleBase> create (std::string_view id);

    /** The 38 module ids in list order (the order of the engine's module indexes). */
    static std::vector<std::string> allModuleNames();
};

// Each module family registers its own classes; each returns an empty pointer for an
// id that is not its own.
std::unique_ptr<ModuleBase> createSpectralModule (std::string_view id);
std::unique_ptr<ModuleBase> createFilterModule (std::string_view id);
std::unique_ptr<ModuleBase> createSpaceModule (std::string_view id);
std::unique_ptr<ModuleBase> createModulationModule (std::string_view id);
std::unique_ptr<ModuleBase> createPitchModule (std::string_view id);
} // namespace vantelo
