#pragma once
// The order the engine draws a module's parameters in, for callers that hand it parameter
// values: the order they are given in decides where a name the engine's table lacks is
// placed, so a caller that keeps its values in a hash map of its own passes them in this
// order instead of the map's (which its standard library is free to change).

#include <string>
#include <vector>

namespace vantelo
{
/** The names in the order a parameter table the engine fills with them, one after the
    other as given, lists and draws them (a repeated name keeps its first place). This is
    the order a 64-bit libstdc++ 12 std::unordered_map filled the same way iterates. */
std::vector<std::string> paramTableOrder (const std::vector<std::string>& insertionOrder);
} // namespace vantelo
