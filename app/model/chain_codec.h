#pragma once
// Chain codes: one line of letters and digits that carries a chain and its 64-bit
// generation seed between users. Modules and parameters travel as positions in two fixed
// lists, values as exact 32-bit floats, and a CRC-8 byte catches typing errors.

#include "model/data_models.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::ChainCodec
{
struct DecodeResult
{
    std::vector<ChainItem> items; // ids 1..n in code order
    uint64_t seed = 0;
};

/** The code of a chain of 1 to 15 catalog modules, or "" when it cannot be encoded
    (empty or too long a chain, an unknown module, an item with over 63 parameters):
    no partial code is ever returned. */
std::string encode (const std::vector<ChainItem>& chain, uint64_t seed);

/** The chain and seed of a code, or nothing when the text is not a valid code. */
std::optional<DecodeResult> decode (std::string_view text);

/** A quick test of whether a text has the shape of a code (check byte, version, seed);
    the items are not examined. */
bool isUSeed (std::string_view text);
} // namespace vantelo::ChainCodec
