/*
 * Turns seed text, a memory estimate and a module chain into what a run needs, and shares the
 * run's progress between threads. Progress lives in one ProgressState under its mutex: reset opens
 * it, progressCallback writes it, read copies it out, and finish shuts out later callbacks until
 * the next reset.
 */
#include "logic/generation_plan.h"

#include "logic/controller_utils.h"

#include "vantelo_engine.h"

#include <cerrno>
#include <cstdlib>

namespace vantelo
{
uint64_t parseSeedText (const std::string& text)
{
    if (text.empty())
        return 0;
    // strtoull sets errno on overflow but never clears it, so a stale ERANGE would turn a good
    // seed into 0. Text after the number is ignored: "42abc" gives 42.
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
    // With 8000 MB available the limit is 5200, so a 6000 MB stereo run goes sequential yet is not
    // refused.
    plan.sequentialStereo = channels > 1 && plan.availableMb > 0 && (plan.availableMb * 65) / 100 < plan.peakMb;
    if (plan.peakMb > plan.availableMb)
        plan.refusal = "Not enough memory (" + std::to_string (plan.peakMb) + " MB needed, "
                       + std::to_string (plan.availableMb) + " MB available). Try a shorter duration.";
    return plan;
}

CustomRunModules customRunModules (const std::vector<ChainItem>& chain)
{
    CustomRunModules run;
    for (const auto& item : chain)
    {
        // A bypassed item adds neither its module nor its overrides.
        if (item.bypassed)
            continue;
        run.modules.push_back (item.module);
        for (const auto& [name, value] : item.params)
            run.overrides.push_back ({ item.module, name, value });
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
    // A callback arriving after finish must not alter the final state.
    if (state->finished)
        return;
    if (ControllerUtils::shouldUpdateProgress (fraction, state->progress))
    {
        state->progress = fraction;
        // An accepted fraction without a stage clears the old stage; a rejected one leaves it.
        state->stage = stage != nullptr ? stage : "";
    }
    else if (stage != nullptr)
        state->stage = stage;
}
} // namespace vantelo
