#pragma once
// The engine's style and factory-preset id lists, in table order.

#include <string>
#include <vector>

namespace vantelo
{
/** The 22 style ids, built once and kept until the program ends. */
const std::vector<std::string>& getAllStyleNames();

/** The 15 factory preset ids, built once and kept until the program ends. */
const std::vector<std::string>& getAllFactoryPresetIds();
} // namespace vantelo
