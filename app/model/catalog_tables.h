#pragma once
// Fixed tables that several parts of the chain model share, but that no caller outside
// the model should reach for. Each is built once on first use and read-only afterwards.

#include "vantelo/module_parameters.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantelo::catalog
{
/** Module id -> the ids it must not share a chain with, in the order they are tested. */
using ConflictMap = std::unordered_map<std::string, std::vector<std::string>>;
const ConflictMap& conflictMap();

/** The groups a seeded random chain draws one module from each, in order. */
const std::vector<std::vector<std::string>>& requiredOneOf();

/** Modules a seeded random chain never holds (they can still be added by hand). */
const std::vector<std::string>& excludedFromGeneration();

/** The narrower range seeded random chains draw a parameter from and whose midpoint a
    hand-added module starts at, as the engine's module declares it; null where it declares
    none (the whole catalog range applies). */
const ParamRange* findRandomRange (std::string_view moduleId, std::string_view paramId);
/** The first row of a table whose id equals id exactly (case-sensitive), or null. */
template <typename Row>
const Row* findById (const std::vector<Row>& table, std::string_view id)
{
    for (const auto& row : table)
        if (row.id == id)
            return &row;
    return nullptr;
}
} // namespace vantelo::catalog
