#include "modules/modulation/micro_drift.h"
#include "modules/modulation/modulation_dsp.h"
#include "dsp/float_pow2.h"
#include "dsp/float_sine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

namespace vantelo
{
namespace
{
constexpr const char* kStage = "micro_drift";

// Control values are made a block at a time: the sines of a whole block come from
// sinesOfStretch, which gives exactly the library's sine rounded to float for a fraction
// of its cost, and the per-sample loops below keep the arithmetic and its order unchanged.
constexpr int kBlock = 256;
constexpr int kStretch = 64; // the most arguments sinesOfStretch takes at once

/** Two slow sines mixed by their weights into a bipolar control value in -1..1. Each
    phase is kept in double precision: over an hour of audio a float phase would lose the
    tiny per-sample increment of a 0.02 Hz oscillator. */
class DriftPair
{
public:
    DriftPair (float rateA, float phaseA, float weightA, float rateB, float phaseB, float weightB, int sampleRate)
        : phaseA (phaseA), phaseB (phaseB), stepA (step (rateA, sampleRate)), stepB (step (rateB, sampleRate)), wa (weightA),
          wb (weightB)
    {
    }

    /** The next count control values (count at most kBlock); each oscillator gives the
        sine of its phase before the phase steps on. */
    void fill (float* out, int count) noexcept
    {
        double argA[kBlock], argB[kBlock];
        // Both phases step side by side: each step waits for the one before it, and two
        // independent chains keep the processor busy while they do.
        for (int j = 0; j < count; ++j)
        {
            argA[j] = phaseA;
            argB[j] = phaseB;
            phaseA = wrapped (phaseA + stepA);
            phaseB = wrapped (phaseB + stepB);
        }
        float sineA[kBlock];
        for (int start = 0; start < count; start += kStretch)
        {
            const int n = std::min (kStretch, count - start);
            sinesOfStretch (argA + start, sineA + start, n);
            sinesOfStretch (argB + start, out + start, n);
        }
        for (int j = 0; j < count; ++j)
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

    /** The wrap is a fixed constant slightly off a whole number of cycles; the jump it
        causes once every few hours of audio is far below hearing. */
    static double wrapped (double phase) noexcept { return phase > 62831.853 ? phase - 62831.853 : phase; }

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

    float at (int index) const noexcept { return ring[static_cast<size_t> (index) & mask]; }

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
} // namespace

ModuleResult MicroDriftModule::process (const float* input,
                                        int numSamples,
                                        int sampleRate,
                                        ModuleParams& params,
                                        Rng& rng,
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

void MicroDriftModule::processInPlace (float* samples,
                                       int numSamples,
                                       int sampleRate,
                                       ModuleParams& params,
                                       Rng& rng,
                                       const ModuleProgressFn& progress)
{
    // Resolution order, then the three phase draws, are part of the sound.
    const float detuneCents = getParamValue ("detune_cents", params, 1.5f, 4.0f, rng);
    const float tremoloDepth = getParamValue ("tremolo_depth", params, 0.005f, 0.02f, rng);
    const float stereoShiftMs = getParamValue ("stereo_shift_ms", params, 0.1f, 0.5f, rng);
    const float intensity = getParamValue ("intensity", params, 0.5f, 1.0f, rng);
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
    const int last = n - 1;

    // The three stages below each return false when cancelled. Each may wait for the
    // stage before it (from) and hand its own samples on (to): with both null they run
    // one after the other, exactly as when they run at once.

    const auto pitchWander = [&] (StageFront* to) {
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
        float ratio[kBlock];
        for (int start = 0, block = 1; start < n; start += kBlock, ++block)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            lfo.fill (ratio, count);
            // The rate ratios first, in a loop of their own: the library calls it may
            // make would otherwise push every value of the read loop out of registers.
            for (int j = 0; j < count; ++j)
                ratio[j] = pow2AsFloat (ratio[j] * detuneCents * intensity / 1200.0f);
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                offset += static_cast<double> (ratio[j] - 1.0f);
                const double position = static_cast<double> (i) + offset;
                pending.put (i, committed, readAt (samples, last, position));
                // No later read reaches below floor (position); for a whole number k,
                // k < floor (p) is k + 1 <= p, which needs no rounding.
                while (committed <= i && static_cast<double> (committed + 1) <= position)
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
    };

    const auto tremolo = [&] (StageFront* from, StageFront* to) {
        DriftPair lfo (0.037f, phi2, 0.5f, 0.037f * 1.7320508f, phi2 + 0.7f, 0.5f, sampleRate);
        const float depth = tremoloDepth * intensity;
        float x[kBlock];
        for (int start = 0, block = 1; start < n; start += kBlock, ++block)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            if (from != nullptr && ! from->reach (start + count))
                return false;
            lfo.fill (x, count);
            for (int j = 0; j < count; ++j)
                samples[start + j] *= 1.0f - x[j] * depth;
            // Only an absurd stored depth can overflow the gain; such samples fall silent.
            zeroNonFinite (samples + start, count);
            if (to != nullptr && block % kBlocksPerHandOver == 0)
                to->advance (start + count);
        }
        return true;
    };

    const int shift = stereoShiftMs > 0.01f ? saturateToInt (static_cast<float> (sampleRate) * stereoShiftMs / 1000.0f) : 0;
    const auto delayWander = [&] (StageFront* from) {
        // Reads stay within swing x intensity samples of the current one (the float
        // product bounds every rounded delay below), so only the originals of that many
        // recent samples are kept aside before being overwritten.
        const float swing = static_cast<float> (shift);
        const double reach = std::ceil (static_cast<double> (swing * intensity)) + 2.0;
        const int ringSize = static_cast<int> (std::min (reach, static_cast<double> (n) + 2.0));
        std::vector<float> ring (static_cast<size_t> (ringSize));
        // Sample i keeps its original in slot i mod ringSize; the slot is counted
        // along with i instead of being found by a division on every read.
        int slot = 0;
        auto original = [&] (int k, int current) noexcept {
            if (k >= current)
                return samples[k];
            int s = slot - (current - k);
            if (s < 0)
                s += ringSize;
            return ring[static_cast<size_t> (s)];
        };
        DriftPair lfo (0.019f, phi3, 0.6f, 0.019f * 1.618034f, phi3 + 2.1f, 0.4f, sampleRate);
        float x[kBlock];
        for (int start = 0; start < n; start += kBlock)
        {
            if (cancelRequestedAt (start, params))
                return false;
            const int count = std::min (kBlock, n - start);
            // A block reads up to ringSize samples past its end, and the last sample
            // when a read runs past the end.
            if (from != nullptr && ! from->reach (static_cast<int> (std::min<int64_t> (n, int64_t { start } + count + ringSize))))
                return false;
            lfo.fill (x, count);
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const float d = x[j] * swing * intensity;
                const double p = static_cast<double> (i) + static_cast<double> (d);
                float value;
                if (! (p >= 0.0))
                    value = original (0, i);
                else if (p > static_cast<double> (last))
                    value = samples[last];
                else
                {
                    const auto k = static_cast<int> (p);
                    const float f = static_cast<float> (p - static_cast<double> (k));
                    value = (1.0f - f) * original (k, i) + f * original (std::min (k + 1, last), i);
                }
                ring[static_cast<size_t> (slot)] = samples[i];
                samples[i] = value;
                if (++slot == ringSize)
                    slot = 0;
            }
        }
        return true;
    };

