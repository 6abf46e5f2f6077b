#include "modules/spectral/paulstretch.h"

#include "core/fast_mt19937.h"
#include "core/wide_simd.h"
#include "dsp/fft_real.h"
#include "dsp/sample_peak.h"
#include "dsp/sound_presence.h"
#include "modules/spectral/paulstretch_kernels.h"
#include "modules/spectral/paulstretch_pages.h"
#include "modules/spectral/paulstretch_scheduler.h"
#include "modules/spectral/paulstretch_source.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>

namespace vantelo
{
namespace
{
constexpr ParamSpec kPaulstretchParams[] = {
    ParamSpec::number ("stretch_factor", "Stretch Factor", 30, 12, 100, "x", 1).randomFrom (20, 80),
    ParamSpec::number ("window_size_sec", "Window Size", 0.35f, 0.1f, 2, "s", 0.05f).randomFrom (0.15f, 1.2f),
    ParamSpec::number ("phase_seed", "Phase Seed", 0, 0, 999999, "", 1).randomFrom (0, 999999),
};
} // namespace

std::span<const ParamSpec> PaulstretchModule::parameters() const
{
    return kPaulstretchParams;
}

namespace
{
constexpr const char* kStageText = "Dizizezid: FFT processing";

// ---------------------------------------------------------------------------------
// Stretch core

/** The FFTs and overlap-add of frames: what every group needs. */
struct FrameContext
{
    const float* input;
    const int64_t* positions; // read position of every frame
    int N, hop, numBins;
    const float* window;
    float* output;
    const std::atomic<bool>* cancel;
};

/** Re-phases and overlap-adds the group's frames; phases holds the padded rows of
        the chunk's frames from frame firstOfChunk on. */
void runGroup (const FrameContext& f, const paulstretch::Group& g, const float* phases, size_t rowSize, int firstOfChunk,
               simd::FftReal& fft) noexcept
{
    float* frame = fft.buffer();
    const int N = f.N, hop = f.hop;
    const float scale = 1.0f / static_cast<float> (N);
    float* head = g.head;
    for (int j = 0; j < g.count; ++j)
    {
        // A cancelled run is discarded: the remaining frames need not be made.
        if (f.cancel != nullptr && f.cancel->load (std::memory_order_relaxed))
            return;
        const int k = g.first + j;
        paulstretch::windowInto (frame, f.input + f.positions[k], f.window, N);
        fft.forwardInPlace();
        paulstretch::rephaseSpectrum (frame, phases + static_cast<size_t> (k - firstOfChunk) * rowSize, f.numBins);
        fft.inverseInPlaceUnscaled();

        float* out = f.output + static_cast<int64_t> (k) * hop;
        int from = 0;
        if (j < paulstretch::kHeadHops)
        {
            from = (paulstretch::kHeadHops - j) * hop;
            std::fill (head, head + from, 0.0f);
            paulstretch::overlapAddScaled (head, frame, f.window, scale, from);
            head += from;
        }
        // The frame's last hop lies beyond every earlier frame.
        const int fresh = std::max (from, N - hop);
        paulstretch::overlapAddScaled (out + from, frame + from, f.window + from, scale, fresh - from);
        paulstretch::overlapStoreScaled (out + fresh, frame + fresh, f.window + fresh, scale, N - fresh);
    }
}

/** The parts of a group's first frames that share output with the group before. */
void addHead (const FrameContext& f, const paulstretch::Group& g) noexcept
{
    const float* head = g.head;
    for (int j = 0; j < std::min (g.count, paulstretch::kHeadHops); ++j)
    {
        const int len = (paulstretch::kHeadHops - j) * f.hop;
        float* out = f.output + (static_cast<int64_t> (g.first) + j) * f.hop;
        for (int i = 0; i < len; ++i)
            out[i] += head[i];
        head += len;
    }
}

/** Scales the first n samples to a 0.95 peak when their peak exceeds 1. */
void limitPeak (float* x, int n) noexcept
{
    const float peak = peakOf (x, n);
    if (peak > 1.0f)
    {
        const float gain = 0.95f / peak;
        for (int k = 0; k < n; ++k)
            x[k] *= gain;
    }
}

/** The read position's slow wander over up to 30 % of the input, along three sines of
        golden-ratio frequencies. Draw order: f1, then the three phases. */
struct ReadWander
{
    explicit ReadWander (FastMt19937& rng)
        : f1 (0.3f + 0.5f * uniformFloat (rng)),
          f2 (1.618034f * f1),
          f3 (1.618034f * f2),
          p1 (uniformFloat (rng, 0.0f, paulstretch::kTwoPi)),
          p2 (uniformFloat (rng, 0.0f, paulstretch::kTwoPi)),
          p3 (uniformFloat (rng, 0.0f, paulstretch::kTwoPi))
    {}

