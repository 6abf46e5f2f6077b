#pragma once
// The results benchmarks generate from one input file, without the input panel: every
// run loads the file into the engine under the controller's lock and stretches it with
// Paulstretch alone.

#include "controller/app_controller.h"
#include "controller/generation_controller.h"
#include "vantelo_engine.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bench
{
inline void runPaulstretchOn (vantelo::AppController& controller, const std::string& input)
{
    vantelo::ChainItem stretch;
    stretch.module = "paulstretch";
    controller.generation().setRunSources ({
        [input] {
            return vantelo::GenerationController::RunInput { input, 20.0f, std::vector<float> (80, 0.5f), std::nullopt, false };
        },
        [&controller] (const vantelo::GenerationController::RunInput& in, const std::atomic<bool>&, bool& failed) {
            std::lock_guard<std::mutex> lock (controller.engineLock());
            failed = vantelo_load_audio (controller.engine(), in.path.c_str()) < 0;
            return std::optional<vantelo::SampleRegion>();
        },
        [stretch] { return std::vector<vantelo::ChainItem> { stretch }; },
    });
}
} // namespace bench
