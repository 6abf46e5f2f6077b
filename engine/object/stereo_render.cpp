// The stereo road: both channels through the chain (at once on two threads, or one after
// the other to save memory), one merged progress stream, the trim to the target length,
// and the mastering sequence over the finished pair.

#include "object/stereo_render.h"
#include "core/float_mode.h"

#include "object/engine_impl.h"
#include "render/loudness_meter.h"
#include "render/mastering.h"
#include "core/stereo_concurrency.h"
#include "dsp/sample_peak.h"
#include "vantelo/saturate.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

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
    const bool worthIt = n >= kSplitMinSamples;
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

LeanRange heardLeans (const float* left, const float* right, int64_t n, int sampleRate)
{
    const int64_t w = std::max (1, heardFrameLength (sampleRate));
    struct Window
    {
        double energy, lean;
    };
    std::vector<Window> windows;
    double total = 0.0;
    for (int64_t s = 0; s + w <= n; s += w)
    {
        double l = 0.0, r = 0.0;
        for (int64_t i = s; i < s + w; ++i)
        {
            l += static_cast<double> (left[i]) * left[i];
            r += static_cast<double> (right[i]) * right[i];
        }
        if (l + r <= 0.0)
            continue;
        const double lean = std::clamp (10.0 * std::log10 ((l + 1e-30) / (r + 1e-30)), -60.0, 60.0);
        windows.push_back ({ l + r, lean });
        total += l + r;
    }
    LeanRange range;
    if (windows.empty())
        return range;
    std::sort (windows.begin(), windows.end(), [] (const Window& a, const Window& b) { return a.energy > b.energy; });
    double held = 0.0;
    range = { windows.front().lean, windows.front().lean, true };
    for (const Window& window : windows)
    {
        if (held >= 0.9 * total)
            break;
        held += window.energy;
        range.low = std::min (range.low, window.lean);
        range.high = std::max (range.high, window.lean);
    }
    return range;
}

namespace
{
/** One pass of holdImageToTheTake: the windows measured, then the gains ridden. */
double holdImageOnce (float* left, float* right, int64_t n, int sampleRate, LeanRange take)
{
    constexpr int64_t kBlocks = 8; // 1.25-s blocks to a window
    const int64_t hop = static_cast<int64_t> (sampleRate) * 5 / 4, w = kBlocks * hop;
    if (left == nullptr || right == nullptr || ! take.valid || sampleRate <= 0 || n < w)
        return 0.0;
    // Each 1.25-s block's energy once (on two threads for a long pair); a window is eight.
    // Every sample counts: a tone whose period divides a sampling stride reads at one
    // phase only, and two sides that differ only in phase would read as a lean.
    const int64_t blocks = n / hop;
    std::vector<double> l (static_cast<size_t> (blocks)), r (static_cast<size_t> (blocks));
    const auto energies = [hop, blocks] (const float* x, std::vector<double>& e) {
        for (int64_t b = 0; b < blocks; ++b)
        {
            // Four sums that do not wait on each other.
            double sum[4] = {};
            int64_t i = b * hop;
            for (; i + 4 <= (b + 1) * hop; i += 4)
                for (int k = 0; k < 4; ++k)
                    sum[k] += static_cast<double> (x[i + k]) * x[i + k];
            for (; i < (b + 1) * hop; ++i)
                sum[0] += static_cast<double> (x[i]) * x[i];
            e[static_cast<size_t> (b)] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        }
    };
    bothAtOnce (
        n >= kSplitMinSamples, [&] { energies (left, l); }, [&] { energies (right, r); });

    // The gains at each window's centre.
    std::vector<int64_t> centres;
    std::vector<float> leftGains, rightGains;
    double largest = 0.0;
    int held = 0;
    for (int64_t b = 0; b + kBlocks <= blocks; ++b)
    {
        double sumL = 0.0, sumR = 0.0;
        for (int64_t k = b; k < b + kBlocks; ++k)
        {
            sumL += l[static_cast<size_t> (k)];
            sumR += r[static_cast<size_t> (k)];
        }
        double correction = 0.0;
        if (sumL > 1e-12 * static_cast<double> (w) && sumR > 1e-12 * static_cast<double> (w))
        {
            const double lean = 10.0 * std::log10 (sumL / sumR);
            // Never further out than it was: a window nearer the centre than the take is
            // left where it is (a one-sided take's ring spread by a reverb, say).
            correction = std::clamp (lean, std::min (take.low, 0.0) - kMaxWindowLeanDb, std::max (take.high, 0.0) + kMaxWindowLeanDb)
                - lean;
        }
        centres.push_back (b * hop + w / 2);
        leftGains.push_back (static_cast<float> (std::pow (10.0, correction / 40.0)));
        rightGains.push_back (static_cast<float> (std::pow (10.0, -correction / 40.0)));
        held += correction != 0.0;
        largest = std::abs (correction) > std::abs (largest) ? correction : largest;
    }
    if (held == 0)
        return 0.0;
    // A straight glide between the centres, held before the first and after the last.
    const auto ride = [&] (float* x, const std::vector<float>& gains) {
        const size_t last = centres.size() - 1;
        for (int64_t i = 0; i < std::min (n, centres.front()); ++i)
            x[i] *= gains.front();
        for (size_t k = 0; k < last; ++k)
        {
            const int64_t from = centres[k], to = centres[k + 1];
            const float step = (gains[k + 1] - gains[k]) / static_cast<float> (to - from);
            for (int64_t i = from; i < to; ++i)
                x[i] *= gains[k] + step * static_cast<float> (i - from);
        }
        for (int64_t i = centres[last]; i < n; ++i)
            x[i] *= gains.back();
    };
    bothAtOnce (
        n >= kSplitMinSamples, [&] { ride (left, leftGains); }, [&] { ride (right, rightGains); });
    std::fprintf (
        stderr,
        "[Vantelo:Stereo] L/R image: %d of %d 10-s windows leaned beyond the take's %+.1f..%+.1f dB → held, by up to %+.1f dB\n",
        held,
        static_cast<int> (centres.size()),
        take.low,
        take.high,
        largest);
    return largest;
}
} // namespace

