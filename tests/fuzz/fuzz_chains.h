#pragma once
// Chain comparison for the round-trip targets: values compare bit for bit, so a NaN that
// comes back as the same NaN counts as unchanged.

#include "model/data_models.h"

#include <cstring>
#include <vector>

namespace fuzz
{
inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

inline bool sameChain (const std::vector<vantelo::ChainItem>& a, const std::vector<vantelo::ChainItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.module != y.module || x.bypassed != y.bypassed || ! sameBits (x.stereoSpread, y.stereoSpread)
            || x.params.size() != y.params.size())
            return false;
        for (const auto& [name, value] : x.params)
        {
            const auto it = y.params.find (name);
            if (it == y.params.end() || ! sameBits (value, it->second))
                return false;
        }
    }
    return true;
}
} // namespace fuzz
