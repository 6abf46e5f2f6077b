// The engine object's side of a chain run: its input channel, output buffer, cancel flag
// and list of resolved parameters, handed to the chain runner.

#include "chain/chain_runner.h"
#include "core/float_mode.h"
#include "core/stereo_concurrency.h"
#include "object/engine_impl.h"

#include <algorithm>

namespace vantelo
{
// Runs a module chain over the loaded input, for one channel or for a left and right pair. Both
// entry points refuse a missing input, then have a host built for each channel, which lends the
// chain runner the engine's buffers, cancel flag and callbacks. While the chain runs, the host
// calls back to size the output and to list the values each module resolved. That list is shared
// by the channels and guarded by its mutex.
void VanteloEngineImpl::recordResolved (const std::string& module, const std::unordered_map<std::string, float>& values, int ch,
                                        bool spatial)
{
    std::lock_guard<std::mutex> lock (resolvedParamsMutex);
    // Channel 0 writes the plain names; channel 1 adds its own only for a spatial module. With
    // "mix" at 0.4 on the left and 0.6 on the right, the list holds "mix" 0.4 and "mix@1" 0.6.
    if (ch == 0)
    {
        // A module that resolved no values would otherwise leave no trace in the list.
        if (values.empty())
            resolvedParams.push_back ({ module, "__present__", 0.0f });
        for (const auto& [name, value] : values)
            resolvedParams.push_back ({ module, name, value });
    }
    else if (ch == 1 && spatial)
    {
        for (const auto& [name, value] : values)
            resolvedParams.push_back ({ module, name + "@1", value });
    }
}

int VanteloEngineImpl::applyChain (const std::vector<std::string>& chain, int chaos, int brightnessValue,
                                   const ParamRangeMap& ranges, float targetMinutes, uint64_t rngSeed,
                                   EngineProgressCallback progress, void* userData, int ch, bool clearsResolvedParams,
                                   bool fillsToTheEnd)
{
    const EngineFloatMode floatMode;
    const int inputLength = inputBuffer.getNumSamples();
    if (inputLength == 0 || inputBuffer.getNumChannels() == 0)
        return VANTELO_GENERATE_NO_INPUT;
    // Cleared for channel 0 only, so a later run for channel 1 adds to the left's entries instead
    // of wiping them.
    if (ch == 0 && clearsResolvedParams)
    {
        std::lock_guard<std::mutex> lock (resolvedParamsMutex);
        resolvedParams.clear();
    }

    ChainHost host = chainHost (ch, fillsToTheEnd);
    return runChain (host, { chain, chaos, brightnessValue, ranges, targetMinutes, rngSeed, progress, userData, ch });
}

ChainHost VanteloEngineImpl::chainHost (int ch, bool fillsToTheEnd)
{
    // A mono input serves either side: channel 1 of one clamps to 0. The clamp needs at least one
    // channel, which both callers check first.
    const int source = std::clamp (ch, 0, inputBuffer.getNumChannels() - 1);
    // A second, louder run reads the take already raised, its peaks held.
    const bool louder = static_cast<size_t> (source) < louderTake.size();
    // The host borrows these samples, so neither buffer may be changed or freed during the run.
    // The louder take goes with gain 1, as workingGain on top would raise it twice.
    return ChainHost { louder ? louderTake[static_cast<size_t> (source)].data() : inputBuffer.getReadPointer (source),
                       inputBuffer.getNumSamples(),
                       sampleRate,
                       numChannels,
                       channelThreads > 0 ? channelThreads : threadsPerChannel (1),
                       &cancelFlag,
                       outputBuffer,
                       [this] (int samples, bool mayUseTempDirectory) { return allocateOutput (samples, mayUseTempDirectory); },
                       [this, ch] (const std::string& module, const std::unordered_map<std::string, float>& values, bool spatial) {
                           recordResolved (module, values, ch, spatial);
                       },
                       louder ? 1.0f : workingGain,
                       fillsToTheEnd };
}

int VanteloEngineImpl::applyChainPair (const std::vector<std::string>& chain, int chaos, int brightnessValue,
                                       const ParamRangeMap& ranges, float targetMinutes, uint64_t rngSeed,
                                       EngineProgressCallback leftProgress, void* leftUserData,
                                       EngineProgressCallback rightProgress, void* rightUserData, bool atOnce,
                                       const std::function<void (int ch)>& afterChannel)
{
    const EngineFloatMode floatMode;
    // Unlike the single run, a pair needs two real input channels.
    if (inputBuffer.getNumSamples() == 0 || inputBuffer.getNumChannels() < 2)
        return VANTELO_GENERATE_NO_INPUT;
    ChainHost left = chainHost (0, false), right = chainHost (1, false);
    // Both sides get the same seed, settings and ranges; only progress, user data and channel
    // number differ. The list of resolved values is not cleared here.
    return runChainPair (left,
                         right,
                         { chain, chaos, brightnessValue, ranges, targetMinutes, rngSeed, leftProgress, leftUserData, 0 },
                         { chain, chaos, brightnessValue, ranges, targetMinutes, rngSeed, rightProgress, rightUserData, 1 },
                         atOnce,
                         afterChannel);
}
} // namespace vantelo
