#include "modules/modulation/micro_drift.h"
#include "modules/modulation/modulation_dsp.h"
#include "dsp/float_pow2.h"
#include "dsp/float_sine.h"
#include "core/stereo_concurrency.h"

#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <vector>

namespace vantelo
{
namespace
{
constexpr ParamSpec kMicroDriftParams[] = {
    ParamSpec::number ("detune_cents", "Detune", 2.5f, 1.5f, 4, "ct", 0.1f).randomFrom (1.5f, 3),
    ParamSpec::number ("tremolo_depth", "Tremolo", 0.01f, 0.005f, 0.02f, "%", 0.001f).shownAsShareOfMax().randomFrom (0.005f, 0.012f),
    ParamSpec::number ("stereo_shift_ms", "Stereo Shift", 0.3f, 0.1f, 0.5f, "ms", 0.01f),
    ParamSpec::number ("intensity", "Intensity", 0.75f, 0.5f, 1, "%", 0.01f).randomFrom (0.6f, 0.85f),
};
} // namespace

std::span<const ParamSpec> MicroDriftModule::parameters() const
{
    return kMicroDriftParams;
}

namespace
{
constexpr const char* kStage = "micro_drift";

// Control values are made a block at a time: the sines of a whole block come from
// sinesOfNarrowStretch, which gives exactly the library's sine rounded to float for a
// fraction of its cost, and the per-sample loops below keep the arithmetic and its order
// unchanged, four lanes at a time where the samples do not depend on each other.
constexpr int kBlock = 256;
// The phase wrap is a fixed constant slightly off a whole number of cycles; the jump it
// causes once every few hours of audio is far below hearing.
constexpr double kWrap = 62831.853;

/** 0, 1, 2 ... kBlock - 1 as doubles. */
struct StepNumbers
{
    constexpr StepNumbers()
    {
        for (int j = 0; j < kBlock; ++j)
            values[j] = static_cast<double> (j);
    }
    alignas (16) double values[kBlock] {};
};
constexpr StepNumbers kStepNumbers;

/** The arguments of count steps of a double-precision phase (the phase before each
    step), and the phase after them. Inside one binade [2^(e-1), 2^e) every double is a
    multiple of the same unit, so adding a step that is not an exact half unit away from
    such a multiple rounds to the same increment each time: the k-th phase of the run is
    then start + k x increment, exactly, for as long as the run stays in the binade and
    below the wrap. Elsewhere the phase is stepped one sample after another. */
void phaseRun (double& phase, double step, double* args, int count) noexcept
{
    const double start = phase;
    if (start >= std::numeric_limits<double>::min() && start <= kWrap)
    {
        int exponent = 0;
        std::frexp (start, &exponent);
        const double top = std::ldexp (1.0, exponent);
        const double units = step / std::ldexp (1.0, exponent - 53);
        const double increment = (start + step) - start; // exact: both are multiples of the unit
        const double end = start + static_cast<double> (count) * increment;
        if (increment >= 0.0 && units - std::floor (units) != 0.5 && end < top && end <= kWrap)
        {
            // The step numbers come from a table: counting them up in a register would
            // chain every pair of arguments to the one before.
            const __m128d base = _mm_set1_pd (start), steps = _mm_set1_pd (increment);
            int j = 0;
            for (; j + 2 <= count; j += 2)
                _mm_storeu_pd (args + j, _mm_add_pd (base, _mm_mul_pd (_mm_load_pd (kStepNumbers.values + j), steps)));
            for (; j < count; ++j)
                args[j] = start + kStepNumbers.values[j] * increment;
            phase = end;
            return;
        }
    }
    for (int j = 0; j < count; ++j)
    {
        args[j] = phase;
        phase += step;
        if (phase > kWrap)
            phase -= kWrap;
    }
}

/** Two slow sines mixed by their weights into a bipolar control value in -1..1. Each
    phase is kept in double precision: over an hour of audio a float phase would lose the
    tiny per-sample increment of a 0.02 Hz oscillator. */
class DriftPair
{
public:
    DriftPair (float rateA, float startA, float weightA, float rateB, float startB, float weightB, int sampleRate)
        : phaseA (startA),
          phaseB (startB),
          stepA (step (rateA, sampleRate)),
          stepB (step (rateB, sampleRate)),
          wa (weightA),
          wb (weightB)
    {}