    const bool wander = detuneCents > 0.1f, trembles = tremoloDepth > 0.001f, shifts = shift > 0 && shift < n / 2;
    const int stages = int { wander } + int { trembles } + int { shifts };
    // The stages follow one another sample by sample, so on a long buffer each can run on
    // a thread of its own a little behind the one before; every sample then meets the
    // same arithmetic in the same order. Progress is reported from one thread only, so
    // only a call without a progress callback runs them at once.
    // Finite settings also keep every read position a number, so reads only move forward.
    if (! progress && params.threads >= 2 && stages >= 2 && n >= (1 << 16) && std::isfinite (detuneCents) && std::isfinite (intensity))
    {
        StageFront afterWander, afterTremolo;
        StageFront* const intoDelay = trembles ? &afterTremolo : (wander ? &afterWander : nullptr);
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
        if (wander)
            work.push_back ([&] { return handingOn (afterWander, [&] { return pitchWander (&afterWander); }); });
        if (trembles)
            work.push_back ([&] {
                return handingOn (afterTremolo, [&] { return tremolo (wander ? &afterWander : nullptr, &afterTremolo); });
            });
        if (shifts)
            work.push_back ([&] { return delayWander (intoDelay); });
        // Stages 2 .. helpers + 1 on helper threads, the rest here in order.
        const int helpers = std::min (stages, params.threads) - 1;
        std::vector<std::future<bool>> running;
        for (int h = 1; h <= helpers; ++h)
        {
            try
            {
                running.push_back (std::async (std::launch::async, work[static_cast<size_t> (h)]));
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
        bool done = work[0]();
        for (size_t k = running.size() + 1; k < work.size(); ++k)
            done = work[k]() && done; // each waits for the one before or gives up with it
        for (auto& r : running)
            done = r.get() && done;
        if (! done)
            return;
        report (progress, 1.0f, kStage);
        return;
    }

    if (wander)
    {
        if (! pitchWander (nullptr))
            return;
        report (progress, 0.35f, kStage);
    }
    if (trembles)
    {
        if (! tremolo (nullptr, nullptr))
            return;
        report (progress, 0.7f, kStage);
    }
    if (shifts && ! delayWander (nullptr))
        return;

    report (progress, 1.0f, kStage);
}
} // namespace vantelo
