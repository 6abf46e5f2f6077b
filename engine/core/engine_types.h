#pragma once
// Value types shared by the generation functions, the style and preset tables and the
// chain runner.

#include "core/param_table.h"

#include <string>
#include <unordered_map>

namespace vantelo
{
/** Module id -> parameter name -> range. A name ending "@1" applies to channel 1 only. The
    order among modules does not matter; within a module it is the draw order. */
using ParamRangeMap = std::unordered_map<std::string, ParamTable>;

/** One parameter value a module ran with in the last generation. */
struct ResolvedChainParam
{
    std::string module;
    std::string param;
    float value = 0.0f;
};
} // namespace vantelo