    /** -1 .. 1 at t in 0 .. 1 of the frames. */
    float at (float t) const noexcept
    {
        return 0.6f * std::sin (paulstretch::kTwoPi * f1 * t + p1) + 0.3f * std::sin (paulstretch::kTwoPi * f2 * t + p2)
            + 0.1f * std::sin (paulstretch::kTwoPi * f3 * t + p3);
    }

    const float f1, f2, f3, p1, p2, p3;
};

/** Where every frame reads and the phases it gets, chunk by chunk: the serial draws
        (draw), then the smoothing in slices that tasks can share (smooth). About 1 MB of
        phases per chunk (a few hundred short frames or a few dozen long ones); chunk i's
        phases live in slot i % kSlots, so that one chunk is drawn while the next older is
        smoothed and the frames of the older ones are made. Rows are padded to a multiple
        of four. */
class FramePlan
{
public:
    static constexpr int kSlots = 3;

    /** heardFrom: what the read positions are tested for sound on, n samples aligned with
        the input. */
    FramePlan (const float* heardFrom, int n, int sampleRate, int N, int hop, int numFrames, int frameCount, float wanderShare,
               FastMt19937& phaseRng)
        : rng (phaseRng),
          wander (phaseRng),
          numBins (N / 2 + 1),
          padded (static_cast<size_t> ((numBins + 3) / 4 * 4)),
          maxStart (n - N),
          amplitude (wanderShare * static_cast<float> (maxStart)),
          // A frame that would read a pause, a fade-in or a decayed tail reads the nearest
          // sound instead: stretched, it would become seconds of near-silence. Heard
          // frames keep their place, and no draw depends on the move.
          heard (heardFrom, n, sampleRate, N),
          inputHop (hop),
          jitterBound (hop > 39 ? hop / 20 : 1),
          frameSpan (static_cast<float> (std::max (1, numFrames - 1))),
          frames (frameCount),
          chunkFrames (static_cast<int> (std::clamp<size_t> ((size_t { 1 } << 18) / padded, 16, 512))),
          chunkCount ((frames + chunkFrames - 1) / chunkFrames),
          // The phase smoothing in slices of about 512 bins (a multiple of four each).
          sliceCount (static_cast<int> (std::clamp<size_t> (padded / 512, 1, 16))),
          positions (static_cast<size_t> (frames))
    {}

    /** The three slots and extraFloats more after them; the extra floats. */
    float* allocate (size_t extraFloats)
    {
        slotFloats = static_cast<size_t> (chunkFrames) * padded;
        scratch = std::make_unique<paulstretch::LargePageFloats> (kSlots * slotFloats + extraFloats);
        if (scratch->data == nullptr)
            throw std::bad_alloc();
        return scratch->data + kSlots * slotFloats;
    }

    int framesPerChunk() const noexcept { return chunkFrames; }
    int chunks() const noexcept { return chunkCount; }
    int slices() const noexcept { return sliceCount; }
    size_t rowFloats() const noexcept { return padded; }
    int chunkSize (int i) const noexcept { return std::min (chunkFrames, frames - i * chunkFrames); }
    float* slot (int i) const noexcept { return scratch->data + static_cast<size_t> (i % kSlots) * slotFloats; }
    const int64_t* readPositions() const noexcept { return positions.data(); }

