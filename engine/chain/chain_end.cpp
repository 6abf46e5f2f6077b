// The chain end: the duration correction towards the target, the finaliser, fades and
// the soft limit, into the output channel.

#include "chain/chain_end.h"

#include "core/module_registry.h"
#include "core/stereo_concurrency.h"
#include "dsp/dsp_guards.h"
#include "dsp/end_fade.h"
#include "dsp/signal_analysis.h"
#include "dsp/sound_presence.h"
#include "modules/spectral/paulstretch.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vantelo
{
namespace
{
/** Stretches in into out (at most capacity samples) when the module is Paulstretch;
    -1 when it cannot stretch into a caller's buffer. */
int stretchInto (ModuleBase& module, float* out, int capacity, const float* in, int n, int sr, ModuleParams& params, Rng& rng,
                 const ModuleProgressFn& progress)
{
    if (auto* stretch = dynamic_cast<PaulstretchModule*> (&module))
        return stretch->processInto (out, capacity, in, n, sr, params, rng, progress);
    return -1;
}

/** The channels one time map is decided for: one, or both channels of a stereo take.
    Their level is read as the louder channel's, and every cut and gain falls on all of
    them alike, so that the two channels of one sound stay one image. The louder rather
    than their mean: a take the same on both sides, or silent on one, is measured as its
    one sounding channel alone would be. */
using Channels = std::span<float* const>;

/** The RMS of count samples from `from` on the louder of the channels. */
float channelsRms (Channels x, int from, int count)
{
    float louder = 0.0f;
    for (const float* c : x)
        louder = std::max (louder, rmsOf (c + from, count));
    return louder;
}

/** Where the content of x ends: the end of the last 0.1-s window at or above 18 % of the
    middle third's median level (at least 0.008), but never before 70 % of the buffer; n
    when there is no quiet tail. body and thr receive the two levels. */
int contentEnd (Channels x, int n, int sr, float& body, float& thr)
{
    const int w = std::max (1, saturateToInt (0.1f * static_cast<float> (sr)));
    std::vector<float> levels;
    // Two thirds of the count in 64 bits: doubling a long buffer's count overflows an int.
    const int b = static_cast<int> (2 * static_cast<int64_t> (n) / 3);
    for (int s = n / 3; s + w <= b; s += w)
        levels.push_back (channelsRms (x, s, w));
    body = 0.003f;
    thr = 0.008f;
    if (! levels.empty())
    {
        std::sort (levels.begin(), levels.end());
        body = levels[levels.size() / 2];
        if (! (body > 0.008f))
            body = 0.008f;
        thr = 0.18f * body;
        if (! (thr > 0.008f))
            thr = 0.008f;
    }
    int e = n;
    while (e >= 1)
    {
        const int a = std::max (e - w, 0);
        if (channelsRms (x, a, e - a) >= thr)
            break;
        e -= w;
    }
    const int end = e >= 1 ? e : n;
    return std::min (n, std::max (saturateToInt (static_cast<double> (n) * 0.7), end));
}

/** Whether the first n samples of x reach length only through a tail that dies away: the
    content ends before `before`, and the last 0.1 s ahead of the closing fade (3.5 s) lies
    40 dB or more under the body. A delay's or a reverb's echoes running on after the
    sound can carry a chain output to about its target; kept as content, they play as a
    near-silent stretch before the fade. A tail still audible there is the sound's own. */
bool diesAwayBeforeTheEnd (Channels x, int n, int sr, int before)
{
    float body, thr;
    if (contentEnd (x, n, sr, body, thr) >= before)
        return false;
    const int w = std::max (1, saturateToInt (0.1f * static_cast<float> (sr)));
    const int fadeStart = n - endFadeLength (n, static_cast<float> (sr));
    return fadeStart >= w && channelsRms (x, fadeStart - w, w) < 0.01f * body;
}

/** Trims a quiet tail (at most 30 % of the buffer) measured against the body's level. */
void trimQuietTail (Channels x, int& n, int sr)
{
    float body, thr;
    const int newLen = contentEnd (x, n, sr, body, thr);
    if (newLen >= n)
        return;
    const int fade = std::min (newLen / 20, saturateToInt (0.2f * static_cast<float> (sr)));
    if (fade > 0)
        for (float* c : x)
            fadeOutBefore (c, newLen, fade);
    std::fprintf (stderr,
                  "[Vantelo:Chain] DURATION: trimmed tail %.2fs → %.2fs (removed %.2fs, body=%.4f thr=%.4f)\n",
                  seconds (n, sr),
                  seconds (newLen, sr),
                  seconds (n - newLen, sr),
                  body,
                  thr);
    n = newLen;
}

/** Raises a long quiet intro (more than 4.5 s) towards the body level, never cutting. */
void levelIntro (Channels x, int n, int sr)
{
    const int block = std::max (1, saturateToInt (0.5f * static_cast<float> (sr)));
    const int B = n / block;
    if (B <= 7)
        return;
    std::vector<float> blockRms (static_cast<size_t> (B));
    for (int k = 0; k < B; ++k)
    {
        float louder = 0.0f;
        for (const float* c : x)
        {
            double sum = 0.0;
            for (int i = k * block; i < (k + 1) * block; ++i)
                sum += static_cast<double> (c[i]) * c[i];
            louder = std::max (louder, static_cast<float> (std::sqrt (sum / block)));
        }
        blockRms[static_cast<size_t> (k)] = louder;
    }
    std::vector<float> sorted = blockRms;
    std::sort (sorted.begin(), sorted.end());
    const float p75 = sorted[static_cast<size_t> ((3 * B) / 4)];
    const float half = 0.5f * p75;

    int j = -1;
    for (int k = 0; k + 1 < B; ++k)
        if (blockRms[static_cast<size_t> (k)] >= half && blockRms[static_cast<size_t> (k + 1)] >= half)
        {
            j = k;
            break;
        }
    if (j <= 9)
        return;

    std::vector<float> gains (static_cast<size_t> (j));
    for (int k = 0; k < j; ++k)
    {
        const float r = blockRms[static_cast<size_t> (k)];
        gains[static_cast<size_t> (k)] = r <= 0.02f * p75 ? 4.0f : std::clamp (p75 / r, 1.0f, 4.0f);
    }
    std::vector<float> smoothed (static_cast<size_t> (j));
    for (int k = 0; k < j; ++k)
    {
        float five[5];
        for (int d = -2; d <= 2; ++d)
            five[d + 2] = gains[static_cast<size_t> (std::clamp (k + d, 0, j - 1))];
        std::nth_element (five, five + 2, five + 5);
        smoothed[static_cast<size_t> (k)] = five[2];
    }
    int boosted = 0;
    const int end = j * block;
    for (int i = 0; i < end; ++i)
    {
        const float pos = static_cast<float> (i) / static_cast<float> (block) - 0.5f;
        float gain;
        if (pos < 0.0f)
            gain = smoothed[0];
        else
        {
            const int k = std::min (static_cast<int> (std::floor (pos)), j - 1);
            const float frac = pos - static_cast<float> (k);
            gain = (1.0f - frac) * smoothed[static_cast<size_t> (k)]
                + frac * smoothed[static_cast<size_t> (std::min (k + 1, j - 1))];
        }
        for (float* c : x)
            c[i] *= gain;
        if (gain > 1.05f)
            ++boosted;
    }
    std::fprintf (
        stderr,
        "[Vantelo:Chain] DURATION: intro leveler — body@%.1fs, %.1f%% boosted (offline 2-pass, max +12dB, asymmetric)\n",
        seconds (end, sr),
        boosted * 100.0 / end);
}

/** Softens loud swells: a 2:1 reduction of a slow power envelope above 1.5 x its mean. */
void smoothEnvelope (Channels x, int n, int sr)
{
    const float rise = std::exp (-1.0f / static_cast<float> (sr));
    const float fall = std::exp (-1.0f / (3.0f * static_cast<float> (sr)));
    LargePageVector<float> r (static_cast<size_t> (n));
    float env = 0.0f;
    double sum = 0.0;
    int counted = 0;
    const float* a = x[0];
    const float* b = x.size() > 1 ? x[1] : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float q = b == nullptr ? a[i] * a[i] : std::max (a[i] * a[i], b[i] * b[i]);
        const float c = env < q ? rise : fall;
        env = env * c + q * (1.0f - c);
        r[static_cast<size_t> (i)] = std::sqrt (env);
        if (r[static_cast<size_t> (i)] > 1e-5f)
        {
            sum += r[static_cast<size_t> (i)];
            ++counted;
        }
    }
    if (counted == 0)
        return;
    const float mean = static_cast<float> (sum / counted);
    const float thr = 1.5f * mean;
    int attenuated = 0;
    for (int i = 0; i < n; ++i)
        if (r[static_cast<size_t> (i)] > thr)
        {
            const float gain = 1.0f / std::sqrt (r[static_cast<size_t> (i)] / thr);
            for (float* c : x)
                c[i] *= gain;
            ++attenuated;
        }
    std::fprintf (stderr,
                  "[Vantelo:Chain] DURATION: envelope smoothing meanRMS=%.4f thr=%.4f (attenuated %.1f%%)\n",
                  mean,
                  thr,
                  attenuated * 100.0 / n);
}

/** Loops a very short buffer up to length lp with linear crossfades of xf samples, so
    that the correction never has to stretch more than 50 times. */
bool preLoop (MmapVector& work, int& n, int lp, int xf)
{
    MmapVector looped (lp);
    if (looped.data == nullptr)
        return false;
    int written = std::min (n, lp);
    std::memcpy (looped.data, work.data, static_cast<size_t> (written) * sizeof (float));
    while (written < lp)
    {
        const int start = written - xf;
        int k = 0;
        for (; k < n && start + k < lp; ++k)
        {
            float& dst = looped.data[start + k];
            if (k < xf)
            {
                const float t = static_cast<float> (k) / static_cast<float> (xf);
                dst = t * work.data[k] + (1.0f - t) * dst;
            }
            else
                dst = work.data[k];
        }
        written = start + k;
    }
    work = std::move (looped);
    n = lp;
    return true;
}

/** Rises from 0 to 1 over f samples along a logistic curve, on both ends of x. */
void sCurveFade (float* x, int n, int f)
{
    for (int k = 0; k < f; ++k)
    {
        const float g = (1.0f / (1.0f + std::exp (-(12.0f * static_cast<float> (k) / static_cast<float> (f) - 6.0f))) - 0.002472623f)
            / 0.9950548f;
        x[k] *= g;
        x[n - 1 - k] *= g;
    }
}

/** The finaliser's generator: hashed without the mixing step of the module generators. */
Rng finaliserRng (uint64_t rngSeed, int ch)
{
    return Rng (fnv1a (std::to_string (rngSeed) + ":micro_drift:99:" + std::to_string (ch)));
}

bool chainHas (const std::vector<std::string>& chain, const char* id)
{
    return std::find (chain.begin(), chain.end(), id) != chain.end();
}

/** The chain end after the duration correction stretched straight into the output:
    the finaliser, the closing fade and the soft limit, in place. */
int finishCorrected (ChainRun& run, int N, int stretchedFrom)
{
    std::fprintf (stderr,
                  "[Vantelo:Chain] DURATION: paulstretch correction → %.2fs (direct-to-mmap, saved ~%d MB)\n",
                  seconds (N, run.sr),
                  static_cast<int> ((static_cast<int64_t> (stretchedFrom) * 4) >> 20));
    if (run.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    float* out = run.outputFor (N);
    if (N > 0 && ! chainHas (run.chain, "micro_drift"))
        if (auto drift = ModuleRegistry::create ("micro_drift"))
            if (auto* inPlace = dynamic_cast<InPlaceProcessor*> (drift.get()))
            {
                ModuleParams params;
                params.chaos = 50;
                params.cancel = run.host.cancel;
                // Its three stages follow one another through the samples, each on a thread
                // of its own where it may have one (the same samples on any number). The two
                // light ones mostly wait on the pitch wander, so where there is a third core
                // a third thread takes the delay wander off the end of the pass for little
                // more processor time, also when the channel's share of the cores is two.
                params.threads = std::max (run.threads, std::min (3, availableCores()));
                Rng rng = finaliserRng (run.rngSeed, run.ch);
                inPlace->processInPlace (out, N, run.sr, params, rng, {});
                std::fprintf (stderr, "[Vantelo:Chain] Applied micro_drift finalizer in-place (position 99)\n");
            }
    sCurveFade (out, N, endFadeLength (N, static_cast<float> (run.sr)));
    if (run.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    if (N > 0) // what follows its high-pass on a second thread where the channel has one
        softLimit (out, N, run.host.sampleRate, run.host.cancel, run.threads >= 2);
    if (run.cancelled()) // the limit stops part-way when cancelled
        return VANTELO_GENERATE_CANCELLED;
    std::fprintf (stderr,
                  "[Vantelo:Chain] === CHAIN DONE (direct-to-mmap) === %d samples (%.2fs) ch=%d\n",
                  N,
                  seconds (N, run.sr),
                  run.outputIndex());
    if (run.progress != nullptr)
        run.progress (0.95f, "Mastering", run.userData);
    return 0;
}

/** The chain output written as it is, cut or padded to the target: the diagnostic that
    leaves out the duration correction. 0 or VANTELO_ERROR_INTERNAL. */
int writeUncorrected (ChainRun& run, int T, float targetSec)
{
    MmapAudioBuffer& outputBuffer = run.host.output;
    std::fprintf (stderr,
                  "[Vantelo:Chain] DEBUG BYPASS: writing chain output %.2fs directly (target %.2fs — file will be short)\n",
                  seconds (run.n, run.sr),
                  static_cast<double> (targetSec));
    const int L = outputBuffer.numSamples;
    if ((L == 0 || (run.ch == 0 && L < T)) && ! run.host.allocateOutput (T, false))
        return VANTELO_ERROR_INTERNAL;
    // Never past the channel's end, whoever allocated it.
    const int limit = std::min (T, outputBuffer.numSamples);
    float* out = run.outputFor (limit);
    const int copied = std::min (run.n, limit);
    std::memcpy (out, run.work.data, static_cast<size_t> (copied) * sizeof (float));
    std::fill (out + copied, out + limit, 0.0f);
    return 0;
}

/** The duration correction's stretch of one channel, after the passes its time map
    shares: Paulstretch to the target, straight into the output channel when it can be,
    its read positions tested for sound on heard (the pair's, or null for the channel's
    own). As stretchToTarget. */
std::optional<int> stretchChannel (ChainRun& run, int T, const float* heard)
{
    MmapAudioBuffer& outputBuffer = run.host.output;
    const float sr = static_cast<float> (run.sr);
    ModuleParams bundle;
    bundle.stretchFactor = static_cast<float> (T) / static_cast<float> (run.n);
    bundle.windowSizeSec = 0.35f;
    bundle.segmentDurationSec = static_cast<float> (run.n) / sr;
    bundle.wholeInput = true;
    bundle.readsInOrder = run.host.fillsToTheEnd;
    bundle.chaos = 50;
    bundle.brightness = 0;
    bundle.threads = run.threads;
    bundle.cancel = run.host.cancel;
    bundle.heardFrom = heard;
    Rng correctionRng (static_cast<uint32_t> (run.rngSeed + 99999u));
    ModuleProgressFn adjusting;
    if (run.progress != nullptr)
        adjusting = [&run] (float f, const char*) { run.progress (0.9f + 0.09f * f, "Adjusting duration...", run.userData); };

    auto stretch = ModuleRegistry::create ("paulstretch");
    if (stretch != nullptr)
    {
        const int L = outputBuffer.numSamples;
        if ((L == 0 || (run.ch == 0 && L < T)) && ! run.host.allocateOutput (T, true))
            return VANTELO_ERROR_INTERNAL;
        const int capacity = std::min (T, outputBuffer.numSamples);

        MmapVector inputCopy (run.n);
        if (inputCopy.data == nullptr)
            std::fprintf (stderr, "[Vantelo:Chain] WARNING: mmap failed for input copy, using fallback path\n");
        else
        {
            std::memcpy (inputCopy.data, run.work.data, static_cast<size_t> (run.n) * sizeof (float));
            const int copied = run.n;
            run.work.reset();
            // A channel nobody wrote since it was mapped (the stereo road maps
            // both before either runs) already reads as zeros: writing them would
            // only fault every page in before the stretch writes it anyway.
            const bool untouched = outputBuffer.untouched (run.outputIndex());
            float* out = run.outputFor (capacity);
            if (! untouched)
                std::fill (out, out + capacity, 0.0f);
            const int N = stretchInto (*stretch, out, capacity, inputCopy.data, copied, run.sr, bundle, correctionRng, adjusting);
            inputCopy.reset();
            if (N >= 0)
                return finishCorrected (run, std::min (N, capacity), copied);
            return VANTELO_ERROR_INTERNAL;
        }

        // Fallback: stretch through the module contract, then finish as usual.
        ResultHolder stretched { stretch->process (run.work.data, run.n, run.sr, bundle, correctionRng, adjusting) };
        const int M = stretched.result.data != nullptr ? stretched.result.numSamples : 0;
        if (run.cancelled())
            return VANTELO_GENERATE_CANCELLED;
        if (M > 0)
        {
            adopt (run.work, stretched.result);
            if (M > T)
            {
                const int fade = std::min ({ saturateToInt (0.5f * sr), M - T + 1, T });
                fadeOutBefore (run.work.data, T, fade);
                run.n = T;
            }
            else
                run.n = M;
            std::fprintf (stderr, "[Vantelo:Chain] DURATION: paulstretch correction → %.2fs (fallback)\n", seconds (run.n, run.sr));
        }
        else
            std::fprintf (
                stderr, "[Vantelo:Chain] DURATION: paulstretch correction failed, keeping %.2fs\n", seconds (run.n, run.sr));
    }
    return std::nullopt;
}

/** The duration correction's passes that every channel of one time map shares, ahead
    of each channel's stretch to the target: the quiet tail, intro and envelope evened out
    from all of them and alike on each, a pre-loop for extreme ratios, and for a pair what
    the stretches test for sound (into heard). 0, or why the run ends here. */
int prepareStretch (std::span<ChainRun* const> runs, int T, float targetSec, MmapVector& heard)
{
    ChainRun& first = *runs[0];
    std::vector<float*> works;
    for (ChainRun* run : runs)
        works.push_back (run->work.data);

    // Each of these passes over the whole buffer: look between them.
    int n = first.n;
    trimQuietTail (works, n, first.sr);
    for (ChainRun* run : runs)
        run->n = n;
    if (first.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    levelIntro (works, n, first.sr);
    if (first.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    smoothEnvelope (works, n, first.sr);
    if (first.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    std::fprintf (stderr,
                  "[Vantelo:Chain] DURATION: output %.2fs < target %.2fs, applying paulstretch correction (%.2fx)\n",
                  seconds (n, first.sr),
                  static_cast<double> (targetSec),
                  static_cast<double> (static_cast<float> (T) / static_cast<float> (n)));

    if (static_cast<float> (T) / static_cast<float> (n) > 100.0f)
    {
        const int lp = T / 50;
        const int xf = endFadeLength (n, static_cast<float> (first.sr));
        for (ChainRun* run : runs)
            if (! preLoop (run->work, run->n, lp, xf))
                return VANTELO_ERROR_INTERNAL;
        std::fprintf (stderr,
                      "[Vantelo:Chain] DURATION: pre-looped to %.2fs, correction now %.2fx\n",
                      seconds (lp, first.sr),
                      static_cast<double> (static_cast<float> (T) / static_cast<float> (lp)));
    }
    // The two channels of a take read the same places of their sound.
    if (runs.size() == 2)
        heard = hearingOfPair (runs[0]->work.data, runs[1]->work.data, runs[0]->n);
    return 0;
}

/** The chain end at the chain output's own length: the finaliser, the mono result's
    S-curve fades, the soft limit and the copy into the output channel (mapped here, of
    length samples or else the output's own, when no one mapped it yet). */
int finishAtLength (ChainRun& run, bool wantsFinaliser, bool monoFade, int length)
{
    MmapAudioBuffer& outputBuffer = run.host.output;
    const float sr = static_cast<float> (run.sr);
    if (wantsFinaliser && run.n > 0)
        if (auto drift = ModuleRegistry::create ("micro_drift"))
        {
            ModuleParams params;
            params.chaos = 50;
            params.cancel = run.host.cancel;
            Rng rng = finaliserRng (run.rngSeed, run.ch);
            ResultHolder finished { drift->process (run.work.data, run.n, run.sr, params, rng, {}) };
            if (finished.result.data != nullptr && finished.result.numSamples > 0)
            {
                run.n = finished.result.numSamples;
                adopt (run.work, finished.result);
                std::fprintf (stderr, "[Vantelo:Chain] Applied micro_drift finalizer (position 99)\n");
            }
        }
    if (monoFade && run.n > 0)
        sCurveFade (run.work.data, run.n, endFadeLength (run.n, sr));
    if (run.cancelled())
        return VANTELO_GENERATE_CANCELLED;
    if (run.n > 0)
    {
        softLimit (run.work.data, run.n, run.host.sampleRate, run.host.cancel, run.threads >= 2);
        if (run.cancelled()) // the limit stops part-way when cancelled
            return VANTELO_GENERATE_CANCELLED;
        int L = outputBuffer.numSamples;
        if (L == 0)
        {
            L = length > 0 ? length : run.n;
            if (! run.host.allocateOutput (L, true))
                return VANTELO_ERROR_INTERNAL;
        }
        float* out = run.outputFor (L);
        if (L < run.n)
        {
            const int fade = std::min ({ saturateToInt (0.5f * sr), run.n - L + 1, L });
            fadeOutBefore (run.work.data, L, fade);
        }
        const int copied = std::min (L, run.n);
        std::memcpy (out, run.work.data, static_cast<size_t> (copied) * sizeof (float));
        std::fill (out + copied, out + L, 0.0f);
        std::fprintf (
            stderr, "[Vantelo:Chain] === CHAIN DONE === %d samples (%.2fs) ch=%d\n", L, seconds (L, run.sr), run.outputIndex());
    }
    if (run.progress != nullptr)
        run.progress (0.95f, "Mastering", run.userData);
    return 0;
}

/** Gives every run the longest run's length: one time map needs one length. A spatial
    module's own draws (a delay's or a reverb's tail) can end the two channels of a take
    apart; the shorter is padded with the silence its tail would have decayed into, so no
    sound of the other is cut. False when memory ran out. */
bool equaliseLengths (std::span<ChainRun* const> runs)
{
    int n = runs[0]->n;
    for (ChainRun* run : runs)
        n = std::max (n, run->n);
    for (ChainRun* run : runs)
        if (run->n < n)
        {
            MmapVector longer (n); // zeroed
            if (longer.data == nullptr)
                return false;
            std::memcpy (longer.data, run->work.data, static_cast<size_t> (run->n) * sizeof (float));
            std::fprintf (stderr,
                          "[Vantelo:Chain] DURATION: ch=%d padded %.2fs → %.2fs to its pair's length\n",
                          run->ch,
                          seconds (run->n, run->sr),
                          seconds (n, run->sr));
            run->work = std::move (longer);
            run->n = n;
        }
    return true;
}

/** Runs f (run) on each run: both at once when atOnce and there are two, else in turn
    (the left first), each that succeeded followed by afterRun. The first failure among the
    results, in channel order, or 0. */
template <typename F>
int forEachRun (std::span<ChainRun* const> runs, bool atOnce, const std::function<void (int ch)>& afterRun, F&& f)
{
    std::vector<int> results (runs.size(), 0);
    if (runs.size() == 2 && atOnce)
    {
        bothAtOnce (
            true, [&] { results[1] = f (*runs[1]); }, [&] { results[0] = f (*runs[0]); });
        for (size_t c = 0; c < runs.size(); ++c)
            if (afterRun && results[c] == 0)
                afterRun (runs[c]->ch);
    }
    else
        for (size_t c = 0; c < runs.size(); ++c)
        {
            results[c] = f (*runs[c]);
            if (results[c] != 0)
                break;
            if (afterRun)
                afterRun (runs[c]->ch);
        }
    for (const int result : results)
        if (result != 0)
            return result;
    return 0;
}

/** The chain end of every channel of one time map: the duration correction towards the
    target, decided once from all of them, then each channel's finaliser, soft limit and
    copy into its output channel. */
int finishChannels (std::span<ChainRun* const> runs, bool atOnce, const std::function<void (int ch)>& afterRun)
{
    ChainRun& run = *runs[0];
    const float sr = static_cast<float> (run.sr);
    const float targetSec = run.targetMinutes * 60.0f;
    const int T = saturateToInt (targetSec * sr);
    const bool bypassCorrection = std::getenv ("VANTELO_BYPASS_CORRECTION") != nullptr;
    const bool wantsFinaliser = ! chainHas (run.chain, "micro_drift");
    // A one-channel result has no mastering after the chain end, so no master fade: when
    // no correction fades it, the finish path gives it the same S-curve at both ends, or
    // playback would start and stop mid-sound. A cut's fade-out is then that S-curve too.
    const bool monoFade = run.host.inputChannels <= 1 && T > 0;
    // A stereo output that ends before its target is padded with silence up to it, where
    // the master fade then fades silence: the sound would stop dead seconds before the
    // end. Only what the fade's last hundredth of a second would cover anyway is padded.
    const int stereoPad = monoFade ? 0 : saturateToInt (0.01f * sr);

    if (bypassCorrection && T > 0 && run.n > 0)
        return forEachRun (runs, false, {}, [&] (ChainRun& r) { return writeUncorrected (r, T, targetSec); });

    if (! equaliseLengths (runs))
        return VANTELO_ERROR_INTERNAL;
    std::vector<float*> works;
    for (ChainRun* r : runs)
        works.push_back (r->work.data);
    bool stretching = false;
    if (T > 0 && run.n > 0)
    {
        const int n = run.n;
        const int shortOfTarget = saturateToInt (static_cast<float> (T) * 0.95f);
        const bool endsInATail = run.host.fillsToTheEnd
            || (n >= shortOfTarget && diesAwayBeforeTheEnd (works, std::min (n, T), run.sr, shortOfTarget));
        // A mono result has no stereo road to cut it to the target: one a little longer
        // than asked is cut here too, so that its S-curve ends on the last sample.
        if (! endsInATail && (n > saturateToInt (static_cast<float> (T) * 1.05f) || (monoFade && n > T)))
        {
            const int fade = endFadeLength (T, sr);
            for (ChainRun* r : runs)
            {
                if (fade > 0 && ! monoFade)
                    fadeOutBefore (r->work.data, T, fade);
                r->n = T;
            }
            std::fprintf (stderr,
                          "[Vantelo:Chain] DURATION: Truncated from %.2fs to %.2fs\n",
                          seconds (n, run.sr),
                          static_cast<double> (targetSec));
        }
        // A result short of its target by more than its closing fade (mono) or by more
        // than the padding the master fade covers (stereo) is stretched too: padded, it
        // would end in seconds of silence before the fade (up to 5 % of the result, 9 s at
        // three minutes).
        else
            stretching = endsInATail || n < shortOfTarget || (monoFade && T - n > endFadeLength (T, sr))
                || (! monoFade && T - n > stereoPad);
    }
    MmapVector heard;
    if (stretching)
        if (const int result = prepareStretch (runs, T, targetSec, heard); result != 0)
            return result;
    return forEachRun (runs, atOnce, afterRun, [&] (ChainRun& r) {
        if (stretching)
            if (const auto result = stretchChannel (r, T, heard.data))
                return *result;
        // A mono result shorter than asked by at most its closing fade ends in silence up
        // to the target, as a stereo one does in its pre-mapped output.
        return finishAtLength (r, wantsFinaliser, monoFade, monoFade ? T : 0);
    });
}
} // namespace

/** The chain end: the duration correction towards the target, the finaliser, the soft
    limit and the copy into the output channel. */
int finishChain (ChainRun& run)
{
    ChainRun* runs[] = { &run };
    return finishChannels (runs, false, {});
}

int finishChainPair (ChainRun& left, ChainRun& right, bool atOnce, const std::function<void (int ch)>& afterChannel)
{
    ChainRun* runs[] = { &left, &right };
    return finishChannels (runs, atOnce, afterChannel);
}
} // namespace vantelo