    /** The next count control values (count at most kBlock); each oscillator gives the
        sine of its phase before the phase steps on. */
    void fill (float* out, int count) noexcept
    {
        double args[kBlock];
        alignas (16) float sineA[kBlock];
        phaseRun (phaseA, stepA, args, count);
        sinesOfNarrowStretch (args, sineA, count);
        phaseRun (phaseB, stepB, args, count);
        sinesOfNarrowStretch (args, out, count);
        const __m128 half = _mm_set1_ps (0.5f), two = _mm_set1_ps (2.0f), one = _mm_set1_ps (1.0f);
        const __m128 weightA = _mm_set1_ps (wa), weightB = _mm_set1_ps (wb);
        int j = 0;
        for (; j + 4 <= count; j += 4)
        {
            const __m128 a = _mm_add_ps (_mm_mul_ps (_mm_load_ps (sineA + j), half), half);
            const __m128 b = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (out + j), half), half);
            const __m128 m = _mm_add_ps (_mm_mul_ps (a, weightA), _mm_mul_ps (b, weightB));
            _mm_storeu_ps (out + j, _mm_sub_ps (_mm_mul_ps (two, m), one));
        }
        for (; j < count; ++j)
        {
            const float a = sineA[j] * 0.5f + 0.5f;
            const float b = out[j] * 0.5f + 0.5f;
            const float m = a * wa + b * wb;
            out[j] = 2.0f * m - 1.0f;
        }
    }

private:
    static double step (float rateHz, int sampleRate) noexcept
    {
        return 2.0 * M_PI * static_cast<double> (rateHz) / static_cast<double> (sampleRate);
    }

    double phaseA, phaseB;
    double stepA, stepB;
    float wa, wb;
};

/** Output samples of the pitch wander that cannot be written back yet, kept by their
    index in a ring that doubles whenever the read lag outgrows it. */
class PendingOutputs
{
public:
    /** Keeps the output of index, while every index from oldest on is still waiting. */
    void put (int index, int oldest, float value)
    {
        if (static_cast<size_t> (index - oldest) >= ring.size())
            grow (oldest, index);
        ring[static_cast<size_t> (index) & mask] = value;
    }

    /** Makes room for every index up to last, while every index from oldest on waits. */
    void reserve (int last, int oldest)
    {
        if (static_cast<size_t> (last - oldest) >= ring.size())
            grow (oldest, last);
    }

    /** The slot of index; room for it must have been made. */
    float& operator[] (int index) noexcept { return ring[static_cast<size_t> (index) & mask]; }

    float at (int index) const noexcept { return ring[static_cast<size_t> (index) & mask]; }

    /** Writes the outputs of indexes from up to (not including) to into their samples. */
    void copyOut (int from, int to, float* samples) const noexcept
    {
        while (from < to)
        {
            const size_t slot = static_cast<size_t> (from) & mask;
            const int run = static_cast<int> (std::min (static_cast<size_t> (to - from), ring.size() - slot));
            std::memcpy (samples + from, ring.data() + slot, static_cast<size_t> (run) * sizeof (float));
            from += run;
        }
    }

private:
    void grow (int oldest, int index)
    {
        size_t size = ring.size();
        while (static_cast<size_t> (index - oldest) >= size)
            size *= 2;
        std::vector<float> larger (size);
        for (int k = oldest; k < index; ++k)
            larger[static_cast<size_t> (k) & (size - 1)] = at (k);
        ring.swap (larger);
        mask = size - 1;
    }

    std::vector<float> ring = std::vector<float> (4096);
    size_t mask = 4095;
};

/** Linear read at a double-precision position; outside the buffer the nearest end sample.
    A position that is not a number (only absurd stored depths make one) reads the first. */
inline float readAt (const float* buffer, int last, double p) noexcept
{
    if (! (p >= 0.0))
        return buffer[0];
    if (p > static_cast<double> (last))
        return buffer[last];
    const auto k = static_cast<int> (p);
    const float f = static_cast<float> (p - static_cast<double> (k));
    return (1.0f - f) * buffer[k] + f * buffer[std::min (k + 1, last)];
}

/** The read positions of count samples from index start, stepping an offset that grows by
    each ratio less 1; returns the offset after them. Its own function so that the offset
    stays in a register: inlined, the compiler keeps it in memory across the block's other
    calls, and the running sum, the loop's only chain, then waits on a store and a load
    every sample. */
