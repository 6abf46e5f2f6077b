// The stereo road: both channels through the chain (at once on two threads, or one after
// the other to save memory), one merged progress stream, the trim to the target length,
// and the mastering sequence over the finished pair.

#include "object/stereo_render.h"

#include "object/engine_impl.h"
#include "render/mastering.h"
#include "core/stereo_concurrency.h"
#include "dsp/sample_peak.h"
#include "vantelo/saturate.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <system_error>

namespace vantelo
{
namespace
{
/** One channel's view of the caller's progress callback. */
struct StereoProgressContext
{
    EngineProgressCallback callback;
    void* userData;
    float offset;
    float scale;
    std::mutex* mutex; // the engine's progress mutex while both channels run at once
};

void stereoProgressCallback (float fraction, const char* stage, void* context)
{
    const auto& c = *static_cast<StereoProgressContext*> (context);
    if (c.callback == nullptr)
        return;
    // The left channel never reports its own completion: no left report reaches 0.5.
    if (c.offset == 0.0f && fraction >= 1.0f)
        return;
    const float value = c.offset + c.scale * fraction;
    if (c.mutex != nullptr)
    {
        std::lock_guard<std::mutex> lock (*c.mutex);
        c.callback (value, stage, c.userData);
    }
    else
        c.callback (value, stage, c.userData);
}

/** Writes channel 0 back to its file and drops its pages (file-backed buffers only). */
void flushLeft (MmapAudioBuffer& buffer)
{
    float* left = buffer.channel (0);
    if (! buffer.fileBacked || left == nullptr || buffer.fds.empty() || buffer.fds[0] < 0)
        return;
    msync (left, buffer.bytesPerChannel, MS_SYNC);
    madvise (left, buffer.bytesPerChannel, MADV_DONTNEED);
}

/** Writes every file-backed channel back and lets the kernel evict its pages. A channel
    that fell back to anonymous memory is left alone: dropping its pages would zero it. */
void flushAll (MmapAudioBuffer& buffer)
{
    const auto onFile = [&buffer] (size_t i) {
        return buffer.channels[i] != nullptr && i < buffer.fds.size() && buffer.fds[i] >= 0;
    };
    for (size_t i = 0; i < buffer.channels.size() && buffer.fileBacked; ++i)
        if (onFile (i))
            msync (buffer.channels[i], buffer.bytesPerChannel, MS_SYNC);
    for (size_t i = 0; i < buffer.channels.size() && buffer.fileBacked; ++i)
        if (onFile (i))
            madvise (buffer.channels[i], buffer.bytesPerChannel, MADV_DONTNEED);
    for (size_t i = 0; i < buffer.channels.size() && buffer.fileBacked; ++i)
        if (onFile (i))
            madvise (buffer.channels[i], buffer.bytesPerChannel, MADV_SEQUENTIAL);
}
} // namespace

double restoreInputBalance (float* left, float* right, int64_t n, const float* inputLeft, const float* inputRight,
                            int64_t inputLength) noexcept
{
    const auto rms = [] (const float* x, int64_t count) {
        double sum = 0.0;
        for (int64_t i = 0; i < count; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        return count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
    };
    if (left == nullptr || right == nullptr || inputLeft == nullptr || inputRight == nullptr)
        return 0.0;
    // Four sums that never meet, each in its own order: the output's channels on two
    // threads, the shorter input's two one after the other on a third.
    double l = 0.0, r = 0.0, inL = 0.0, inR = 0.0;
    const bool worthIt = n >= (1 << 16);
    bothAtOnce (
        worthIt,
        [&] { l = rms (left, n); },
        [&] {
            bothAtOnce (
                worthIt,
                [&] { r = rms (right, n); },
                [&] {
                    inL = rms (inputLeft, inputLength);
                    inR = rms (inputRight, inputLength);
                });
        });
    if (! (l > 1e-6 && r > 1e-6 && inL > 1e-6 && inR > 1e-6))
        return 0.0;
    const double lean = 20.0 * std::log10 (l / r), inputLean = 20.0 * std::log10 (inL / inR);
    if (std::abs (lean) <= std::abs (inputLean) + kMaxExtraLeanDb)
        return 0.0;
    const double correction = inputLean - lean;
    const auto leftGain = static_cast<float> (std::pow (10.0, correction / 40.0));
    const auto rightGain = static_cast<float> (std::pow (10.0, -correction / 40.0));
    for (int64_t i = 0; i < n; ++i)
    {
        left[i] *= leftGain;
        right[i] *= rightGain;
    }
    std::fprintf (stderr,
                  "[Vantelo:Stereo] L/R balance: result %+.1f dB, input %+.1f dB → restored with L %+.2f / R %+.2f dB\n",
                  lean,
                  inputLean,
                  correction / 2.0,
                  -correction / 2.0);
    return correction;
}

float workingLevelGain (const float* left, const float* right, int64_t n) noexcept
{
    float peak = 0.0f;
    for (const float* x : { left, right })
        if (x != nullptr)
            peak = peakOf (x, n, peak);
    if (! (peak > 0.0f) || peak >= kWorkingPeak)
        return 1.0f;
    return std::min (kWorkingPeak / peak, std::pow (10.0f, kMaxWorkingGainDb / 20.0f));
}

StereoTarget stereoTarget (int sampleRate, float minutes, int64_t inputLength) noexcept
{
    // In 64 bits: 30 x a long input overflows an int.
    StereoTarget t;
    t.target = saturateToInt64 (static_cast<double> (static_cast<float> (sampleRate)) * (static_cast<double> (minutes) * 60.0));
    if (t.target <= 0)
        t.target = int64_t { 30 } * inputLength;
    t.chainMinutes = minutes;
    if (t.target > kMaxStereoTarget)
    {
        t.target = kMaxStereoTarget;
        if (minutes > 0.0f && sampleRate > 0)
            t.chainMinutes = static_cast<float> (static_cast<double> (t.target) / (60.0 * sampleRate));
    }
    t.capacity = saturateToInt (static_cast<double> (static_cast<float> (t.target) * 1.15f));
    return t;
}

int VanteloEngineImpl::renderStereoChannels (const std::vector<std::string>& chain, int chaos, int brightnessValue,
                                             const ParamRangeMap& ranges, float targetMinutes, uint64_t rngSeed,
                                             EngineProgressCallback progress, void* userData)
{
    const StereoTarget sizes = stereoTarget (sampleRate, targetMinutes, inputBuffer.getNumSamples());
    const int64_t target = sizes.target;
    const int capacity = sizes.capacity;
    const double sr = sampleRate;

    // A channel that cannot be mapped ends the generation here: nothing is rendered into,
    // or mastered on, a missing channel.
    if (! allocateOutput (capacity))
        return VANTELO_ERROR_INTERNAL;
    if (! tempDirectory.empty())
        std::fprintf (
            stderr,
            "[Vantelo:Stereo] Pre-allocated FILE-BACKED outputBuffer: %d ch x %d samples (%.1fs) — pages are clean/evictable\n",
            outputBuffer.numChannels,
            capacity,
            capacity / sr);
    else
        std::fprintf (stderr,
                      "[Vantelo:Stereo] Pre-allocated outputBuffer: %d ch x %d samples (%.1fs)\n",
                      outputBuffer.numChannels,
                      capacity,
                      capacity / sr);
    {
        std::lock_guard<std::mutex> lock (resolvedParamsMutex);
        resolvedParams.clear();
    }
    workingGain = workingLevelGain (inputBuffer.getReadPointer (0),
                                    inputBuffer.getReadPointer (std::min (1, inputBuffer.getNumChannels() - 1)),
                                    inputBuffer.getNumSamples())
        * lostSoundBoost;

    // The mastering needs the input's loudness: it is read on a core the chains leave idle
    // while they work on their short signals (joined on every way out of here).
    inputLoudness.measured = false;
    // Without a thread the mastering measures it itself.
    std::future<void> inputMeter = startHelper ([this] { measureInputLoudness(); });

    StereoProgressContext leftContext { progress, userData, 0.0f, 0.5f, &progressMutex };
    StereoProgressContext rightContext { progress, userData, 0.5f, 0.5f, &progressMutex };
    const auto runChannel = [&] (StereoProgressContext& context, int ch) {
        return applyChain (
            chain, chaos, brightnessValue, ranges, sizes.chainMinutes, rngSeed, stereoProgressCallback, &context, ch, false);
    };

    if (sequentialStereo)
    {
        std::fprintf (stderr, "[Vantelo:Stereo] Sequential mode (low RAM) — processing L then R\n");
        leftContext.mutex = rightContext.mutex = nullptr;
        const int left = runChannel (leftContext, 0);
        if (left != 0)
            return left;
        if (outputBuffer.fileBacked)
        {
            flushLeft (outputBuffer);
            std::fprintf (stderr, "[Vantelo:Stereo] Flushed L channel to disk — pages evictable\n");
        }
        const int right = runChannel (rightContext, 1);
        // A failed or cancelled channel ends the run here: writing the pages back to
        // their files would only hold up the return.
        if (right != 0)
            return right;
        if (outputBuffer.fileBacked)
        {
            flushAll (outputBuffer);
            std::fprintf (stderr, "[Vantelo:Stereo] Flushed + evicted all channels before mastering\n");
        }
    }
    else
    {
        std::fprintf (stderr, "[Vantelo:Stereo] Parallel mode — processing L+R concurrently\n");
        // Each channel's modules get half of the cores; restored however the channels end.
        struct ThreadShare
        {
            int& threads;
            ~ThreadShare() { threads = 0; }
        } share { channelThreads };
        channelThreads = threadsPerChannel (2);
        // The right channel on a helper thread, the left one here; both in turn here when
        // no thread can be started. Either channel's exception reaches us once both ended.
        int left = 0, right = 0;
        const auto runRight = [&] { right = runChannel (rightContext, 1); };
        bothAtOnce (true, runRight, [&] { left = runChannel (leftContext, 0); });
        if (left != 0)
            return left;
        if (right != 0)
            return right;
        if (outputBuffer.fileBacked)
        {
            flushAll (outputBuffer);
            std::fprintf (stderr, "[Vantelo:Stereo] Flushed + evicted both channels after parallel processing\n");
        }
    }

    if (target > 0 && target < outputBuffer.numSamples
        && target <= static_cast<int64_t> (outputBuffer.bytesPerChannel / sizeof (float)))
    {
        std::fprintf (stderr,
                      "[Vantelo:Stereo] Trimmed outputBuffer: %d → %d samples (%.2fs)\n",
                      outputBuffer.numSamples,
                      static_cast<int> (target),
                      static_cast<double> (target) / sr);
        outputBuffer.numSamples = static_cast<int> (target);
    }

    // Each channel is rendered alone, so no stage before this one sees both: a segment
    // whose balance is not the recording's, or a drone normalised to its own peak, can
    // leave one side far louder than the input had it. The mastering's trim corrects
    // half a decibel at most.
    restoreInputBalance (outputBuffer.channel (0),
                         outputBuffer.channel (1),
                         outputBuffer.numSamples,
                         inputBuffer.getReadPointer (0),
                         inputBuffer.getReadPointer (1),
                         inputBuffer.getNumSamples());
    return 0;
}

void VanteloEngineImpl::measureInputLoudness()
{
    const int inputChannels = std::min (2, inputBuffer.getNumChannels());
    for (int c = 0; c < 2; ++c)
        inputLoudness.channels[c] = c < inputChannels
            ? measureChannelLoudness (inputBuffer.getReadPointer (c), inputBuffer.getNumSamples(), sampleRate, &cancelFlag)
            : -100.0f;
    // A cancelled reading is no reading (a generation that goes on measures again).
    inputLoudness.measured = ! cancelRequested (&cancelFlag);
}

bool VanteloEngineImpl::masterStereoOutput (EngineProgressCallback progress, void* userData)
{
    MasteringHooks hooks;
    if (progress != nullptr)
        hooks.report = [progress, userData] (float fraction, const char* stage) { progress (fraction, stage, userData); };
    hooks.flush = [this] { flushAll (outputBuffer); };
    hooks.cancel = &cancelFlag;
    // The input as the chains heard it: its tone levels and loudness at the working level.
    const float gainDb = 20.0f * std::log10 (workingGain);
    SpectralProfile heard = inputProfile;
    for (float& band : heard.bands)
        band += gainDb;
    heard.low += gainDb;
    heard.mid += gainDb;
    heard.high += gainDb;
    if (! inputLoudness.measured)
        measureInputLoudness();
    inputLoudness.measured = false; // the next generation reads it again
    float loudest = std::max ({ -100.0f, inputLoudness.channels[0], inputLoudness.channels[1] });
    if (loudest > -100.0f)
        loudest += gainDb;
    return masterStereo ({ outputBuffer.channel (0), outputBuffer.channel (1), outputBuffer.numSamples, sampleRate },
                         workingGain == 1.0f ? inputProfile : heard,
                         brightness,
                         hooks,
                         loudest);
}
} // namespace vantelo