    /** The serial part of chunk i, in the order of draws: per frame the jitter, then
            one phase draw per bin in bin order. */
    void draw (int i)
    {
        for (int j = 0; j < chunkSize (i); ++j)
        {
            const int k = i * chunkFrames + j;
            const float t = static_cast<float> (k) / frameSpan;
            const int64_t jitter = inputHop > 4 ? uniformInt (rng, -jitterBound, jitterBound) : 0;
            positions[(size_t) k] = heard.nearest (std::clamp<int64_t> (
                static_cast<int64_t> (wander.at (t) * amplitude) + static_cast<int64_t> (k) * inputHop + jitter, 0, maxStart));
            // The raw draws only; smooth turns them into phases, slice by slice.
            auto* row = reinterpret_cast<uint32_t*> (slot (i) + static_cast<size_t> (j) * padded);
            rng.fill (row, numBins);
            std::fill (row + numBins, row + padded, 0u); // the padding draws stay 0
        }
    }

    /** Slice s of chunk i's phases: the raw draws made uniform phases, then smoothed
            frame after frame from the last phases of chunk i - 1; the very first frame
            keeps its drawn phases. */
    void smooth (int i, int s)
    {
        const size_t from = sliceStart (s), count = sliceStart (s + 1) - from;
        float* phase = slot (i) + from;
        const float* previous = i > 0 ? slot (i - 1) + static_cast<size_t> (chunkFrames - 1) * padded + from : nullptr;
        const bool wide = hasWideFloatLanes();
        for (int j = 0; j < chunkSize (i); ++j, phase += padded)
        {
            const size_t done = wide ? paulstretch::drawAndSmoothEight (previous, phase, count) : 0;
            paulstretch::drawnPhases (reinterpret_cast<const uint32_t*> (phase + done), phase + done, count - done);
            if (previous != nullptr)
                paulstretch::smoothPhases (previous + done, phase + done, count - done);
            previous = phase;
        }
    }

private:
    size_t sliceStart (int s) const noexcept
    {
        return padded / 4 * static_cast<size_t> (s) / static_cast<size_t> (sliceCount) * 4;
    }