[[gnu::noinline]] double readPositions (const float* ratio, int start, int count, double offset, double* position) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        offset += static_cast<double> (ratio[j] - 1.0f);
        position[j] = static_cast<double> (start + j) + offset;
    }
    return offset;
}

/** How far one stage has got while the stages run at once, each on a thread of its own:
    every sample below the front is final for the stage after it. */
class StageFront
{
public:
    /** Samples below upTo are final. */
    void advance (int upTo)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            front = upTo;
        }
        moved.notify_all();
    }

    /** The stage gave up (cancelled): whoever waits for it gives up too. */
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopped = true;
        }
        moved.notify_all();
    }

    /** Waits until the samples below index are final; false when the stage stopped.
        Called by the one stage that follows. */
    bool reach (int index)
    {
        if (index <= seen)
            return true;
        std::unique_lock<std::mutex> lock (mutex);
        moved.wait (lock, [&] { return stopped || front >= index; });
        seen = front;
        return front >= index;
    }

private:
    std::mutex mutex;
    std::condition_variable moved;
    int front = 0;
    bool stopped = false;
    int seen = 0; // the follower's own copy: no lock while it is far enough behind
};

/** Stages hand their samples on every this many blocks (and when they end). */
constexpr int kBlocksPerHandOver = 64;

/** The channel the stages work on, in place, and the call's parameters (for cancel). */
struct DriftChannel
{
    float* samples;
    int n, sampleRate;
    const ModuleParams& params;
};

/** Stage 1: the pitch wanders by up to detuneCents x intensity along two slow sines,
    read from the channel at a position that runs ahead or behind of its own. */
class PitchWanderStage
{
public:
    PitchWanderStage (const DriftChannel& c, float cents, float amount, float phase) noexcept
        : channel (c),
          detuneCents (cents),
          intensity (amount),
          phi1 (phase)
    {}

    /** False when cancelled; hands its finished samples on to `to` when there is one. */
    bool run (StageFront* to) const
    {
        float* const samples = channel.samples;
        const int n = channel.n, last = n - 1, sampleRate = channel.sampleRate;
        const ModuleParams& params = channel.params;
        DriftPair lfo (0.023f, phi1, 0.6f, 0.023f * 1.618034f, phi1 + 1.0f, 0.4f, sampleRate);
        // The read position integrates the rate deviation; a float would lose the sub-sample
        // part of it after a few seconds. Each step moves the position forward by the rate
        // ratio (always positive), so reads only ever move forward: an output sample can be
        // written back as soon as the read position has passed its index, and only the
        // samples between the two (the current lag, a few thousand at most) wait aside.
        // Written-back samples are never read again, so they can be handed on at once.
        PendingOutputs pending;
        int committed = 0;
        double offset = 0.0;
        // The furthest position read so far. A block whose positions rise from there on
        // reads no sample that has been written back, so it can read the whole block first
        // and write back once at its end; any other block (only absurd stored depths make
        // one) goes sample by sample.
        double reached = -std::numeric_limits<double>::infinity();
        alignas (16) float ratio[kBlock];
        double position[kBlock];
        const __m128 cents = _mm_set1_ps (detuneCents), scale = _mm_set1_ps (intensity), divisor = _mm_set1_ps (1200.0f);
        for (int start = 0, block = 1; start < n; start += kBlock, ++block)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            lfo.fill (ratio, count);
            int j = 0;
            for (; j + 4 <= count; j += 4)
                _mm_store_ps (ratio + j, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (_mm_load_ps (ratio + j), cents), scale), divisor));
            for (; j < count; ++j)
                ratio[j] = ratio[j] * detuneCents * intensity / 1200.0f;
            pow2sAsFloat (ratio, count);

            const double offsetBefore = offset;
            offset = readPositions (ratio, start, count, offset, position);
            bool rising = position[0] >= reached;
            for (j = 1; j < count; ++j)
                rising &= position[j] >= position[j - 1];
            const int lastIndex = start + count - 1;
            if (rising)
            {
                pending.reserve (lastIndex, committed);
                if (position[0] >= 0.0 && position[count - 1] < static_cast<double> (last))
                    for (j = 0; j < count; ++j)
                    {
                        // 0 <= position < last: no end of the buffer is reached.
                        const double p = position[j];
                        const auto k = static_cast<int> (p);
                        const float f = static_cast<float> (p - static_cast<double> (k));
                        pending[start + j] = (1.0f - f) * samples[k] + f * samples[k + 1];
                    }
                else
                    for (j = 0; j < count; ++j)
                        pending[start + j] = readAt (samples, last, position[j]);
                reached = position[count - 1];
                // No later read reaches below floor (position); for a whole number k,
                // k < floor (p) is k + 1 <= p, which needs no rounding.
                // Sample by sample that would write back every index k <= lastIndex with
                // k + 1 <= reached: up to floor (reached), which is at least 1 once there
                // is anything to write back.
                int written = committed;
                if (reached >= static_cast<double> (lastIndex + 1))
                    written = lastIndex + 1;
                else if (reached >= static_cast<double> (committed + 1))
                    written = static_cast<int> (reached);
                pending.copyOut (committed, written, samples);
                committed = written;
                if (to != nullptr && block % kBlocksPerHandOver == 0)
                    to->advance (committed);
                continue;
            }
            offset = offsetBefore;
            for (j = 0; j < count; ++j)
            {
                const int i = start + j;
                offset += static_cast<double> (ratio[j] - 1.0f);
                const double p = static_cast<double> (i) + offset;
                pending.put (i, committed, readAt (samples, last, p));
                if (p > reached)
                    reached = p;
                while (committed <= i && static_cast<double> (committed + 1) <= p)
                {
                    samples[committed] = pending.at (committed);
                    ++committed;
                }
            }
            if (to != nullptr && block % kBlocksPerHandOver == 0)
                to->advance (committed);
        }
        for (; committed < n; ++committed)
            samples[committed] = pending.at (committed);
        return true;
    }

