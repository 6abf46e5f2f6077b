// The chain runner: one channel of the input through the chain's modules, with seeded
// parameter draws, level checks between modules, then the chain end (duration
// correction, finaliser, fades, soft limit) into the output buffer.

#include "chain/chain_runner.h"

#include "chain/chain_end.h"
#include "core/module_registry.h"
#include "dsp/dsp_guards.h"
#include "core/stereo_concurrency.h"
#include "dsp/signal_analysis.h"
#include "dsp/sound_presence.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace vantelo
{
namespace
{
bool isSpatial (const std::string& id)
{
    return id == "reverb" || id == "shimmer_reverb" || id == "delay" || id == "chorus" || id == "stereo_width" || id == "phaser"
        || id == "micro_drift";
}

float progressWeight (const std::string& id)
{
    if (id == "shimmer_reverb")
        return 10.0f;
    if (id == "spectral_freeze" || id == "spectral_blur" || id == "spectral_morph" || id == "spectral_crosssynth"
        || id == "paulstretch")
        return 8.0f;
    if (id == "spectral_gate")
        return 6.0f;
    if (id == "chorus" || id == "reverb")
        return 4.0f;
    if (id == "delay" || id == "phaser" || id == "resonator" || id == "formant" || id == "chord_layer")
        return 3.0f;
    if (id == "stutter" || id == "glitch")
        return 2.0f;
    return 1.0f;
}

/** Modules whose level change is the effect itself (stretches, freezes, normalisers). */
bool skipsLevelCompensation (const std::string& id)
{
    return id == "paulstretch" || id == "spectral_freeze" || id == "spectral_morph" || id == "reverse" || id == "stutter"
        || id == "glitch" || id == "normalize";
}

/** The position of a symmetric Beta draw in [0, 1], exactly as getParamValue draws it:
    two Gamma draws in this order, shape chosen by chaos. The order is part of the sound. */
float drawUnit (Rng& rng, int chaos)
{
    const float a = chaos <= 29 ? 5.0f : (chaos <= 69 ? 2.0f : 0.5f);
    const float x = gammaDraw (rng, a);
    const float y = gammaDraw (rng, a);
    return (x + y) == 0.0f ? 0.5f : x / (x + y);
}

uint32_t moduleSeed (uint64_t rngSeed, const std::string& id, int index, int ch, bool spatial)
{
    std::string text = std::to_string (rngSeed) + ":" + id + ":" + std::to_string (index);
    if (spatial)
        text += ":" + std::to_string (ch);
    uint32_t h = fnv1a (text);
    h ^= h >> 16;
    h *= 73244475u;
    h ^= h >> 16;
    return h;
}

void scale (float* x, int n, float gain)
{
    for (int i = 0; i < n; ++i)
        x[i] *= gain;
}

std::unordered_set<std::string> bypassedModules()
{
    std::unordered_set<std::string> ids;
    const char* env = std::getenv ("VANTELO_BYPASS_MODULE");
    if (env == nullptr)
        return ids;
    const std::string list (env);
    size_t start = 0;
    for (;;)
    {
        const size_t comma = list.find (',', start);
        ids.insert (list.substr (start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return ids;
}

/** The module's parameters: the caller's ranges for this channel drawn from the module's
    own generator, then the values Paulstretch and Spectral Freeze always need. */
ModuleParams drawModuleParams (const ChainRun& run, const ChainRequest& request, const std::string& id, bool spatial, Rng& rng)
{
    const int chaos = request.chaos;
    const int ch = run.ch;
    ModuleParams params;
    params.chaos = chaos;
    params.brightness = request.brightness;
    params.threads = run.threads;
    params.cancel = run.host.cancel;

    ParamTable table;
    if (auto it = request.ranges.find (id); it != request.ranges.end())
        table = channelTable (it->second, ch);

    // Draw order is the table's pinned iteration order (core/param_table.h); it is part
    // of the sound.
    for (const auto& [name, range] : table)
    {
        if (id == "paulstretch" && (name == "window_size_sec" || name == "segment_duration"))
        {
            params.values[name] = range.min;
            std::fprintf (stderr,
                          "[Vantelo:Chain]   param %s.%s = %.4f (structural, no RNG)\n",
                          id.c_str(),
                          name.c_str(),
                          static_cast<double> (range.min));
            continue;
        }
        const float t = drawUnit (rng, chaos);
        const float value = range.min == range.max ? range.min : range.min + (range.max - range.min) * t;
        params.values[name] = value;
        std::fprintf (stderr,
                      "[Vantelo:Chain]   param %s.%s = %.4f (range [%.4f, %.4f]%s)\n",
                      id.c_str(),
                      name.c_str(),
                      static_cast<double> (value),
                      static_cast<double> (range.min),
                      static_cast<double> (range.max),
                      spatial && ch == 1 ? " [ch1]" : "");
    }
    if ((id == "paulstretch" || id == "spectral_freeze") && params.values.count ("phase_seed") == 0)
    {
        const float value = std::round (drawUnit (rng, chaos) * 999999.0f);
        params.values["phase_seed"] = value;
        std::fprintf (
            stderr, "[Vantelo:Chain]   param %s.phase_seed = %.0f (auto-sampled)\n", id.c_str(), static_cast<double> (value));
    }
    if (id == "paulstretch")
    {
        params.values.try_emplace ("window_size_sec", params.windowSizeSec);
        params.values.try_emplace ("segment_duration", params.segmentDurationSec);
        if (auto it = params.values.find ("stretch_factor"); it != params.values.end())
            params.stretchFactor = it->second;
        params.windowSizeSec = params.values["window_size_sec"];
        params.segmentDurationSec = params.values["segment_duration"];
    }
    return params;
}

/** The level checks between modules on the working buffer: non-finite samples become
    silence, a module that lost much of its input's RMS is made up (unless the loss is its
    effect), and peaks above 0.95 are scaled down. False once the run is cancelled. */
bool settleLevels (ChainRun& run, const std::string& id, float inRms)
{
    float* x = run.work.data;
    for (int k = 0; k < run.n; ++k)
        if (! std::isfinite (x[k]))
            x[k] = 0.0f;
    // The level checks pass over a long buffer several times: look between them.
    if (run.cancelled())
        return false;

    const float rms = rmsOf (x, run.n);
    float peak = peakOf (x, run.n);
    if (! skipsLevelCompensation (id) && inRms > 0.01f && rms > 0.001f && rms / inRms < 0.7f)
    {
        float gain = inRms * 0.75f / rms;
        if (gain > 2.0f)
            gain = peak * 2.0f <= 0.92f ? 2.0f : 0.92f / peak;
        if (gain <= 2.0f && gain * peak > 0.92f)
            gain = 0.92f / peak;
        if (gain > 1.05f)
        {
            scale (x, run.n, gain);
            std::fprintf (
                stderr, "[Vantelo:Chain] RMS compensation: rms %.4f/%.4f (ratio %.2f) → gain %.2f\n", rms, inRms, rms / inRms, gain);
        }
    }
    peak = peakOf (x, run.n);
    if (peak > 0.95f)
    {
        const float factor = 0.85f / peak;
        scale (x, run.n, factor);
        std::fprintf (stderr, "[Vantelo:Chain] Peak ceiling: %.3f → scaled by %.3f\n", peak, factor);
    }
    return ! run.cancelled();
}

/** A stretching module must not hand far more than the target to the next one: past 1.5
    times the target the buffer is cut there, with a fade-out of up to two seconds. */
void trimEarly (ChainRun& run)
{
    const float targetSec = run.targetMinutes * 60.0f;
    if (targetSec <= 0.0f)
        return;
    const int maxLen = saturateToInt (1.5f * run.targetMinutes * 60.0f * static_cast<float> (run.sr));
    if (run.n > maxLen)
    {
        const int fade = std::min (maxLen / 4, saturateToInt (2.0f * static_cast<float> (run.sr)));
        if (fade > 0)
            fadeOutBefore (run.work.data, maxLen, fade);
        std::fprintf (stderr,
                      "[Vantelo:Chain] Early trim: %.2fs → %.2fs (target=%.0fs)\n",
                      seconds (run.n, run.sr),
                      seconds (maxLen, run.sr),
                      targetSec);
        run.n = maxLen;
    }
}

/** Runs module number i (of count) over the working buffer and takes its output, with
    progress from start over span. 0 (also when the module left the buffer as it was) or -3. */
int runModule (ChainRun& run, const ChainRequest& request, ModuleBase& module, const std::string& id, int i, int count,
               float start, float span)
{
    const int ch = run.ch;
    const bool spatial = isSpatial (id);
    Rng rng (moduleSeed (request.rngSeed, id, i, ch, spatial));
    ModuleParams params = drawModuleParams (run, request, id, spatial, rng);

    float peak, rms;
    int nonZero;
    analyzeAudio (run.work.data, run.n, peak, rms, nonZero);
    const float inRms = rms;
    std::fprintf (stderr,
                  "[Vantelo:Chain] [%d/%d] %s: IN %d samples (%.2fs) peak=%.6f rms=%.6f\n",
                  i + 1,
                  count,
                  id.c_str(),
                  run.n,
                  seconds (run.n, run.sr),
                  peak,
                  rms);

    const EngineProgressCallback progress = run.progress;
    void* const userData = run.userData;
    if (progress != nullptr)
        progress (start, (std::string (module.name()) + ": processing").c_str(), userData);
    ModuleProgressFn adapter;
    if (progress != nullptr)
        adapter = [=] (float f, const char* text) { progress (start + f * span, text, userData); };

    // Every module reads run.n samples of its input.
    assert (run.work.data != nullptr && run.n > 0 && run.n <= run.work.size);
    // A module that reads the take itself looks for its sound in both channels: its own
    // test on each channel would read a take whose sound sits near the test's line
    // (a decaying one-shot, a quiet tail) at different places on the two sides.
    if (run.readsTheTake && run.n == run.host.inputLength)
    {
        params.heardFrom = run.host.takeHeard != nullptr ? run.host.takeHeard->data : nullptr;
        params.heardClear = params.heardFrom != nullptr ? run.host.takeClear.get() : nullptr;
    }
    ResultHolder out { module.process (run.work.data, run.n, run.sr, params, rng, adapter) };
    params.heardFrom = nullptr;
    params.heardClear = nullptr;
    if (run.cancelled())
        return VANTELO_GENERATE_CANCELLED;

    if (run.host.resolved)
        run.host.resolved (id, params.values, spatial);

    const int outCount = out.result.data != nullptr ? out.result.numSamples : 0;
    analyzeAudio (out.result.data, outCount, peak, rms, nonZero);
    const int outRate = out.result.sampleRate >= 1 ? out.result.sampleRate : run.sr;
    std::fprintf (stderr,
                  "[Vantelo:Chain] [%d/%d] %s: OUT %d samples (%.2fs) peak=%.6f rms=%.6f nonZero=%d\n",
                  i + 1,
                  count,
                  id.c_str(),
                  outCount,
                  outCount > 0 ? seconds (outCount, outRate) : 0.0,
                  peak,
                  rms,
                  nonZero);
    if (peak < kSilentPeak)
        std::fprintf (stderr, "[Vantelo:Chain] *** WARNING: %s produced SILENCE! ***\n", id.c_str());

    if (outCount <= 0)
    {
        std::fprintf (stderr, "[Vantelo:Chain] *** WARNING: %s returned EMPTY audio — keeping previous ***\n", id.c_str());
        return 0;
    }
    adopt (run.work, out.result);
    run.n = outCount;
    run.sr = outRate;
    run.readsTheTake = false;
    run.host.takeHeard.reset();
    run.host.takeClear.reset();

    if (! settleLevels (run, id, inRms))
        return VANTELO_GENERATE_CANCELLED;
    trimEarly (run);
    return 0;
}

/** The chain-start lines of the log: the chain, then the input's level. */
void logChainStart (const ChainRun& run, const ChainRequest& request)
{
    const auto& chain = request.chain;
    const int count = static_cast<int> (chain.size());
    std::fprintf (stderr,
                  "[Vantelo:Chain] === CHAIN START === ch=%d, %d modules, rngSeed=%u, chaos=%d, brightness=%d\n",
                  run.ch,
                  count,
                  static_cast<uint32_t> (request.rngSeed),
                  request.chaos,
                  request.brightness);
    std::string modules = "[Vantelo:Chain] Modules: ";
    for (int i = 0; i < count; ++i)
        modules += chain[static_cast<size_t> (i)] + (i + 1 < count ? " -> " : "");
    std::fprintf (stderr, "%s\n", modules.c_str());

    float peak, rms;
    int nonZero;
    analyzeAudio (run.work.data, run.n, peak, rms, nonZero);
    std::fprintf (stderr,
                  "[Vantelo:Chain] INPUT: %d samples (%.2fs) peak=%.6f rms=%.6f nonZero=%d/%d\n",
                  run.n,
                  seconds (run.n, run.sr),
                  peak,
                  rms,
                  nonZero,
                  run.n);
}

/** The run of request on host, before its first module. */
ChainRun makeRun (ChainHost& host, const ChainRequest& request)
{
    // clang-format off
    return ChainRun { host, request.chain, request.targetMinutes, request.rngSeed, request.progress, request.userData, request.ch,
                      {}, host.inputLength, host.sampleRate, host.threads };
    // clang-format on
}

/** The take's channel into the working buffer at its working level, then the chain's
    modules over it: 0, VANTELO_GENERATE_CANCELLED or VANTELO_ERROR_INTERNAL. */
int runModules (ChainRun& run, const ChainRequest& request)
{
    const ChainHost& host = run.host;
    const auto& chain = request.chain;
    const int inputLength = host.inputLength;
    run.work.allocate (inputLength);
    if (run.work.data == nullptr)
        return VANTELO_ERROR_INTERNAL;
    std::memcpy (run.work.data, host.input, static_cast<size_t> (inputLength) * sizeof (float));
    if (host.inputGain != 1.0f)
    {
        scale (run.work.data, inputLength, host.inputGain);
        std::fprintf (stderr, "[Vantelo:Chain] Working level: quiet take raised %.2f dB\n", 20.0 * std::log10 (host.inputGain));
    }
    logChainStart (run, request);

    const int count = static_cast<int> (chain.size());
    const auto bypass = bypassedModules();
    float totalWeight = 0.0f;
    for (const auto& id : chain)
        totalWeight += progressWeight (id);
    float doneWeight = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const std::string& id = chain[static_cast<size_t> (i)];
        const float weight = progressWeight (id);
        const float start = doneWeight / totalWeight * 0.9f;
        const float span = weight / totalWeight * 0.9f;
        doneWeight += weight;

        if (run.cancelled())
            return VANTELO_GENERATE_CANCELLED;
        if (bypass.count (id) != 0)
        {
            std::fprintf (stderr, "[Vantelo:Chain] [%d/%d] %s: DEBUG BYPASS — module skipped\n", i + 1, count, id.c_str());
            continue;
        }
        auto module = ModuleRegistry::create (id);
        if (module == nullptr)
        {
            std::fprintf (stderr, "[Vantelo:Chain] [%d/%d] %s: MODULE NOT FOUND — SKIPPING!\n", i + 1, count, id.c_str());
            continue;
        }
        if (runModule (run, request, *module, id, i, count, start, span) != 0)
            return VANTELO_GENERATE_CANCELLED;
    }
    return 0;
}

/** Whether the run's modules brought a channel that sounds in the take to silence. */
bool lostItsSound (const ChainRun& run)
{
    const ChainHost& host = run.host;
    return silentThroughout (run.work.data, run.n) && ! silentThroughout (host.input, host.inputLength, host.inputGain);
}

/** The run's modules once more from the take, each testing its own channel for sound; the
    parameters drawn the first time stay recorded as they were. As runModules. */
int runOnItsOwnHearing (ChainRun& run, const ChainRequest& request)
{
    std::fprintf (
        stderr, "[Vantelo:Chain] ch=%d came out silent where the pair is heard: made again on its own channel's sound\n", run.ch);
    ChainHost& host = run.host;
    const auto resolved = std::exchange (host.resolved, nullptr);
    host.takeHeard.reset();
    host.takeClear.reset();
    run.work.reset();
    run.n = host.inputLength;
    run.sr = host.sampleRate;
    run.readsTheTake = true;
    const int result = runModules (run, request);
    host.resolved = resolved;
    if (result == 0 && lostItsSound (run))
        std::fprintf (stderr, "[Vantelo:Chain] *** WARNING: ch=%d is silent although the take sounds on it ***\n", run.ch);
    return result;
}
} // namespace

int runChain (ChainHost& host, const ChainRequest& request)
{
    ChainRun run = makeRun (host, request);
    if (const int result = runModules (run, request); result != 0)
        return result;
    return finishChain (run);
}

int runChainPair (ChainHost& left, ChainHost& right, const ChainRequest& leftRequest, const ChainRequest& rightRequest,
                  bool atOnce, const std::function<void (int ch)>& afterChannel)
{
    // The take's hearing, made once for both runs unless the hosts were handed one: a
    // module reading the take is the first to run, and only a stretch or a freeze tests it
    // for sound. It leaves out the places where one side has gone silent, so that a segment
    // or a frame chosen on it sounds on both; a take whose two sides are never heard
    // together has none.
    const auto& chain = leftRequest.chain;
    const auto holds = [&chain] (const char* id) { return std::find (chain.begin(), chain.end(), id) != chain.end(); };
    const bool pairOfTakes = left.input != nullptr && right.input != nullptr && left.inputLength == right.inputLength;
    bool shared = left.takeHeard != nullptr && left.takeHeard == right.takeHeard;
    if (! shared && pairOfTakes && (holds ("paulstretch") || holds ("spectral_freeze")))
    {
        auto heard = std::make_shared<MmapVector> (hearingOfPair (left.input, right.input, left.inputLength, left.inputGain));
        // Without it each channel tests its own samples, as a lone channel does.
        auto clear = std::make_shared<ClearOfLostSides>();
        shared = heard->data != nullptr
            && keepWhereBothAreHeard (
                     heard->data, left.input, right.input, left.inputLength, left.sampleRate, left.inputGain, clear.get());
        if (shared)
        {
            left.takeHeard = right.takeHeard = std::move (heard);
            if (clear->longest() > 0)
                left.takeClear = right.takeClear = std::move (clear);
        }
    }
    // A stretch leaves out the take's leading silence: tested on each channel's own
    // samples, a side that starts late would lose more of it and come out early.
    if (! shared && pairOfTakes && holds ("stretch"))
        if (auto heard = std::make_shared<MmapVector> (hearingOfPair (left.input, right.input, left.inputLength, left.inputGain));
            heard->data != nullptr)
            left.takeHeard = right.takeHeard = std::move (heard);
    ChainRun runs[2] = { makeRun (left, leftRequest), makeRun (right, rightRequest) };
    int results[2] = { 0, 0 };
    // The right channel on a helper thread, the left one here; in turn, the left first.
    const auto runRight = [&] { results[1] = runModules (runs[1], rightRequest); };
    const auto runLeft = [&] { results[0] = runModules (runs[0], leftRequest); };
    if (atOnce)
        bothAtOnce (true, runRight, runLeft);
    else
    {
        runLeft();
        if (results[0] == 0)
            runRight();
    }
    left.takeHeard.reset();
    right.takeHeard.reset();
    left.takeClear.reset();
    right.takeClear.reset();
    for (const int result : results)
        if (result != 0)
            return result;
    // A side that sounds in the take never reaches the mastering silent for a choice made
    // where the other side is heard.
    const ChainRequest* requests[2] = { &leftRequest, &rightRequest };
    for (int ch = 0; ch < 2 && shared; ++ch)
        if (lostItsSound (runs[ch]))
            if (const int result = runOnItsOwnHearing (runs[ch], *requests[ch]); result != 0)
                return result;
    return finishChainPair (runs[0], runs[1], atOnce, afterChannel);
}
} // namespace vantelo