    FastMt19937& rng;
    const ReadWander wander;
    const int numBins;
    const size_t padded;
    const int maxStart;
    const float amplitude;
    const HeardWindows heard;
    const int inputHop, jitterBound;
    const float frameSpan;
    const int frames, chunkFrames, chunkCount, sliceCount;
    std::vector<int64_t> positions;
    size_t slotFloats = 0;
    std::unique_ptr<paulstretch::LargePageFloats> scratch;
};

/** Cuts count frames from first into groups of groupFrames (the last takes the rest)
        and adds them to groups; returns how many. */
int planGroups (std::deque<paulstretch::Group>& groups, int first, int count, int groupFrames)
{
    const int groupCount = std::max (1, count / groupFrames);
    for (int i = 0; i < groupCount; ++i)
    {
        paulstretch::Group& g = groups.emplace_back();
        g.first = first + i * groupFrames;
        g.count = i + 1 < groupCount ? groupFrames : count - i * groupFrames;
    }
    return groupCount;
}
} // namespace

namespace
{
// The shortest segment the stretch draws.
constexpr float kShortestSegmentSec = 0.4f;
} // namespace

bool PaulstretchModule::setupCore (const float*& input, int& n, int sampleRate, const ModuleParams& params, Rng& rng,
                                   LargePageVector<float>& segmentBuffer, LargePageVector<float>& extensionBuffer,
                                   CoreParams& core, float maxOutputSec)
{
    if (n <= 0 || sampleRate <= 0 || input == nullptr)
        return false;

    // A factor below 1 (or NaN) would make the window-shortening test divide by zero.
    float stretch = std::isfinite (params.stretchFactor) ? std::max (1.0f, params.stretchFactor) : 1.0f;
    const float sr = static_cast<float> (sampleRate);
    float dur = static_cast<float> (n) / sr;

    core.heard = params.heardFrom;
    // Source selection. The order of draws from the run's generator is part of the sound:
    // segment length, segment count, then the starts with their redraws.
    if (! params.wholeInput)
    {
        float seg = params.segmentDurationSec;
        if (dur > 0.3f && dur < 60.0f)
        {
            float a, b;
            paulstretch::segmentFractions (dur, a, b);
            const float u = uniformFloat (rng);
            const float lo = std::max (kShortestSegmentSec, a * dur);
            const float hi = std::max (lo, b * dur);
            seg = lo + (hi - lo) * u;
        }
        const int segLen = std::isfinite (seg) ? saturateToInt (seg * sr) : 0;
        if (segLen > 0 && segLen < n)
        {
            // Where one side of a stereo take is lost, the segment is read where both are
            // heard; where both are heard together for less than the shortest segment (the
            // sides of the take take turns), it is chosen as before.
            const ClearOfLostSides* inside = core.heard != nullptr && params.heardClear != nullptr
                    && static_cast<float> (params.heardClear->longest()) >= kShortestSegmentSec * sr
                ? params.heardClear
                : nullptr;
            const int joined = dur > 3.0f
                ? paulstretch::joinSegments (
                    input, core.heard, n, sampleRate, dur, segLen, rng, segmentBuffer, core.heardSegment, inside)
                : paulstretch::singleSegment (
                    input, core.heard, n, sampleRate, segLen, rng, segmentBuffer, core.heardSegment, inside);
            if (joined > 0)
            {
                input = segmentBuffer.data();
                if (core.heard != nullptr)
                    core.heard = core.heardSegment.data();
                n = joined;
                dur = static_cast<float> (n) / sr;
            }
        }
    }

    // Cap the output duration, unless even a 2x stretch would exceed the cap.
    if (stretch * dur > maxOutputSec)
    {
        const float c = maxOutputSec / dur;
        if (c >= 2.0f)
            stretch = std::min (stretch, c);
    }
    core.effectiveStretch = stretch;
    core.wander = params.readsInOrder ? 0.0f : 0.3f;

    const float* heard = core.heard != nullptr ? core.heard : input;
    const int N = paulstretch::windowHearingSound (
        heard, n, sampleRate, paulstretch::chooseWindowSize (sampleRate, params.windowSizeSec, stretch, n));
    // The source, and what is tested for sound in its place, both with `at` zeros before
    // them, in `length` samples.
    const auto extend = [&] (int length, int at) {
        extensionBuffer.assign (static_cast<size_t> (length), 0.0f);
        std::copy (input, input + n, extensionBuffer.begin() + at);
        input = extensionBuffer.data();
        if (core.heard != nullptr)
        {
            core.heardExtension.assign (static_cast<size_t> (length), 0.0f);
            std::copy (core.heard, core.heard + n, core.heardExtension.begin() + at);
            core.heard = core.heardExtension.data();
        }
        n = length;
    };
    if (n >= N && n <= std::numeric_limits<int>::max() - N && paulstretch::soundOnlyAtWindowEdges (heard, n, sampleRate, N))
        // Half a window of zeros on either side lets a window centre on the sound: read
        // only at its faint edges, a one-shot about one window long would be stretched
        // into near-silence.
        extend (n + N, N / 2);
    else if (n < N)
        extend (N, 0);

    core.windowSize = N;
    core.outputHop = N / 4;
    core.inputHop = std::max (1, saturateToInt (static_cast<float> (N / 4) / stretch));
    // An uncapped huge stretch of a long input would overflow the length: keep the frames
    // whose output fits the int range.
    const int maxFrames = (std::numeric_limits<int>::max() - N) / core.outputHop;
    core.numFrames = std::clamp ((n - N) / core.inputHop + 1, 1, maxFrames);
    core.outputLength = core.numFrames * core.outputHop + N;
    core.window.resize (static_cast<size_t> (N));
    for (int i = 0; i < N; ++i)
        core.window[(size_t) i] = (1.0f - std::cos (static_cast<float> (i) * paulstretch::kTwoPi / static_cast<float> (N))) * 0.5f;
    return true;
}

bool PaulstretchModule::paulstretchCore (const CoreParams& core, const CoreRun& run, FastMt19937& phaseRng)
{
    const float* const input = run.input;
    const int n = run.n, sampleRate = run.sampleRate, outputLimit = run.outputLimit, threads = run.threads;
    const int windowSize = core.windowSize, inputHop = core.inputHop, outputHop = core.outputHop, numFrames = core.numFrames;
    const std::vector<float>& window = core.window;
    float* const output = run.output;
    const ModuleProgressFn& progress = run.progress;
    const std::atomic<bool>* const cancel = run.cancel;
    const int N = windowSize;
    const int numBins = N / 2 + 1;

    // Frames reaching past the limit are left out; every later one lies further out. Their
    // draws would come from the private phase generator only, so they change nothing heard.
    const int64_t fitting = outputLimit >= N ? (static_cast<int64_t> (outputLimit) - N) / outputHop + 1 : 0;
    const int frames = static_cast<int> (std::clamp<int64_t> (fitting, 0, numFrames));
    FramePlan plan (
        core.heard != nullptr ? core.heard : input, n, sampleRate, N, inputHop, numFrames, frames, core.wander, phaseRng);
    const int chunkFrames = plan.framesPerChunk(), chunkCount = plan.chunks();

    auto reportFrame = [&] (int k) {
        report (progress, static_cast<float> (k + 1) * 0.9f / static_cast<float> (numFrames) + 0.05f, kStageText);
    };
    const int workerCount = std::clamp (threads, 1, std::max (1, frames / 16));
    // Several groups per thread and chunk, so that the threads share a chunk evenly; every
    // group but the last of all spans at least kHeadHops frames.
    const int groupFrames = std::max (paulstretch::kHeadHops + 1, chunkFrames / (4 * workerCount));
    std::deque<paulstretch::Group> groups;
    std::vector<int> groupStarts (1, 0);
    for (int c = 0; c < chunkCount; ++c)
        groupStarts.push_back (groupStarts.back() + planGroups (groups, c * chunkFrames, plan.chunkSize (c), groupFrames));
    // Head spaces taken in turn: a chunk's worth, and one more per thread for groups of
    // the next chunk begun while the last of this one still run.
    const int headSpaces = std::max (1, chunkFrames / groupFrames) + workerCount - 1;
    const size_t headFloats = static_cast<size_t> (paulstretch::kHeadHops * (paulstretch::kHeadHops + 1) / 2)
        * static_cast<size_t> (outputHop);
    float* const heads = plan.allocate (static_cast<size_t> (headSpaces) * headFloats);
    for (size_t g = 0; g < groups.size(); ++g)
        groups[g].head = heads + (g % static_cast<size_t> (headSpaces)) * headFloats;

    paulstretch::FrameTasks tasks (workerCount, FramePlan::kSlots, plan.slices(), std::move (groupStarts), headSpaces);
    std::vector<std::unique_ptr<simd::FftReal>> ffts;
    for (int t = 0; t < tasks.threads(); ++t)
        ffts.push_back (std::make_unique<simd::FftReal> (N));

    const FrameContext context { input, plan.readPositions(), N, outputHop, numBins, window.data(), output, cancel };
    if (frames > 0)
        paulstretch::adviseLargePages (output, output + static_cast<int64_t> (frames - 1) * outputHop + N);
    paulstretch::FrameTasks::Steps steps;
    steps.draw = [&] (int c) { plan.draw (c); };
    steps.smooth = [&] (int c, int slice) { plan.smooth (c, slice); };
    steps.page = [&] (int c) {
        const int64_t first = static_cast<int64_t> (c) * chunkFrames;
        paulstretch::prefault (output + first * outputHop, output + (first + plan.chunkSize (c) - 1) * outputHop + N);
    };
    steps.group = [&] (int t, int thread) {
        paulstretch::Group& g = groups[(size_t) t];
        const int c = g.first / chunkFrames;
        runGroup (context, g, plan.slot (c), plan.rowFloats(), c * chunkFrames, *ffts[(size_t) thread]);
        // A head goes in once its group and the one before have finished; the very first
        // group has none before it.
        int added = 0;
        if (t == 0 || g.finished.fetch_add (1, std::memory_order_acq_rel) == 1)
        {
            addHead (context, g);
            added |= 1;
        }
        if (static_cast<size_t> (t) + 1 < groups.size()
            && groups[(size_t) t + 1].finished.fetch_add (1, std::memory_order_acq_rel) == 1)
        {
            addHead (context, groups[(size_t) t + 1]);
            added |= 2;
        }
        return added;
    };
    steps.chunkDone = [&] (int c) {
        for (int k = c * chunkFrames; k < c * chunkFrames + plan.chunkSize (c); ++k)
            if (k % 500 == 0 || k == numFrames - 1)
                reportFrame (k);
    };
    if (! tasks.run (steps, cancel))
        return false;
    if (frames < numFrames)
        reportFrame (numFrames - 1);
    return true;
}

ModuleResult PaulstretchModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                         const ModuleProgressFn& progress)
{
    LargePageVector<float> segmentBuffer, extensionBuffer;
    CoreParams core;
    const float* source = input;
    int n = numSamples;
    if (! setupCore (source, n, sampleRate, params, rng, segmentBuffer, extensionBuffer, core))
        return ModuleResult::empty (sampleRate);

    const ParamReader param (kPaulstretchParams, params, rng);
    // Drawn after the source selection: the order of draws is part of the sound.
    FastMt19937 phaseRng (seedFromFloat (param ("phase_seed")));

    paulstretch::LargePageFloats out (static_cast<size_t> (core.outputLength));
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.05f, kStageText);
    if (! paulstretchCore (
            core, { source, n, sampleRate, core.outputLength, out.data, progress, params.threads, params.cancel }, phaseRng))
        return ModuleResult::empty (sampleRate);
    limitPeak (out.data, core.outputLength);
    report (progress, 1.0f, "Dizizezid: complete");
    return out.release (core.outputLength, sampleRate);
}

