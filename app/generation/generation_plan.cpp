#include "generation/generation_plan.h"

#include "model/controller_utils.h"

#include "vantelo/param_order.h"
#include "vantelo_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vantelo
{
uint64_t parseSeedText (const std::string& text)
{
    if (text.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull (text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return 0;
    return uint64_t (v);
}

MemoryPlan planMemory (int sampleRate, int channels, float minutes)
{
    MemoryPlan plan;
    plan.peakMb = vantelo_estimate_peak_memory_mb (sampleRate, channels, minutes);
    plan.availableMb = vantelo_available_memory_mb();
    plan.sequentialStereo = channels > 1 && plan.availableMb > 0 && (plan.availableMb * 65) / 100 < plan.peakMb;
    if (plan.peakMb > plan.availableMb)
        plan.refusal = "Not enough memory (" + std::to_string (plan.peakMb) + " MB needed, " + std::to_string (plan.availableMb)
            + " MB available). Try a shorter duration.";
    return plan;
}

namespace
{
/** The item's parameter names as a fresh item gains them: the module's parameters in
        catalog order, then their right-channel values in the same order, then any name the
        catalog does not list, sorted. How the item's own map was filled (a new item, a
        loaded preset, a pasted code) does not enter. */
std::vector<std::string> namesAsAdded (const ChainItem& item)
{
    std::vector<std::string> names;
    names.reserve (item.params.size());
    if (const auto* module = Models::findModule (item.module))
    {
        for (const auto& def : module->params)
            if (item.params.count (def.id) != 0)
                names.push_back (def.id);
        for (const auto& def : module->params)
            if (item.params.count (def.id + "@1") != 0)
                names.push_back (def.id + "@1");
    }
    std::vector<std::string> others;
    for (const auto& entry : item.params)
        if (std::find (names.begin(), names.end(), entry.first) == names.end())
            others.push_back (entry.first);
    std::sort (others.begin(), others.end());
    names.insert (names.end(), others.begin(), others.end());
    return names;
}
} // namespace

CustomRunModules customRunModules (const std::vector<ChainItem>& chain)
{
    CustomRunModules run;
    for (const auto& item : chain)
    {
        if (item.bypassed)
            continue;
        run.modules.push_back (item.module);
        // The engine places a name its table lacks by the order it arrives in, and draws in
        // the table's order: the values go in the engine's own pinned order, never in the
        // iteration order of this item's hash map.
        for (const auto& name : paramTableOrder (namesAsAdded (item)))
            run.overrides.push_back ({ item.module, name, item.params.at (name) });
    }
    return run;
}

bool chainHasSource (const std::vector<ChainItem>& chain)
{
    for (const auto& item : chain)
        if (Models::isSourceModule (item.module))
            return true;
    return false;
}

void ProgressState::reset()
{
    std::lock_guard<std::mutex> lock (mutex);
    finished = false;
    progress = 0.0f;
    stage.clear();
}

void ProgressState::finish()
{
    std::lock_guard<std::mutex> lock (mutex);
    finished = true;
}

std::pair<float, std::string> ProgressState::read()
{
    std::lock_guard<std::mutex> lock (mutex);
    return { progress, stage };
}

void progressCallback (float fraction, const char* stage, void* user)
{
    auto* state = static_cast<ProgressState*> (user);
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> lock (state->mutex);
    if (state->finished)
        return;
    if (ControllerUtils::shouldUpdateProgress (fraction, state->progress))
    {
        state->progress = fraction;
        state->stage = stage != nullptr ? stage : "";
    }
    else if (stage != nullptr)
        state->stage = stage;
}
} // namespace vantelo
