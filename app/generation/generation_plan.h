#pragma once
// The decisions a generation run takes before it starts, as plain functions: the seed typed
// by the user, the memory check with its choice of sequential stereo, the engine arguments
// of a Custom chain, and the progress record the engine reports into.

#include "model/data_models.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
/** The packed seed in a seed text: the number its leading decimal digits form, 0 when
    there are none or the number does not fit in 64 bits. */
uint64_t parseSeedText (const std::string& text);

/** The memory check of a run: the estimate, what is available, whether a stereo input is
    processed one channel after the other, and the refusal text when the run does not fit. */
struct MemoryPlan
{
    int peakMb = 0;
    int availableMb = 0;
    bool sequentialStereo = false;
    std::string refusal; // empty when the run may start
};
MemoryPlan planMemory (int sampleRate, int channels, float minutes);

/** One parameter a Custom run fixes. */
struct ParamOverride
{
    std::string module;
    std::string param;
    float value = 0.0f;
};

/** The engine arguments of a Custom chain: the modules that are not bypassed, in chain
    order, and each one's parameters (right-channel values included), in the order the
    engine's parameter table lists them when they are added as a new item gains them (so
    a chain draws alike however its items were made, and on any standard library). */
struct CustomRunModules
{
    std::vector<std::string> modules;
    std::vector<ParamOverride> overrides;
};
CustomRunModules customRunModules (const std::vector<ChainItem>& chain);

/** True when some item of the chain (bypassed or not) is a source module. */
bool chainHasSource (const std::vector<ChainItem>& chain);

/** The progress the engine reports during a run, shared between the engine's threads and
    the UI thread's poll. Fractions only move forward; reports after the run are ignored. */
struct ProgressState
{
    std::mutex mutex;
    float progress = 0.0f;
    std::string stage;
    bool finished = false;

    void reset();
    void finish();
    /** The fraction and stage text under the lock. */
    std::pair<float, std::string> read();
};

/** The engine's progress callback; user is the ProgressState. Any thread. */
void progressCallback (float fraction, const char* stage, void* user);
} // namespace vantelo