void PaulstretchModule::fillCapacity (CoreParams& core, int n, int capacity) noexcept
{
    // With the hop truncated from (N / 4) / stretch, the frames cover about one window times
    // (stretch - 1) less than input length x stretch: a correction towards a target would end
    // seconds early and leave the rest of the target silent. Reading with a shorter hop gives
    // as many frames as fit the caller's buffer, so the sound reaches its end.
    const int64_t hop = core.outputHop, window = core.windowSize;
    if (hop <= 0 || capacity <= core.outputLength || static_cast<int64_t> (capacity) < window)
        return;
    const int64_t framesThatFit = (static_cast<int64_t> (capacity) - window) / hop + 1;
    if (framesThatFit <= core.numFrames)
        return;
    const int64_t span = static_cast<int64_t> (n) - window;
    if (span > 0)
    {
        core.inputHop = static_cast<int> (std::max<int64_t> (1, span / (framesThatFit - 1)));
        core.numFrames = static_cast<int> (std::min<int64_t> (framesThatFit, span / core.inputHop + 1));
    }
    else
        core.numFrames = static_cast<int> (framesThatFit); // one window, re-voiced frame after frame
    core.outputLength = static_cast<int> (static_cast<int64_t> (core.numFrames) * hop + window);
}

int PaulstretchModule::processInto (float* out, int capacity, const float* in, int n, int sampleRate, ModuleParams& params,
                                    Rng& rng, const ModuleProgressFn& progress)
{
    // The caller's buffer decides how long the output may be: a target beyond the usual
    // 30 minutes is filled with sound rather than followed by silence.
    constexpr float usual = kLongestSoundSeconds;
    const float maxOutputSec = sampleRate > 0 ? std::max (usual, static_cast<float> (static_cast<double> (capacity) / sampleRate))
                                              : usual;
    LargePageVector<float> segmentBuffer, extensionBuffer;
    CoreParams core;
    const float* source = in;
    if (! setupCore (source, n, sampleRate, params, rng, segmentBuffer, extensionBuffer, core, maxOutputSec))
        return 0;
    fillCapacity (core, n, capacity);

    const ParamReader param (kPaulstretchParams, params, rng);
    FastMt19937 phaseRng (seedFromFloat (param ("phase_seed")));
    const int limit = out != nullptr ? std::clamp (core.outputLength, 0, std::max (0, capacity)) : 0;

    report (progress, 0.05f, kStageText);
    if (! paulstretchCore (core, { source, n, sampleRate, limit, out, progress, params.threads, params.cancel }, phaseRng))
        return 0;
    limitPeak (out, limit);
    report (progress, 1.0f, "Dizizezid: complete");
    return limit;
}
} // namespace vantelo
