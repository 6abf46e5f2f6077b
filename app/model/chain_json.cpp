// Chain JSON: the form in which custom presets store a chain. The text comes back from a
// file the user may have edited, so reading never throws: anything malformed is dropped
// element by element, or the whole text reads as an empty chain.

#include "model/data_models.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vantelo
{
namespace
{
using nlohmann::json;

json parseQuietly (std::string_view text)
{
    return json::parse (text.begin(), text.end(), nullptr, false /* no exceptions */, false /* no comments */);
}

/** A JSON number as a float, or false when it is not a number or would not be a
        finite float (a value such as 1e39 must not reach the modules as infinity). */
bool finiteFloat (const json& value, float& out)
{
    if (! value.is_number())
        return false;
    const double d = value.get<double>();
    // Beyond this magnitude rounding to float gives infinity (FLT_MAX plus half an ulp).
    constexpr double floatOverflow = 0x1.ffffffp127;
    if (! std::isfinite (d) || std::fabs (d) >= floatOverflow)
        return false;
    out = static_cast<float> (d);
    return true;
}

float readStereoSpread (const json& object)
{
    const auto it = object.find ("stereo_spread");
    if (it == object.end())
        return 0.0f;
    double spread = 0.0;
    if (it->is_boolean())
        spread = it->get<bool>() ? 1.0 : 0.0;
    else if (it->is_number())
        spread = it->get<double>();
    // Kept within 0..1 whatever an edited file says.
    if (! (spread > 0.0))
        return 0.0f;
    return spread < 1.0 ? static_cast<float> (spread) : 1.0f;
}
} // namespace

std::string Models::serializeChain (const std::vector<ChainItem>& chain)
{
    json array = json::array();
    for (const auto& item : chain)
    {
        json params = json::object();
        for (const auto& [name, value] : item.params)
            params[name] = static_cast<double> (value);

        json object { { "module", item.module }, { "bypassed", item.bypassed }, { "params", std::move (params) } };
        if (item.stereoSpread > 0.001f)
            object["stereo_spread"] = static_cast<double> (item.stereoSpread);
        array.push_back (std::move (object));
    }
    // Compact, keys in byte order, UTF-8 kept as is; NaN and infinity come out as null.
    // A byte sequence that is not UTF-8 is replaced rather than thrown at the caller.
    return array.dump (-1, ' ', false, json::error_handler_t::replace);
}

std::vector<ChainItem> Models::deserializeChain (std::string_view text)
{
    std::vector<ChainItem> chain;
    if (text.empty())
        return chain;
    const json root = parseQuietly (text);
    if (! root.is_array())
        return chain; // also the discarded value of a failed parse

    int nextId = 0;
    for (const auto& element : root)
    {
        if (! element.is_object())
            continue;
        // A member of the wrong type counts as absent rather than throwing.
        const auto module = element.find ("module");
        if (module == element.end() || ! module->is_string())
            continue;
        const auto& moduleId = module->get_ref<const std::string&>();
        if (moduleId.empty() || findModule (moduleId) == nullptr)
            continue;

        ChainItem item;
        item.id = nextId++;
        item.module = moduleId;
        const auto bypassed = element.find ("bypassed");
        item.bypassed = bypassed != element.end() && bypassed->is_boolean() && bypassed->get<bool>();
        item.stereoSpread = readStereoSpread (element);

        const auto params = element.find ("params");
        if (params != element.end() && params->is_object())
        {
            for (const auto& [name, value] : params->items())
            {
                float f = 0.0f;
                if (finiteFloat (value, f))
                    item.params[name] = f;
            }
        }
        chain.push_back (std::move (item));
    }
    return chain;
}

int Models::countModules (std::string_view text)
{
    if (text.empty())
        return 0;
    const json root = parseQuietly (text);
    return root.is_array() ? static_cast<int> (root.size()) : 0;
}
} // namespace vantelo
