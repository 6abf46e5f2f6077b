#pragma once
// What the engine holds as its input. The engine keeps one loaded file at a time and a
// generation always processes all of it, so a trimmed generation makes the engine hold a
// crop of the region (a temporary float WAV) instead of the input file. This object
// remembers which file the engine holds and the one crop kept for reuse, loads only when
// the engine must hold something else, and falls back to the whole file when a crop
// cannot be made.
//
// Every engine load takes the engine-use lock (shared with saving and the module
// self-test), so a load never runs beside them; the three members below are guarded by
// engineInputMutex, which is never held during a load or a crop write.

#include "store/region_utils.h"
#include "vantelo_engine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
/** Why the file at path cannot be an input, found before any decoding: it is missing, it is
    not a regular file (a folder, a pipe, a device), or it cannot be opened for reading.
    Empty when it can be read; size then receives its size in bytes. */
std::string inputFileProblem (const std::string& path, std::uintmax_t& size);

class EngineInput
{
public:
    /** vantelo_load_audio_limited's shape: engine, path, longest length in seconds (0 for
        none), where the length of a file refused as too long goes. */
    using LoadFunction = std::function<int (VanteloEngine*, const char*, double, double*)>;

    /** The engine handle may be set later (setEngine) but before the first load. */
    EngineInput (std::mutex& engineLock, LoadFunction load = &vantelo_load_audio_limited);

    void setEngine (VanteloEngine* e) { engine = e; }
    /** Runs (on the generation thread) when a crop failed and the whole file is used. */
    void setCropFallbackHandler (std::function<void (const std::string& why)> handler) { onCropFallback = std::move (handler); }

    /** What a whole-file load found out. */
    struct Loaded
    {
        int result = -1; // the engine's load result; negative is a failure
        float duration = 0.0f; // seconds; the file's length when refused as too long, else 0 on failure
        std::vector<float> peaks; // 80 values on success, empty on failure
        std::string failure; // why the engine refused the file, in words; empty when not told
    };
    /** Loads the input file for the loader thread and analyses it; waits for the
        engine-use lock. A file longer than maxSeconds (when above 0) is refused with
        VANTELO_ERROR_TOO_LONG without being decoded in full. */
    Loaded loadInputFile (const std::string& path, double maxSeconds = 0.0);

    /** Makes the engine hold `file` unless it already does; true when it holds it. */
    bool load (const std::string& file);

    /** Generation thread: makes the engine hold the whole input, the kept crop of the
        region, or a new crop. Returns the region the engine's audio covers (none for the
        whole file, also after a fallback); failed is set when not even the whole file
        loads. cancel is polled while cropping. */
    std::optional<SampleRegion> prepareEngineInput (const std::string& path, double duration,
                                                    const std::optional<SampleRegion>& region, const std::atomic<bool>* cancel,
                                                    bool& failed);

    /** A new input or no input: the kept crop no longer matches. Its file is only deleted
        while no generation runs (a running one may be reading it). */
    void forgetCrop (bool generating);

    std::mutex engineInputMutex;
    std::string engineInputPath; // the file the engine holds; empty for none
    std::string cropPath; // the crop kept for reuse; empty for none
    std::optional<SampleRegion> cropRegion; // the region cropPath was cut from

private:
    /** Loads file into the engine; lock must hold engineLock (the engine is not to be
        touched by two threads at once). */
    int loadLocked (const std::unique_lock<std::mutex>& lock, const std::string& file, double maxSeconds = 0.0,
                    double* length = nullptr);

    VanteloEngine* engine = nullptr;
    std::mutex& engineLock;
    LoadFunction loadFunction;
    std::function<void (const std::string& why)> onCropFallback;
};
} // namespace vantelo
