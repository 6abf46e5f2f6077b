#pragma once
// Stateless helpers of the window's controller: names and the Custom chain's fingerprint.
// No window, no engine; callable from any thread.

#include "model/data_models.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::ControllerUtils
{
/** The name a module is shown by: "paulstretch" is "Dizizezid"; any other id has its "_"
    turned into blanks and the first letter of every word capitalised (other letters are
    left as they are). */
std::string prettyModuleName (std::string_view id);

/** The Custom chain's seed number: FNV-1a over module ids, bypass flags and parameter
    values to three decimals (parameters by name), in chain order. Item ids, expansion and
    stereo spread do not count. 0 for an empty chain; a non-empty chain never gives 0. */
uint32_t computeChainHash (const std::vector<ChainItem>& chain);
} // namespace vantelo::ControllerUtils
