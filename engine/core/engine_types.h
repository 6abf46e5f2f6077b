#pragma once
// Value types shared by the generation functions, the style and preset tables and the
// chain runner.

#include <string>
#include <unordered_map>

namespace vantelo
{
/** Range of one module parameter; equal bounds fix the value. */
struct ParamRange
{
    float min = 0.0f;
    float max = 0.0f;
};

/** Module id -> parameter name -> range. A name ending "@1" applies to channel 1 only. */
using ParamRangeMap = std::unordered_map<std::string, std::unordered_map<std::string, ParamRange>>;

/** One parameter value a module ran with in the last generation. */
struct ResolvedChainParam
{
    std::string module;
    std::string param;
    float value = 0.0f;
};
} // namespace vantelo
