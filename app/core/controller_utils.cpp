/*
 * Turns module ids into display names and folds a chain into a 32-bit number. Both functions work
 * on their arguments and locals alone and keep nothing between calls. For each item the hash takes
 * the module's bytes, the bypass word, then name and value pairs in sorted order.
 */
#include "core/controller_utils.h"

#include "core/saturate.h"
#include "model/fnv1a.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace vantelo::ControllerUtils
{
namespace
{
    /** Bytes are mixed as signed chars widened to 32 bits: bytes from 0x80 up set the upper
        24 bits. Stored seeds depend on it. */
    void addSignedBytes (Fnv1a& fnv, std::string_view text)
    {
        // Byte 0xC3, for example, is mixed as 0xFFFFFFC3.
        for (const char c : text)
            fnv.addWord (static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (c))));
    }

    /** Thousandths of a value, saturated so that NaN and huge values stay defined. */
    int32_t thousandths (float value)
    {
        const float product = 1000.0f * value;
        // NaN would slip through range comparisons, so it gets a fixed value before the
        // conversion.
        return std::isnan (product) ? INT_MIN : saturateToInt (product);
    }
} // namespace

std::string prettyModuleName (std::string_view id)
{
    if (id == "paulstretch")
        return "Dizizezid";
    std::string name (id);
    // Stays set across digits until a letter takes it: "3d_mix" becomes "3D Mix".
    bool capitalPending = true;
    for (auto& c : name)
    {
        if (c == '_')
            c = ' ';
        if (c == ' ')
            capitalPending = true;
        else if (capitalPending && std::isalpha (static_cast<unsigned char> (c)) != 0)
        {
            c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
            capitalPending = false;
        }
    }
    return name;
}

uint32_t computeChainHash (const std::vector<ChainItem>& chain)
{
    if (chain.empty())
        return 0;
    Fnv1a fnv;
    for (const auto& item : chain)
    {
        addSignedBytes (fnv, item.module);
        fnv.addWord (item.bypassed ? 1u : 0u);

        // Pointers into the item's own entries spare copying the names; they stay valid because
        // the chain is not changed here.
        std::vector<const std::pair<const std::string, float>*> entries;
        entries.reserve (item.params.size());
        for (const auto& entry : item.params)
            entries.push_back (&entry);
        std::sort (entries.begin(), entries.end(), [] (const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : entries)
        {
            addSignedBytes (fnv, entry->first);
            fnv.addWord (static_cast<uint32_t> (thousandths (entry->second)));
        }
    }
    // 0 is reserved for the empty chain, so a hash that lands on it becomes 1.
    return fnv.hash != 0 ? fnv.hash : 1u;
}
} // namespace vantelo::ControllerUtils
