#pragma once
// Chain items as the controller tests write them: a module, with an id or with values.

#include "model/data_models.h"

#include <string>
#include <unordered_map>
#include <utility>

inline vantelo::ChainItem item (const char* module, int id = 0)
{
    vantelo::ChainItem i;
    i.id = id;
    i.module = module;
    return i;
}

inline vantelo::ChainItem item (const char* module, std::unordered_map<std::string, float> params)
{
    vantelo::ChainItem i = item (module);
    i.params = std::move (params);
    return i;
}
