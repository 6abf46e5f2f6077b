#pragma once
// The deep module self-test: every module id runs once on a synthetic five-second signal
// with fixed seeds, and a framed report of what each one did goes to standard error.

#include "core/module_base.h"
#include "vantelo_engine.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo
{
/** The test signal: five seconds of seven sines (110 Hz to 12 kHz) and seeded noise, with
    0.1 s ramps at both ends, scaled to a peak of 0.85. */
std::vector<float> makeSelfTestInput (int sampleRate);

using ModuleFactory = std::function<std::unique_ptr<ModuleBase> (std::string_view id)>;

/** Runs each id through the module the factory makes for it and prints one verdict line
    per id between the report's frame. An id without a module, or whose module throws,
    counts as an error; an empty, non-finite or silent result, or one that misses the id's check,
    as a failure. Returns how many ids failed or erred (0 when all pass), a count and never
    one of the negative result codes; VANTELO_GENERATE_NO_INPUT without printing anything
    for a rate that is not positive. */
int runModuleSelfTest (const std::vector<std::string>& ids, const ModuleFactory& create, int sampleRate,
                       EngineProgressCallback callback, void* userData);
} // namespace vantelo
