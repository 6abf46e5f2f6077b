#pragma once
// Positions of catalog entries by id, for tests that address styles and presets by row.

#include "model/data_models.h"

#include <string>

inline int styleIndexOf (const std::string& id)
{
    const auto& styles = vantelo::Models::allStyles();
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i].id == id)
            return static_cast<int> (i);
    return -1;
}

inline int presetRowOf (const std::string& id)
{
    const auto& presets = vantelo::Models::allPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].id == id)
            return static_cast<int> (i);
    return -1;
}