private:
    const DriftChannel& channel;
    const float detuneCents, intensity, phi1;
};

/** Stage 2: a slow tremolo of depth tremoloDepth x intensity. */
class TremoloStage
{
public:
    TremoloStage (const DriftChannel& c, float depth, float amount, float phase) noexcept
        : channel (c),
          tremoloDepth (depth),
          intensity (amount),
          phi2 (phase)
    {}

    /** False when cancelled or when the stage before (from) gave up. */
    bool run (StageFront* from, StageFront* to) const
    {
        float* const samples = channel.samples;
        const int n = channel.n, sampleRate = channel.sampleRate;
        const ModuleParams& params = channel.params;
        DriftPair lfo (0.037f, phi2, 0.5f, 0.037f * 1.7320508f, phi2 + 0.7f, 0.5f, sampleRate);
        const float depth = tremoloDepth * intensity;
        const __m128 one = _mm_set1_ps (1.0f), depths = _mm_set1_ps (depth);
        alignas (16) float x[kBlock];
        for (int start = 0, block = 1; start < n; start += kBlock, ++block)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            if (from != nullptr && ! from->reach (start + count))
                return false;
            lfo.fill (x, count);
            float* part = samples + start;
            int j = 0;
            for (; j + 4 <= count; j += 4)
                _mm_storeu_ps (part + j,
                               _mm_mul_ps (_mm_loadu_ps (part + j), _mm_sub_ps (one, _mm_mul_ps (_mm_load_ps (x + j), depths))));
            for (; j < count; ++j)
                part[j] *= 1.0f - x[j] * depth;
            // Only an absurd stored depth can overflow the gain; such samples fall silent.
            zeroNonFinite (part, count);
            if (to != nullptr && block % kBlocksPerHandOver == 0)
                to->advance (start + count);
        }
        return true;
    }

private:
    const DriftChannel& channel;
    const float tremoloDepth, intensity, phi2;
};

/** Stage 3: a delay that wanders by up to shift x intensity samples either way. */
class DelayWanderStage
{
public:
    DelayWanderStage (const DriftChannel& c, int samplesShift, float amount, float phase) noexcept
        : channel (c),
          shift (samplesShift),
          intensity (amount),
          phi3 (phase)
    {}

