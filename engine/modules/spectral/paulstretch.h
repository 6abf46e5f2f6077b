#pragma once
// Extreme time stretch: overlap-adds windowed spectra that keep their magnitudes but get
// randomly re-drawn, smoothed phases, so the source smears into a slowly drifting drone.
// As a chain step it first cuts the input down to one or a few level-matched segments
// chosen at random; as the engine's duration correction it stretches the whole input
// into a buffer the caller owns.

#include "core/fast_mt19937.h"
#include "core/module_base.h"
#include "vantelo/sound_lengths.h"

#include <atomic>
#include <vector>

namespace vantelo
{
class PaulstretchModule : public ModuleBase
{
public:
    /** The plan of one stretch, computed by setupCore and followed by paulstretchCore. */
    struct CoreParams
    {
        int windowSize = 0; // N: window and FFT length, a power of two in 2048..65536
        int inputHop = 1; // read advance per frame
        int outputHop = 0; // write advance per frame: N / 4
        int numFrames = 0;
        int outputLength = 0; // numFrames * outputHop + N
        std::vector<float> window; // periodic Hann, N values
        float effectiveStretch = 1.0f;
        float wander = 0.3f; // how far the read position wanders, as a share of the input
        /** What the source selection, the window choice and every frame's read position
            test for sound, aligned sample for sample with the (possibly replaced) source:
            the caller's params.heardFrom, or its cut or padded copy below. Null: the
            source itself. */
        const float* heard = nullptr;
        LargePageVector<float> heardSegment, heardExtension;
    };

    /** Shortens the read hop so that the frames fill a buffer of capacity samples when
        the plan would end short of it. */
    static void fillCapacity (CoreParams& core, int n, int capacity) noexcept;

    ModuleResult process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                          const ModuleProgressFn& progress) override;

    /** As process, but adds the frames into out, which must hold capacity zeros; frames
        that do not fit whole are left out. The output may reach capacity even beyond the
        usual 30-minute cap. Returns the samples written: min(capacity, outputLength), or
        0 when there is nothing to stretch (out is then untouched) or the run was
        cancelled (out then holds part of the stretch). */
    int processInto (float* out, int capacity, const float* in, int n, int sampleRate, ModuleParams& params, Rng& rng,
                     const ModuleProgressFn& progress);

    const char* name() const override { return "paulstretch"; }
    const char* description() const override { return "Dizizezid extreme - stretch 15-100x for abstract drones"; }
    std::span<const ParamSpec> parameters() const override;

    /** Chooses the source (unless params.wholeInput), the effective stretch and the window
        size. May redirect input and n to one of the two scratch buffers, which must then
        outlive the stretch. The output is capped at maxOutputSec seconds where that still
        leaves at least a 2x stretch. Returns false when there is nothing to stretch. */
    static bool setupCore (const float*& input, int& n, int sampleRate, const ModuleParams& params, Rng& rng,
                           LargePageVector<float>& segmentBuffer, LargePageVector<float>& extensionBuffer, CoreParams& core,
                           float maxOutputSec = kLongestSoundSeconds);

    /** What one run of the stretch core works on besides its plan. */
    struct CoreRun
    {
        const float* input = nullptr; // the (possibly replaced) source
        int n = 0; // its length
        int sampleRate = 0;
        int outputLimit = 0; // frames reaching past it are left out
        float* output = nullptr; // holds zeros where frames go
        ModuleProgressFn progress; // may be empty
        int threads = 1; // the FFTs may run on up to this many threads
        const std::atomic<bool>* cancel = nullptr;
    };

    /** Adds plan.numFrames re-phased frames into run.output; frames reaching past
        run.outputLimit are left out. Every random choice comes from phaseRng, an MT19937
        of the stretch's own (seeded from "phase_seed"), taken in order by one thread at a
        time; the work may run on up to run.threads threads, with the same output on any
        number. The plan's outputHop must be a quarter of its windowSize (as setupCore
        plans it); its outputLength is not read. A frame whose window would read near-silence
        (HeardWindows) reads the nearest sound instead. Returns false, with the output
        incomplete, when cancel was set before the last frame was added. */
    static bool paulstretchCore (const CoreParams& plan, const CoreRun& run, FastMt19937& phaseRng);
};
} // namespace vantelo
