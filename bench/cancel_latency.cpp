// Prints how long the long stages of a generation take to return once the run is
// cancelled, on channels of a long generation's length: each module (the whole call
// uncancelled, then the worst time from the cancel request to the return over requests
// at several points of the call), the chain end's soft limit, and each mastering stage
// (cancelled as it starts) over a stereo pair.
// Run by hand: build/bench/bench_cancel_latency [minutes, default 10] [module id ... | none]

#include "core/module_registry.h"
#include "dsp/signal_analysis.h"
#include "render/mastering.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace vantelo;
using Clock = std::chrono::steady_clock;

namespace
{
/** The module once, cancelled after delay seconds (never when negative); the time from
    the request to the return, or the whole call's time when never cancelled. */
double runOnce (const std::string& id, const std::vector<float>& input, int rate, double delay)
{
    auto module = ModuleRegistry::create (id);
    std::atomic<bool> cancel { false };
    ModuleParams params;
    params.cancel = &cancel;
    // Stretching modules would turn ten minutes into hours: keep their output near the input.
    params.stretchFactor = 1.5f;
    params.segmentDurationSec = 10.0f;
    params.values["freeze_duration"] = static_cast<float> (input.size()) / static_cast<float> (rate);
    params.values["stretch_factor"] = 1.5f;
    Rng rng (7);
    const auto start = Clock::now();
    auto task = std::async (std::launch::async, [&] {
        ModuleResult r = module->process (input.data(), static_cast<int> (input.size()), rate, params, rng, {});
        r.release();
        return Clock::now();
    });
    if (delay < 0.0)
        return std::chrono::duration<double> (task.get() - start).count();
    if (task.wait_for (std::chrono::duration<double> (delay)) == std::future_status::ready)
        return 0.0; // ended before the request
    const auto requested = Clock::now();
    cancel.store (true);
    return std::chrono::duration<double> (task.get() - requested).count();
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 10.0;
    const int rate = 48000;
    const int n = static_cast<int> (minutes * 60.0 * rate);
    std::vector<float> input ((size_t) n);
    Rng noise (1);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = 0.4f * std::sin (0.05f * static_cast<float> (i % 100000)) + 0.1f * (uniformFloat (noise) - 0.5f);

    std::vector<std::string> ids;
    for (int i = 2; i < argc; ++i)
        ids.emplace_back (argv[i]);
    if (ids.empty())
        ids = ModuleRegistry::allModuleNames();

    // The chain end's soft limit over one channel, and each mastering stage over two.
    {
        std::vector<float> channel (input);
        const auto start = Clock::now();
        softLimit (channel.data(), n, rate);
        const double whole = std::chrono::duration<double> (Clock::now() - start).count();
        double worst = 0.0;
        for (const double at : { 0.05, 0.25, 0.5, 0.75, 0.95 })
        {
            channel = input;
            std::atomic<bool> cancel { false };
            auto task = std::async (std::launch::async, [&] {
                softLimit (channel.data(), n, rate, &cancel);
                return Clock::now();
            });
            if (task.wait_for (std::chrono::duration<double> (at * whole)) == std::future_status::ready)
                continue;
            const auto requested = Clock::now();
            cancel = true;
            worst = std::max (worst, std::chrono::duration<double> (task.get() - requested).count());
        }
        std::printf ("%.1f min at %d Hz\n%-40s %10s %12s\n%-40s %10.2f %12.1f\n",
                     minutes,
                     rate,
                     "stage",
                     "whole (s)",
                     "cancel (ms)",
                     "chain end: soft limit (one channel)",
                     whole,
                     worst * 1000.0);
    }
    {
        std::vector<float> left (input), right (input);
        std::reverse (right.begin(), right.end());
        const char* stages[] = { "Taming resonances...",  "Master tone EQ...",    "Master low-cut...",
                                 "Normalizing stereo...", "Finalizing stereo...", "Applying fade..." };
        for (const char* stage : stages)
        {
            std::atomic<bool> cancel { false };
            Clock::time_point requested {};
            MasteringHooks hooks;
            hooks.cancel = &cancel;
            hooks.report = [&] (float, const char* text) {
                if (std::string (text) == stage)
                {
                    requested = Clock::now();
                    cancel = true;
                }
            };
            masterStereo ({ left.data(), right.data(), n, rate }, SpectralProfile {}, 0, hooks);
            const double ms = std::chrono::duration<double, std::milli> (Clock::now() - requested).count();
            std::printf ("mastering: %-29s %10s %12.1f\n", stage, "", ms);
            std::fflush (stdout);
        }
    }

    std::printf ("\n%-22s %10s %12s\n", "module (one channel)", "whole (s)", "cancel (ms)");
    for (const auto& id : ids)
    {
        if (ModuleRegistry::create (id) == nullptr) // "none" leaves the modules out
            continue;
        const double whole = runOnce (id, input, rate, -1.0);
        double worst = 0.0;
        for (const double at : { 0.05, 0.25, 0.5, 0.75, 0.95 })
            worst = std::max (worst, runOnce (id, input, rate, at * whole));
        std::printf ("%-22s %10.2f %12.1f\n", id.c_str(), whole, worst * 1000.0);
        std::fflush (stdout);
    }
    return 0;
}