    /** False when cancelled or when the stage before (from) gave up. */
    bool run (StageFront* from) const
    {
        float* const samples = channel.samples;
        const int n = channel.n, last = n - 1, sampleRate = channel.sampleRate;
        const ModuleParams& params = channel.params;
        // Reads stay within swing x intensity samples of the current one (the float
        // product bounds every rounded delay below), so the originals are kept aside in
        // a ring that holds that many samples either side of a block; each original
        // enters it before its sample is overwritten. Once that ring would be as long
        // as the channel, it holds the whole channel.
        const float swing = static_cast<float> (shift);
        const double reach = std::ceil (static_cast<double> (swing * intensity)) + 2.0;
        const double wanted = std::min (2.0 * reach + kBlock + 2.0, static_cast<double> (n));
        size_t size = 1;
        while (static_cast<double> (size) < wanted)
            size *= 2;
        const size_t mask = size - 1;
        std::vector<float> originals (size);
        const auto original = [&] (int k) noexcept { return originals[static_cast<size_t> (k) & mask]; };
        const int ahead = static_cast<int> (std::min (reach, static_cast<double> (n)));
        int loaded = 0;
        DriftPair lfo (0.019f, phi3, 0.6f, 0.019f * 1.618034f, phi3 + 2.1f, 0.4f, sampleRate);
        alignas (16) float x[kBlock];
        for (int start = 0; start < n; start += kBlock)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            // Every read of this block lies below start + count + ahead (the last sample
            // when a read runs past the end): those samples must be final before their
            // originals are taken.
            const int needed = static_cast<int> (std::min (static_cast<int64_t> (n), static_cast<int64_t> (start) + count + ahead));
            if (from != nullptr && ! from->reach (needed))
                return false;
            while (loaded < needed)
            {
                const auto slot = static_cast<size_t> (loaded) & mask;
                const int run = static_cast<int> (std::min (static_cast<size_t> (needed - loaded), size - slot));
                std::memcpy (originals.data() + slot, samples + loaded, static_cast<size_t> (run) * sizeof (float));
                loaded += run;
            }
            lfo.fill (x, count);
            if (start >= ahead && static_cast<int64_t> (start) + count + ahead <= last)
            {
                // Every read lies inside the channel: no end is reached.
                for (int j = 0; j < count; ++j)
                {
                    const int i = start + j;
                    const float d = x[j] * swing * intensity;
                    const double p = static_cast<double> (i) + static_cast<double> (d);
                    const auto k = static_cast<int> (p);
                    const float f = static_cast<float> (p - static_cast<double> (k));
                    samples[i] = (1.0f - f) * original (k) + f * original (k + 1);
                }
                continue;
            }
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const float d = x[j] * swing * intensity;
                const double p = static_cast<double> (i) + static_cast<double> (d);
                if (! (p >= 0.0))
                    samples[i] = original (0);
                else if (p > static_cast<double> (last))
                    samples[i] = original (last);
                else
                {
                    const auto k = static_cast<int> (p);
                    const float f = static_cast<float> (p - static_cast<double> (k));
                    samples[i] = (1.0f - f) * original (k) + f * original (std::min (k + 1, last));
                }
            }
        }
        return true;
    }

private:
    const DriftChannel& channel;
    const int shift;
    const float intensity, phi3;
};

/** Runs the given stages at once, each on a thread of its own a little behind the one
    before (as many threads as threads allows; the rest run here in order); false when
    one was cancelled. */
bool runStagesAtOnce (int n, int threads, const PitchWanderStage* wander, const TremoloStage* tremolo, const DelayWanderStage* delay)
{
    StageFront afterWander, afterTremolo;
    StageFront* const intoDelay = tremolo != nullptr ? &afterTremolo : (wander != nullptr ? &afterWander : nullptr);
    // A stage that ends in any way lets the next one go on or give up.
    const auto handingOn = [n] (StageFront& front, auto&& stage) {
        try
        {
            const bool done = stage();
            if (done)
                front.advance (n);
            else
                front.stop();
            return done;
        }
        catch (...)
        {
            front.stop();
            throw;
        }
    };
    std::vector<std::function<bool()>> work;
    if (wander != nullptr)
        work.push_back ([&] { return handingOn (afterWander, [&] { return wander->run (&afterWander); }); });
    if (tremolo != nullptr)
        work.push_back ([&] {
            return handingOn (afterTremolo,
                              [&] { return tremolo->run (wander != nullptr ? &afterWander : nullptr, &afterTremolo); });
        });
    if (delay != nullptr)
        work.push_back ([&] { return delay->run (intoDelay); });
    // Only worth it, and only called, for two stages or more on two threads or more; the
    // first stage runs here.
    assert (work.size() >= 2 && threads >= 2);
    // Stages 2 .. helpers + 1 on helper threads, the rest here in order.
    const int helpers = std::min (static_cast<int> (work.size()), threads) - 1;
    std::vector<std::future<bool>> running;
    for (int h = 1; h <= helpers; ++h)
    {
        auto helper = startHelper (work[static_cast<size_t> (h)]);
        if (! helper.valid())
            break;
        running.push_back (std::move (helper));
    }
    bool done = work[0]();
    for (size_t k = running.size() + 1; k < work.size(); ++k)
        done = work[k]() && done; // each waits for the one before or gives up with it
    for (auto& r : running)
        done = r.get() && done;
    return done;
}
} // namespace