double holdImageToTheTake (float* left, float* right, int64_t n, int sampleRate, LeanRange take)
{
    // A window next to a held one shares part of its gain glide, and may end a little
    // beyond the bound: a second look brings it back.
    const double first = holdImageOnce (left, right, n, sampleRate, take);
    if (first != 0.0)
        holdImageOnce (left, right, n, sampleRate, take);
    return first;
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
    const EngineFloatMode floatMode;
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
    workingGain = takeWorkingLevel() * lostSoundBoost;

    // The mastering needs the input's loudness: it is read on a core the chains leave idle
    // while they work on their short signals (joined on every way out of here).
    inputLoudness.measured = false;
    // Without a thread the mastering measures it itself.
    std::future<void> inputMeter = startHelper ([this] { measureInputLoudness(); });

    StereoProgressContext leftContext { progress, userData, 0.0f, 0.5f, &progressMutex };
    StereoProgressContext rightContext { progress, userData, 0.5f, 0.5f, &progressMutex };
    const auto runPair = [&] (bool atOnce, const std::function<void (int ch)>& afterChannel) {
        return applyChainPair (chain,
                               chaos,
                               brightnessValue,
                               ranges,
                               sizes.chainMinutes,
                               rngSeed,
                               stereoProgressCallback,
                               &leftContext,
                               stereoProgressCallback,
                               &rightContext,
                               atOnce,
                               afterChannel);
    };

    if (sequentialStereo)
    {
        std::fprintf (stderr, "[Vantelo:Stereo] Sequential mode (low RAM) — processing L then R\n");
        leftContext.mutex = rightContext.mutex = nullptr;
        // A failed or cancelled channel ends the run there: writing the pages back to
        // their files would only hold up the return.
        const int result = runPair (false, [this] (int ch) {
            if (ch == 0 && outputBuffer.fileBacked)
            {
                flushLeft (outputBuffer);
                std::fprintf (stderr, "[Vantelo:Stereo] Flushed L channel to disk — pages evictable\n");
            }
        });
        if (result != 0)
            return result;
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
        if (const int result = runPair (true, {}); result != 0)
            return result;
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
    holdImageToTheTake (
        outputBuffer.channel (0),
        outputBuffer.channel (1),
        outputBuffer.numSamples,
        sampleRate,
        heardLeans (inputBuffer.getReadPointer (0), inputBuffer.getReadPointer (1), inputBuffer.getNumSamples(), sampleRate));
    return 0;
}

void VanteloEngineImpl::measureInputLoudness()
{
    const int inputChannels = std::min (2, inputBuffer.getNumChannels());
    for (int c = 0; c < 2; ++c)
    {
        inputLoudness.channels[c] = c < inputChannels
            ? measureChannelLoudness (inputBuffer.getReadPointer (c), inputBuffer.getNumSamples(), sampleRate, &cancelFlag)
            : kSilenceLineLufs;
    }
    // A cancelled reading is no reading (a generation that goes on measures again).
    inputLoudness.measured = ! cancelRequested (&cancelFlag);
}

std::optional<float> VanteloEngineImpl::masterStereoOutput (EngineProgressCallback progress, void* userData)
{
    const EngineFloatMode floatMode;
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
    float loudest = std::max ({ kSilenceLineLufs, inputLoudness.channels[0], inputLoudness.channels[1] });
    // How far the take stands over its floor bounds the raise as it holds the law's target:
    // one reading of it, the law's, read before the chains.
    const float soundOverFloor = takeLevel.soundOverFloorDb;
    // A take beyond the working level's reach is read at its working level, which may lie
    // under the meter's line for silence where the take does: read as that line, a take's
    // raise would turn from the lift over its input to the bound kept for its floor where
    // it crosses the line, and a copy a decibel quieter would come out decibels quieter.
    const int inputChannels = std::min (2, inputBuffer.getNumChannels());
    const bool readUnderSilence = takeLevel.beyondReachDb > 0.0f;
    if (readUnderSilence && loudest <= kSilenceLineLufs)
    {
        loudest = -200.0f;
        for (int c = 0; c < inputChannels; ++c)
            loudest = std::max (
                loudest, measureChannelLevelUnderSilence (inputBuffer.getReadPointer (c), inputBuffer.getNumSamples(), sampleRate));
    }
    if (loudest > kSilenceLineLufs || readUnderSilence)
        loudest += gainDb;
    return masterStereo ({ outputBuffer.channel (0), outputBuffer.channel (1), outputBuffer.numSamples, sampleRate },
                         workingGain == 1.0f ? inputProfile : heard,
                         brightness,
                         hooks,
                         loudest,
                         soundOverFloor,
                         takeLevel.underTargetDb);
}
} // namespace vantelo
