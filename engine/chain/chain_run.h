#pragma once
// One channel's run as the chain runner and the chain end share it: the host, the
// request's settings and the working buffer between modules, with the small helpers both
// apply to it.

#include "chain/chain_runner.h"
#include "core/module_base.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace vantelo
{
/** A sample count as seconds for the log lines: counted in single precision, like every
    duration of the run, so that the printed figures round as the durations do. */
double seconds (int64_t samples, int sampleRate) noexcept;

/** Owns a module's output until the runner adopts it. */
struct ResultHolder
{
    ModuleResult result;
    ~ResultHolder() { result.release(); }
};

/** The working buffer takes over a module's output mapping. */
void adopt (MmapVector& work, ModuleResult& result);

/** Linear fade-out over `fade` samples ending at `end`. */
void fadeOutBefore (float* x, int end, int fade);

float rmsOf (const float* x, int n);

/** One channel's run: the host, the request and the working buffer between modules. */
struct ChainRun
{
    ChainHost& host;
    const std::vector<std::string>& chain;
    float targetMinutes;
    uint64_t rngSeed;
    EngineProgressCallback progress;
    void* userData;
    int ch;
    MmapVector work;
    int n = 0;
    int sr = 0;
    int threads = 1;
    /** The working buffer still holds the take itself: no module has changed it yet. */
    bool readsTheTake = true;

    bool cancelled() const noexcept { return host.cancel->load(); }
    int outputIndex() const noexcept { return std::min (ch, host.output.numChannels - 1); }
    float* outputChannel() const noexcept { return host.output.channel (outputIndex()); }

    /** This run's output channel, to be written up to samples: it must be mapped and at
        least that long, or the write lands past the mapping. */
    float* outputFor (int samples) const noexcept
    {
        float* out = outputChannel();
        assert (out != nullptr && samples >= 0 && samples <= host.output.numSamples);
        return out;
    }
};
} // namespace vantelo