ModuleResult MicroDriftModule::process (const float* input, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                        const ModuleProgressFn& progress)
{
    MmapVector out;
    if (numSamples > 0 && sampleRate > 0)
        out.allocate (numSamples);
    if (out.data != nullptr && input != nullptr)
        std::memcpy (out.data, input, static_cast<size_t> (numSamples) * sizeof (float));

    // Runs also without a buffer, so that the generator moves the same way either way.
    processInPlace (out.data, out.data != nullptr ? numSamples : 0, sampleRate, params, rng, progress);

    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);
    return out.release (numSamples, sampleRate);
}

void MicroDriftModule::processInPlace (float* samples, int numSamples, int sampleRate, ModuleParams& params, Rng& rng,
                                       const ModuleProgressFn& progress)
{
    const ParamReader param (kMicroDriftParams, params, rng);
    // Resolution order, then the three phase draws, are part of the sound.
    const float detuneCents = param ("detune_cents");
    const float tremoloDepth = param ("tremolo_depth");
    const float stereoShiftMs = param ("stereo_shift_ms");
    const float intensity = param ("intensity");
    report (progress, 0.0f, kStage);

    const float phi1 = uniformFloat (rng) * 6.28318f;
    const float phi2 = uniformFloat (rng) * 6.28318f;
    const float phi3 = uniformFloat (rng) * 6.28318f;

    const int n = numSamples;
    if (samples != nullptr && n > 0)
        zeroNonFinite (samples, n);
    if (samples == nullptr || n <= 0 || sampleRate <= 0 || ! (intensity > 0.01f))
    {
        report (progress, 1.0f, kStage);
        return;
    }
    // The three stages each return false when cancelled. Each may wait for the stage
    // before it (from) and hand its own samples on (to): with both null they run one after
    // the other, exactly as when they run at once.
    const DriftChannel channel { samples, n, sampleRate, params };
    const int shift = stereoShiftMs > 0.01f ? saturateToInt (static_cast<float> (sampleRate) * stereoShiftMs / 1000.0f) : 0;
    const PitchWanderStage pitchWander (channel, detuneCents, intensity, phi1);
    const TremoloStage tremolo (channel, tremoloDepth, intensity, phi2);
    const DelayWanderStage delayWander (channel, shift, intensity, phi3);

    const bool wander = detuneCents > 0.1f, trembles = tremoloDepth > 0.001f, shifts = shift > 0 && shift < n / 2;
    const int stages = int { wander } + int { trembles } + int { shifts };
    // The stages follow one another sample by sample, so on a long buffer each can run on
    // a thread of its own a little behind the one before; every sample then meets the
    // same arithmetic in the same order. Progress is reported from one thread only, so
    // only a call without a progress callback runs them at once.
    // Finite settings also keep every read position a number, so reads only move forward.
    if (! progress && params.threads >= 2 && stages >= 2 && n >= kSplitMinSamples && std::isfinite (detuneCents)
        && std::isfinite (intensity))
    {
        if (runStagesAtOnce (
                n, params.threads, wander ? &pitchWander : nullptr, trembles ? &tremolo : nullptr, shifts ? &delayWander : nullptr))
            report (progress, 1.0f, kStage);
        return;
    }

    if (wander)
    {
        if (! pitchWander.run (nullptr))
            return;
        report (progress, 0.35f, kStage);
    }
    if (trembles)
    {
        if (! tremolo.run (nullptr, nullptr))
            return;
        report (progress, 0.7f, kStage);
    }
    if (shifts && ! delayWander.run (nullptr))
        return;

    report (progress, 1.0f, kStage);
}
} // namespace vantelo
