#pragma once
// The contract every DSP module fulfils: a stateless object that turns one mono channel
// into a new mono buffer in a page mapping of its own, drawing any unset parameter from
// the run's seeded generator.

#include "core/cancel_request.h"
#include "core/large_pages.h"
#include "vantelo/module_parameters.h"
#include "vantelo/random_draws.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantelo
{
class ClearOfLostSides;

/** Marks a parameter that is present in ModuleParams::values but not set. */
inline constexpr float kUnsetParam = -999999.0f;

struct ModuleParams
{
    float stretchFactor = 20.0f;
    float windowSizeSec = 0.35f;
    float segmentDurationSec = 10.0f;
    bool wholeInput = false;
    /** The stretch reads its input in order, without its slow wander: held against either
        end of the input, the wander reads the same edge window frame after frame, and a
        faint one (a fade, a cut tail) plays for seconds as near-silence. */
    bool readsInOrder = false;
    int chaos = 50;
    int brightness = 0;
    std::unordered_map<std::string, float> values;
    /** Threads a module may use for one call, the caller's own included. The sound never
        depends on it. */
    int threads = 1;
    /** The run's cancel request; null when nothing can cancel the call. */
    CancelFlag cancel = nullptr;
    /** What a module's tests for sound (which part of the input to read, which windows
        hold sound) look at in place of its input, sample for sample: both channels of one
        stereo take, so that the two channels read the same places and stay one image.
        Null: the input itself. */
    const float* heardFrom = nullptr;
    /** Where one side of that take is lost while the other sounds: the stretches of it a
        part read whole (a segment) may come from. Null: no side is lost. */
    const ClearOfLostSides* heardClear = nullptr;
};

/** True once the run that made this call has been asked to stop. A module that sees it
    returns at once (an empty result will do: the runner discards whatever comes back). */
inline bool cancelRequested (const ModuleParams& params) noexcept
{
    return cancelRequested (params.cancel);
}

/** The same, looked at only on every kCancelCheckInterval-th index of a loop. */
inline bool cancelRequestedAt (int64_t index, const ModuleParams& params) noexcept
{
    return cancelRequestedAt (index, params.cancel);
}

/** A module's output: an anonymous private mapping that the caller unmaps. */
struct ModuleResult
{
    float* data = nullptr;
    int numSamples = 0;
    uint64_t mappedBytes = 0;
    int sampleRate = 0;

    static ModuleResult empty (int sampleRate) noexcept { return { nullptr, 0, 0, sampleRate }; }
    /** Unmaps the samples, if any, and leaves the result empty. */
    void release() noexcept;
};

/** A float array in a page mapping of its own; a fresh mapping reads as zeros. */
class MmapVector
{
public:
    MmapVector() = default;
    explicit MmapVector (int n) { allocate (n); }
    ~MmapVector();
    MmapVector (MmapVector&& other) noexcept;
    MmapVector& operator= (MmapVector&& other) noexcept;
    MmapVector (const MmapVector&) = delete;
    MmapVector& operator= (const MmapVector&) = delete;

    /** Drops the current mapping and maps n zeroed floats; data stays null on failure. */
    void allocate (int n);
    void reset() noexcept;

    /** Hands the mapping over as a process result; this vector is left empty. */
    ModuleResult release (int numSamples, int sampleRate) noexcept;

    float* data = nullptr;
    int size = 0;
    uint64_t mappedBytes = 0;

    float& operator[] (size_t i) noexcept { return data[i]; }
    const float& operator[] (size_t i) const noexcept { return data[i]; }
};

/** Bytes in the smallest whole number of pages holding the given byte count. */
uint64_t pageRoundUp (uint64_t bytes) noexcept;

using ModuleProgressFn = std::function<void (float, const char*)>;

class ModuleBase
{
public:
    virtual ~ModuleBase() = default;
    virtual ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                  const ModuleProgressFn& progress) = 0;
    virtual const char* name() const = 0;
    virtual const char* description() const = 0;
    /** The module's parameters, declared once: the editor's view of them and the ranges
        the module draws unset ones from. */
    virtual std::span<const ParamSpec> parameters() const = 0;
};

/** A module that can also work on one channel in place, keeping its length. The chain
    end finishes every channel with such a module when the registry provides it. */
class InPlaceProcessor
{
public:
    virtual ~InPlaceProcessor() = default;
    virtual void processInPlace (float* samples, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                 const ModuleProgressFn& progress) = 0;
};

/** Returns the value stored under name, or draws one from a symmetric Beta law whose
    spread grows with chaos, stores it in params.values and returns it. */
float getParamValue (const std::string& name, ModuleParams& params, float min, float max, Rng& rng);

/** Reads a module's parameters through their declarations: each call returns the stored
    value, or draws one from the declared range by getParamValue's rule. The calls' order is
    the order of the draws, and so part of the sound. */
class ParamReader
{
public:
    ParamReader (std::span<const ParamSpec> declared, ModuleParams& values, Rng& generator) noexcept
        : specs (declared),
          params (values),
          rng (generator)
    {}

    /** The value of the declared parameter id; throws std::logic_error for an id the
        module does not declare (a misspelt read must not draw from a made-up range). */
    float operator() (std::string_view id) const;

private:
    std::span<const ParamSpec> specs;
    ModuleParams& params;
    Rng& rng;
};

enum class LFOShape : int
{
    Sine = 0,
    Triangle = 1,
    SmoothRandom = 2,
    ExpDecay = 3
};

/** Curve of numSamples values in 0..1; phase is used by Sine and Triangle, seed by SmoothRandom.
    Once cancel is set it stops part-way (the rest of the curve left at 0). */
std::vector<float> generateLFO (int numSamples, int sampleRate, float rateHz, LFOShape shape, float phase, uint32_t seed,
                                CancelFlag cancel = nullptr);

/** Reports progress only when the callable is set. */
inline void report (const ModuleProgressFn& progress, float fraction, const char* text)
{
    if (progress)
        progress (fraction, text);
}

} // namespace vantelo
