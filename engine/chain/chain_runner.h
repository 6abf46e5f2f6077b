#pragma once
// The chain runner: one channel of the input through the chain's modules, with seeded
// parameter draws and level checks between modules, then the chain end (duration
// correction, finaliser, fades, soft limit) into the output buffer. It knows the engine
// object only through ChainHost, so a test can run it on a buffer of its own.

#include "core/cancel_request.h"
#include "core/engine_types.h"
#include "core/mmap_audio_buffer.h"
#include "core/module_base.h"
#include "vantelo/fnv1a.h"
#include "vantelo_engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantelo
{
/** What a chain run reads from and writes into the engine around it. */
struct ChainHost
{
    const float* input = nullptr; // the input channel the run starts from
    int inputLength = 0;
    int sampleRate = 0; // the input's rate, which the soft limit also uses
    int inputChannels = 1; // one channel: no mastering follows, so the chain end fades
    int threads = 1; // threads each module may use
    CancelFlag cancel = nullptr; // never null: the run looks at it between stages
    MmapAudioBuffer& output;
    /** Maps the output for every channel; false (and no output) when a channel failed. */
    std::function<bool (int samples, bool mayUseTempDirectory)> allocateOutput;
    /** Hears each module's parameter values once it has run; may be empty. */
    std::function<void (const std::string& module, const std::unordered_map<std::string, float>& values, bool spatial)> resolved;
    /** The input's working gain: a quiet take starts the chain at the level it is made
        for (1 leaves the input as it is). */
    float inputGain = 1.0f;
    /** The output's sound must reach its closing fade: whatever its length, a tail that
        dies away is cut and what comes before it stretched to the target. Set when the
        output as it was made played seconds of near-silence ahead of that fade. */
    bool fillsToTheEnd = false;
    /** What a module that reads the take itself tests for sound when this run is one of a
        stereo pair (inputLength samples, shared by the pair's runs), so that the two
        channels read the same places; null otherwise. runChainPair makes it (hearingOfPair
        of the take's two channels at the working level, kept where both are heard) unless
        both hosts were handed the same one. Each run lets go of it once it
        no longer reads the take: the last to do so frees it while the other modules and
        the chain end work. */
    std::shared_ptr<const MmapVector> takeHeard = nullptr;
    /** Where one side of the take is lost while the other sounds, the stretches of it
        heard on both that a segment may come from (keepWhereBothAreHeard); null otherwise. */
    std::shared_ptr<const ClearOfLostSides> takeClear = nullptr;
};

/** One channel's chain and how to draw its parameters. */
struct ChainRequest
{
    const std::vector<std::string>& chain;
    int chaos = 50;
    int brightness = 0;
    const ParamRangeMap& ranges;
    float targetMinutes = 0.0f;
    uint64_t rngSeed = 0;
    EngineProgressCallback progress = nullptr;
    void* userData = nullptr;
    int ch = 0;
};

/** Runs the channel and writes it into host.output: 0, -3 cancelled, VANTELO_ERROR_INTERNAL
    when memory ran out. The host's input must hold at least one sample. */
int runChain (ChainHost& host, const ChainRequest& request);

/** Runs both channels of a stereo take through the chain (at once when atOnce, else the
    left one's modules first) and writes them into their hosts' output, with one time map
    for the two: where the chain end cuts, trims, levels and stretches is decided once, from
    both channels, and done to both alike. afterChannel, when set, hears each channel's
    index once its output is written (in turn, when not atOnce). Returns as runChain. */
int runChainPair (ChainHost& left, ChainHost& right, const ChainRequest& leftRequest, const ChainRequest& rightRequest,
                  bool atOnce, const std::function<void (int ch)>& afterChannel = {});
} // namespace vantelo
