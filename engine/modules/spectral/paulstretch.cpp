#include "modules/spectral/paulstretch.h"

#include "core/fast_mt19937.h"
#include "dsp/fft_real.h"
#include "core/saturate.h"
#include "dsp/sse_math.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantelo
{
namespace
{
    constexpr float kTwoPi = 6.2831855f;
    constexpr const char* kStageText = "Dizizezid: FFT processing";

    // Below this mean square a stretch of source is taken for silence (1e-6 in amplitude).
    constexpr double kSilentEnergy = 1.0e-12;
    // A stretch of source counts as sound when its mean square comes within 30 dB of the
    // input's loudest block: a pause between words, the decayed tail of a note or the mere
    // edge of a word, stretched into the whole soundscape, would leave it practically
    // silent. Energy rather than peak, because one loud sample at a window's edge says
    // nothing about what the window holds; 30 dB still keeps quiet but real passages of
    // dynamic material.
    constexpr double kSoundBelowLoudest = 1.0e-3;
    // Loudness and energy probes look at every 64th sample: cheap and enough to tell
    // silence from sound.
    constexpr int kProbeStride = 64;

    // ---------------------------------------------------------------------------------
    // Source selection

    /** Random segment length bounds as fractions of the input duration (0.3 s < dur < 60 s). */
    void segmentFractions (float dur, float& a, float& b) noexcept
    {
        if (dur <= 1.0f)       { a = 0.4f;  b = 0.7f; }
        else if (dur <= 3.0f)  { a = 0.4f;  b = 0.75f; }
        else if (dur <= 5.0f)  { a = 0.5f;  b = 0.85f; }
        else if (dur <= 15.0f) { a = 0.3f;  b = 0.6f; }
        else if (dur <= 30.0f) { a = 0.25f; b = 0.5f; }
        else                   { a = 0.2f;  b = 0.4f; }
    }

    /** Mean of x[i]^2 over i = start, start + stride, ... below start + len. */
    double probeEnergy (const float* x, int64_t start, int64_t len, int stride) noexcept
    {
        double sum = 0.0;
        int64_t count = 0;
        for (int64_t i = start; i < start + len; i += stride, ++count)
            sum += static_cast<double> (x[i]) * x[i];
        return count > 0 ? sum / static_cast<double> (count) : 0.0;
    }

    /** The mean square a len-sample stretch must reach to count as sound: kSoundBelowLoudest
        of the loudest block of max (sampleRate, len) samples, measured on the same grid as
        the stretch; never under kSilentEnergy, so a silent input has no sound at all. */
    double soundEnergy (const float* x, int n, int sampleRate, int len, int stride) noexcept
    {
        // A short last block counts its missing end as silence, as in loudestBlockStart: a
        // lone click there must not set the bar for the whole input.
        const int64_t block = std::max (sampleRate, len);
        const int64_t perBlock = (block + stride - 1) / stride;
        double loudest = 0.0;
        for (int64_t start = 0; start < n; start += block)
        {
            const int64_t part = std::min<int64_t> (block, n - start);
            const double count = static_cast<double> ((part + stride - 1) / stride);
            loudest = std::max (loudest, probeEnergy (x, start, part, stride) * count / static_cast<double> (perBlock));
        }
        return std::max (kSilentEnergy, loudest * kSoundBelowLoudest);
    }

    /** Start of a len-sample stretch centred on the loudest block of max (sampleRate, len)
        samples (energies on the probe grid; the first of equal blocks wins). */
    int loudestBlockStart (const float* x, int n, int sampleRate, int len) noexcept
    {
        const int block = std::max (sampleRate, len);
        const int64_t numBlocks = (static_cast<int64_t> (n) + block - 1) / block;
        double bestEnergy = -1.0;
        int64_t bestStart = 0;
        for (int64_t b = 0; b < numBlocks; ++b)
        {
            const int64_t start = b * block;
            const int64_t end = std::min<int64_t> (start + block, n);
            double energy = 0.0;
            for (int64_t i = start; i < end; i += kProbeStride)
                energy += static_cast<double> (x[i]) * x[i];
            if (energy > bestEnergy)
            {
                bestEnergy = energy;
                bestStart = start;
            }
        }
        return static_cast<int> (std::clamp<int64_t> (bestStart + block / 2 - len / 2, 0, n - len));
    }

    /** Long inputs: k sub-segments from random, preferably non-silent places, in their
        original order, level-matched and joined with linear crossfades. Returns the joined
        length, or 0 when the sub-segments would be too short to crossfade (the caller then
        keeps the input whole). Draw order matters: count, then each start with its redraws. */
    int joinSegments (const float* x, int n, int sampleRate, float dur, int segLen, Rng& rng, std::vector<float>& joined)
    {
        int k = 2;
        if (dur > 30.0f)
            k = 2 + static_cast<int> (rng() % 3u);
        else if (dur > 10.0f)
            k = 2 + static_cast<int> (rng() % 2u);

        const int sub = segLen / k;
        const int xf = std::max (64, std::min (sampleRate / 20, saturateToInt (sub * 0.05)));
        // A sub-segment shorter than its crossfade would reach before the start of the
        // joined buffer.
        if (sub < xf)
            return 0;

        // A start is redrawn up to three times while it is quiet; one still quiet after
        // that moves to the loudest block, which takes no draw.
        const double sound = soundEnergy (x, n, sampleRate, sub, kProbeStride);
        int loudest = -1;
        std::vector<int> starts (static_cast<size_t> (k));
        for (auto& s : starts)
        {
            s = static_cast<int> (uniformInt (rng, 0, n - sub));
            bool heard = probeEnergy (x, s, sub, kProbeStride) >= sound;
            for (int retry = 0; retry < 3 && ! heard; ++retry)
            {
                s = static_cast<int> (uniformInt (rng, 0, n - sub));
                heard = probeEnergy (x, s, sub, kProbeStride) >= sound;
            }
            if (! heard)
            {
                if (loudest < 0)
                    loudest = loudestBlockStart (x, n, sampleRate, sub);
                s = loudest;
            }
        }
        std::sort (starts.begin(), starts.end());

        std::vector<float> rms (static_cast<size_t> (k));
        for (int i = 0; i < k; ++i)
        {
            double sum = 0.0;
            for (int j = 0; j < sub; ++j)
                sum += static_cast<double> (x[starts[(size_t) i] + j]) * x[starts[(size_t) i] + j];
            rms[(size_t) i] = static_cast<float> (std::sqrt (sum / sub));
        }
        std::vector<float> sorted = rms;
        std::sort (sorted.begin(), sorted.end());
        const float reference = sorted[(size_t) (k / 2)];

        joined.assign (static_cast<size_t> (k * sub - (k - 1) * xf), 0.0f);
        int written = 0;
        for (int i = 0; i < k; ++i)
        {
            const float r = rms[(size_t) i];
            const float gain = r > 0.05f * reference ? std::clamp (reference / r, 0.5f, 2.0f) : 1.0f;
            const float* src = x + starts[(size_t) i];
            float* dst = joined.data() + (i == 0 ? 0 : written - xf);
            const int fadeLen = i == 0 ? 0 : xf;
            for (int j = 0; j < fadeLen; ++j)
            {
                const float fade = static_cast<float> (j) / static_cast<float> (xf);
                dst[j] = dst[j] * (1.0f - fade) + src[j] * gain * fade;
            }
            for (int j = fadeLen; j < sub; ++j)
                dst[j] = src[j] * gain;
            written = static_cast<int> (dst - joined.data()) + sub;
        }
        return written;
    }

    /** Short inputs: one segment at a random place, or centred on the loudest block when
        the random place is quiet. Every sample is looked at: a short input is cheap. The
        middle half must hold sound too: the stretch's windows read a segment's ends only
        faintly, so a word at the very edge of an otherwise quiet segment would come out
        as a near-silent result. */
    int singleSegment (const float* x, int n, int sampleRate, int segLen, Rng& rng, std::vector<float>& segment)
    {
        int s = static_cast<int> (uniformInt (rng, 0, n - segLen));
        const double sound = soundEnergy (x, n, sampleRate, segLen, 1);
        if (probeEnergy (x, s, segLen, 1) < sound || probeEnergy (x, s + segLen / 4, std::max (1, segLen / 2), 1) < sound)
            s = loudestBlockStart (x, n, sampleRate, segLen);
        segment.assign (x + s, x + s + segLen);
        return segLen;
    }

    /** Nearest power of two to w; a tie goes to the larger, and below 2 the answer is 1. */
    int64_t nearestPowerOfTwo (int w) noexcept
    {
        if (w < 2)
            return 1;
        int64_t below = 1;
        while (below * 2 <= w)
            below *= 2;
        const int64_t above = below * 2;
        return (w - below < above - w) ? below : above;
    }

    /** Window length for the given target, stretch and (source) input length. */
    int chooseWindowSize (int sampleRate, float windowSizeSec, float stretch, int n) noexcept
    {
        const int w = saturateToInt (static_cast<float> (sampleRate) * windowSizeSec);
        int64_t lo = 8192, hi = 16384;
        if (stretch > 80.0f)
            lo = 32768, hi = 65536;
        else if (stretch > 50.0f)
            lo = 16384, hi = 32768;
        int N = static_cast<int> (std::clamp (nearestPowerOfTwo (w), lo, hi));

        // Short sources get shorter windows, so that enough distinct frames are read.
        const int wholeStretch = std::max (1, saturateToInt (stretch));
        while (N > 2048)
        {
            const int h = std::max (1, (N / 4) / wholeStretch);
            if (N < n && (n - N) / h > 38)
                break;
            N /= 2;
        }
        return N;
    }

    // ---------------------------------------------------------------------------------
    // Stretch core

    /** Windowed copy of N input samples into the FFT buffer. */
    void windowInto (float* dst, const float* src, const float* window, int N) noexcept
    {
        for (int i = 0; i < N; i += 4)
            _mm_storeu_ps (dst + i, _mm_mul_ps (_mm_loadu_ps (window + i), _mm_loadu_ps (src + i)));
    }

    /** The next phases of four bins: the drawn one (a uniform float in [0, 2 pi) from four
        raw draws), or from the second frame on, 70 % of the way from the bin's previous
        phase towards it along the shorter arc. Phases are kept reduced to [0, 2 pi): the
        same angles, and a bounded argument for the sine. */
    template <bool smooth>
    inline void nextPhaseFour (const uint32_t* raw, const float* previous, float* phase) noexcept
    {
        const __m128 twoPi = _mm_set1_ps (kTwoPi);
        __m128 phi = _mm_mul_ps (twoPi, ssemath::unitFloats (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (raw))));
        if constexpr (smooth)
        {
            const __m128 pi = _mm_set1_ps (3.1415927f);
            const __m128 prev = _mm_loadu_ps (previous);
            __m128 d = _mm_sub_ps (phi, prev);
            d = _mm_sub_ps (d, _mm_and_ps (_mm_cmpgt_ps (d, pi), twoPi));
            d = _mm_add_ps (d, _mm_and_ps (_mm_cmplt_ps (d, _mm_sub_ps (_mm_setzero_ps(), pi)), twoPi));
            phi = _mm_add_ps (prev, _mm_mul_ps (_mm_set1_ps (0.7f), d));
            phi = _mm_add_ps (phi, _mm_and_ps (_mm_cmplt_ps (phi, _mm_setzero_ps()), twoPi));
            phi = _mm_sub_ps (phi, _mm_and_ps (_mm_cmpge_ps (phi, twoPi), twoPi));
        }
        _mm_storeu_ps (phase, phi);
    }

    /** A frame's phases from one raw draw per bin; raw, previous and phase hold padded
        values (numBins rounded up to a multiple of four). */
    template <bool smooth>
    void nextPhases (const uint32_t* raw, const float* previous, float* phase, size_t padded) noexcept
    {
        for (size_t b = 0; b < padded; b += 4)
            nextPhaseFour<smooth> (raw + b, previous + b, phase + b);
    }

    /** Gives four bins (interleaved re, im) their magnitude with the given phases. */
    inline void rephaseFour (float* bins, const float* phase) noexcept
    {
        const __m128 a = _mm_loadu_ps (bins);
        const __m128 b = _mm_loadu_ps (bins + 4);
        const __m128 re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 mag = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im)));
        __m128 s, c;
        ssemath::sinCos (_mm_loadu_ps (phase), s, c);
        const __m128 outRe = _mm_mul_ps (mag, c);
        const __m128 outIm = _mm_mul_ps (mag, s);
        _mm_storeu_ps (bins, _mm_unpacklo_ps (outRe, outIm));
        _mm_storeu_ps (bins + 4, _mm_unpackhi_ps (outRe, outIm));
    }

    /** Re-phases bins 0 .. numBins - 1 (numBins = N / 2 + 1). */
    void rephaseSpectrum (float* spectrum, const float* phase, int numBins) noexcept
    {
        const int whole = (numBins / 4) * 4;
        for (int b = 0; b < whole; b += 4)
            rephaseFour (spectrum + 2 * b, phase + b);
        if (whole < numBins)
        {
            // The last few bins (Nyquist) go through the same arithmetic via a padded copy.
            alignas (16) float tail[8] = {};
            std::copy (spectrum + 2 * whole, spectrum + 2 * numBins, tail);
            rephaseFour (tail, phase + whole);
            std::copy (tail, tail + 2 * (numBins - whole), spectrum + 2 * whole);
        }
    }

    /** out += window x (frame x scale) over count samples: the inverse FFT's 1/N folded
        into the overlap-add, with the same roundings as two passes. */
    void overlapAddScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept
    {
        const __m128 s = _mm_set1_ps (scale);
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 w = _mm_mul_ps (_mm_loadu_ps (window + i), _mm_mul_ps (_mm_loadu_ps (frame + i), s));
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), w));
        }
        for (; i < count; ++i)
            out[i] += window[i] * (frame[i] * scale);
    }

    /** out = window x (frame x scale) + 0 over count samples: the overlap-add into output
        that no earlier frame has reached, which still holds its zeros. Storing without
        reading spares a wait for memory; + 0 keeps the bits of 0 + x (a -0 becomes +0). */
    void overlapStoreScaled (float* out, const float* frame, const float* window, float scale, int count) noexcept
    {
        const __m128 s = _mm_set1_ps (scale);
        const __m128 zero = _mm_setzero_ps();
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 w = _mm_mul_ps (_mm_loadu_ps (window + i), _mm_mul_ps (_mm_loadu_ps (frame + i), s));
            _mm_storeu_ps (out + i, _mm_add_ps (zero, w));
        }
        for (; i < count; ++i)
            out[i] = 0.0f + window[i] * (frame[i] * scale);
    }

    /** Makes the pages of [from, to) resident and writable in one call, instead of one
        fault per page as the frames reach them (costly on virtual machines). Only whole
        pages inside the range are touched; a failure just leaves the faults to the writes. */
    void prefault (float* from, float* to) noexcept
    {
        static const auto page = static_cast<uintptr_t> (sysconf (_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t> (from) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t> (to) & ~(page - 1);
        if (end > begin)
            madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE);
    }

    // ---------------------------------------------------------------------------------
    // Frames on several threads
    //
    // The random draws (jitter and one phase per bin) and the phase smoothing form a
    // serial chain; the caller's thread takes them frame by frame, in their order, a chunk
    // of frames ahead. The FFTs and the overlap-add of a chunk's frames then run in groups
    // of consecutive frames on any thread. Output samples receive their frames' windows
    // in frame order, as on one thread: a group adds straight into the output from the
    // point where no earlier group reaches (three hops in), keeps its first frames' parts
    // before that point aside, and those are added once the group before it has finished.
    // So the sound is the same on any number of threads.

    constexpr int kHeadHops = 3; // a frame spans four hops: it reaches three into the next group

    /** What the caller's thread decides for a chunk of frames. */
    struct Chunk
    {
        int first = 0, count = 0;
        std::vector<int64_t> positions;
        std::vector<float> phases; // padded values per frame
    };

    struct Group
    {
        int first = 0, count = 0;
        float* head = nullptr; // kHeadHops x (kHeadHops + 1) / 2 hops: the first frames' parts before the group's own region
    };

    class FrameWorkers
    {
    public:
        FrameWorkers (const float* input, int N, int outputHop, const float* window, float* output, int threads,
                      const std::atomic<bool>* cancel)
            : input (input), N (N), hop (outputHop), numBins (N / 2 + 1), window (window), output (output), cancel (cancel)
        {
            for (int t = 0; t < std::max (1, threads); ++t)
                ffts.push_back (std::make_unique<simd::FftReal> (N));
            helpers.reserve (static_cast<size_t> (std::max (0, threads - 1)));
            for (int t = 1; t < std::max (1, threads); ++t)
            {
                try
                {
                    helpers.emplace_back ([this, t] { helperLoop (t); });
                }
                catch (const std::system_error&)
                {
                    break; // fewer helpers: the same sound, later
                }
            }
        }

        ~FrameWorkers()
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                quit = true;
            }
            wake.notify_all();
            for (auto& h : helpers)
                h.join();
        }

        int threads() const noexcept { return static_cast<int> (helpers.size()) + 1; }

        /** Hands the chunk's groups to the helpers; the caller joins in with finish. */
        void start (const Chunk& chunk, std::vector<Group>& groupList, size_t padded)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                current = &chunk;
                groups = &groupList;
                rowSize = padded;
                nextGroup.store (0);
                helpersDone = 0;
                ++generation;
            }
            wake.notify_all();
        }

        /** Works on the chunk's groups until none is left, waits until every helper has
            left the chunk, then adds each group's kept parts in frame order. */
        void finish()
        {
            work (0);
            std::unique_lock<std::mutex> lock (mutex);
            done.wait (lock, [this] { return helpersDone == static_cast<int> (helpers.size()); });
            lock.unlock();
            for (const Group& g : *groups)
                addHead (g);
        }

    private:
        // Every helper passes through every chunk once, so none can still be claiming
        // groups of one chunk when the next is handed out.
        void helperLoop (int t)
        {
            int seen = 0;
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [&] { return quit || generation != seen; });
                    if (quit)
                        return;
                    seen = generation;
                }
                work (t);
                std::lock_guard<std::mutex> lock (mutex);
                ++helpersDone;
                done.notify_all();
            }
        }

        void work (int t) noexcept
        {
            const int count = static_cast<int> (groups->size());
            for (int g = nextGroup.fetch_add (1); g < count; g = nextGroup.fetch_add (1))
                runGroup ((*groups)[(size_t) g], *ffts[(size_t) t]);
        }

        void runGroup (const Group& g, simd::FftReal& fft) noexcept
        {
            float* frame = fft.buffer();
            const float scale = 1.0f / static_cast<float> (N);
            float* head = g.head;
            for (int j = 0; j < g.count; ++j)
            {
                // A cancelled run is discarded: the remaining frames need not be made.
                if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
                    return;
                const int k = g.first + j;
                const size_t row = static_cast<size_t> (k - current->first);
                windowInto (frame, input + current->positions[row], window, N);
                fft.forwardInPlace();
                rephaseSpectrum (frame, current->phases.data() + row * rowSize, numBins);
                fft.inverseInPlaceUnscaled();

                float* out = output + static_cast<int64_t> (k) * hop;
                int from = 0;
                if (j < kHeadHops)
                {
                    from = (kHeadHops - j) * hop;
                    std::fill (head, head + from, 0.0f);
                    overlapAddScaled (head, frame, window, scale, from);
                    head += from;
                }
                // The frame's last hop lies beyond every earlier frame.
                const int fresh = std::max (from, N - hop);
                overlapAddScaled (out + from, frame + from, window + from, scale, fresh - from);
                overlapStoreScaled (out + fresh, frame + fresh, window + fresh, scale, N - fresh);
            }
        }

        /** The parts of a group's first frames that share output with the group before. */
        void addHead (const Group& g) const noexcept
        {
            const float* head = g.head;
            for (int j = 0; j < std::min (g.count, kHeadHops); ++j)
            {
                const int len = (kHeadHops - j) * hop;
                float* out = output + (static_cast<int64_t> (g.first) + j) * hop;
                for (int i = 0; i < len; ++i)
                    out[i] += head[i];
                head += len;
            }
        }

        const float* input;
        const int N, hop, numBins;
        const float* window;
        float* output;
        const std::atomic<bool>* cancel;
        std::vector<std::unique_ptr<simd::FftReal>> ffts;
        std::vector<std::thread> helpers;

        std::mutex mutex;
        std::condition_variable wake, done;
        bool quit = false;
        int generation = 0;
        int helpersDone = 0;
        std::atomic<int> nextGroup { 0 };
        const Chunk* current = nullptr;
        std::vector<Group>* groups = nullptr;
        size_t rowSize = 0;
    };

    /** Scales the first n samples to a 0.95 peak when their peak exceeds 1. */
    void limitPeak (float* x, int n) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 peaks = _mm_setzero_ps();
        int i = 0;
        for (; i + 4 <= n; i += 4)
            peaks = _mm_max_ps (peaks, _mm_and_ps (_mm_loadu_ps (x + i), magnitude));
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peaks);
        float peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        for (; i < n; ++i)
            peak = std::max (peak, std::abs (x[i]));
        if (peak > 1.0f)
        {
            const float gain = 0.95f / peak;
            for (int i = 0; i < n; ++i)
                x[i] *= gain;
        }
    }
} // namespace

bool PaulstretchModule::setupCore (const float*& input,
                                   int& n,
                                   int sampleRate,
                                   const ModuleParams& params,
                                   Rng& rng,
                                   std::vector<float>& segmentBuffer,
                                   std::vector<float>& extensionBuffer,
                                   CoreParams& core,
                                   float maxOutputSec)
{
    if (n <= 0 || sampleRate <= 0 || input == nullptr)
        return false;

    // A factor below 1 (or NaN) would make the window-shortening test divide by zero.
    float stretch = std::isfinite (params.stretchFactor) ? std::max (1.0f, params.stretchFactor) : 1.0f;
    const float sr = static_cast<float> (sampleRate);
    float dur = static_cast<float> (n) / sr;

    // Source selection. The order of draws from the run's generator is part of the sound:
    // segment length, segment count, then the starts with their redraws.
    if (! params.wholeInput)
    {
        float seg = params.segmentDurationSec;
        if (dur > 0.3f && dur < 60.0f)
        {
            float a, b;
            segmentFractions (dur, a, b);
            const float u = uniformFloat (rng);
            const float lo = std::max (0.4f, a * dur);
            const float hi = std::max (lo, b * dur);
            seg = lo + (hi - lo) * u;
        }
        const int segLen = std::isfinite (seg) ? saturateToInt (seg * sr) : 0;
        if (segLen > 0 && segLen < n)
        {
            const int joined = dur > 3.0f ? joinSegments (input, n, sampleRate, dur, segLen, rng, segmentBuffer)
                                          : singleSegment (input, n, sampleRate, segLen, rng, segmentBuffer);
            if (joined > 0)
            {
                input = segmentBuffer.data();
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

    const int N = chooseWindowSize (sampleRate, params.windowSizeSec, stretch, n);
    if (n < N)
    {
        extensionBuffer.assign (static_cast<size_t> (N), 0.0f);
        std::copy (input, input + n, extensionBuffer.begin());
        input = extensionBuffer.data();
        n = N;
    }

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
        core.window[(size_t) i] = (1.0f - std::cos (static_cast<float> (i) * kTwoPi / static_cast<float> (N))) * 0.5f;
    return true;
}

bool PaulstretchModule::paulstretchCore (const float* input,
                                         int n,
                                         int windowSize,
                                         int inputHop,
                                         int outputHop,
                                         int numFrames,
                                         int outputLimit,
                                         const std::vector<float>& window,
                                         FastMt19937& phaseRng,
                                         float* output,
                                         const ModuleProgressFn& progress,
                                         int threads,
                                         const std::atomic<bool>* cancel)
{
    const int N = windowSize;
    const int numBins = N / 2 + 1;
    const size_t padded = static_cast<size_t> ((numBins + 3) / 4 * 4);

    // The read position wanders slowly over up to 30 % of the input along three sines of
    // golden-ratio frequencies. Draw order: f1, then the three phases.
    const float f1 = 0.3f + 0.5f * uniformFloat (phaseRng);
    const float f2 = 1.618034f * f1;
    const float f3 = 1.618034f * f2;
    const float p1 = uniformFloat (phaseRng, 0.0f, kTwoPi);
    const float p2 = uniformFloat (phaseRng, 0.0f, kTwoPi);
    const float p3 = uniformFloat (phaseRng, 0.0f, kTwoPi);

    const int maxStart = n - N;
    const float amplitude = 0.3f * static_cast<float> (maxStart);
    const int jitterBound = inputHop > 39 ? inputHop / 20 : 1;
    const float frameSpan = static_cast<float> (std::max (1, numFrames - 1));

    // Frames reaching past the limit are left out; every later one lies further out. Their
    // draws would come from the private phase generator only, so they change nothing heard.
    const int64_t fitting = outputLimit >= N ? (static_cast<int64_t> (outputLimit) - N) / outputHop + 1 : 0;
    const int frames = static_cast<int> (std::clamp<int64_t> (fitting, 0, numFrames));

    auto reportFrame = [&] (int k) {
        report (progress, static_cast<float> (k + 1) * 0.9f / static_cast<float> (numFrames) + 0.05f, kStageText);
    };
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load (std::memory_order_relaxed); };

    // About 4 MB of phases per chunk: a few hundred short frames or a few dozen long ones.
    const int chunkFrames = static_cast<int> (std::clamp<size_t> ((size_t { 1 } << 20) / padded, 16, 512));
    // Declared before the workers, whose threads must be gone before these go.
    Chunk chunks[2];
    std::vector<Group> groups[2];
    std::vector<float> heads[2];
    const int workerCount = std::clamp (threads, 1, std::max (1, frames / 16));
    FrameWorkers workers (input, N, outputHop, window.data(), output, workerCount, cancel);
    // Several groups per thread and chunk, so that no thread waits long at a chunk's end;
    // every group but the last of all spans at least kHeadHops frames.
    const int groupFrames = std::max (kHeadHops + 1, chunkFrames / (4 * workers.threads()));
    const size_t headFloats = static_cast<size_t> (kHeadHops * (kHeadHops + 1) / 2) * static_cast<size_t> (outputHop);

    std::vector<uint32_t> draws (padded, 0u);
    const float* previousPhase = nullptr;

    // The serial part of frames first .. first + count - 1: read positions and phases.
    const auto plan = [&] (int first, int count, Chunk& c, std::vector<Group>& g, std::vector<float>& head) {
        c.first = first;
        c.count = count;
        c.positions.resize (static_cast<size_t> (count));
        c.phases.resize (static_cast<size_t> (count) * padded);
        for (int j = 0; j < count; ++j)
        {
            const int k = first + j;
            const float t = static_cast<float> (k) / frameSpan;
            const float wander = 0.6f * std::sin (kTwoPi * f1 * t + p1)
                                 + 0.3f * std::sin (kTwoPi * f2 * t + p2)
                                 + 0.1f * std::sin (kTwoPi * f3 * t + p3);
            // Draw order per frame: the jitter, then one phase per bin in bin order.
            const int64_t jitter = inputHop > 4 ? uniformInt (phaseRng, -jitterBound, jitterBound) : 0;
            c.positions[(size_t) j] = std::clamp<int64_t> (static_cast<int64_t> (wander * amplitude)
                                                               + static_cast<int64_t> (k) * inputHop + jitter,
                                                           0, maxStart);
            phaseRng.fill (draws.data(), numBins);
            float* phase = c.phases.data() + static_cast<size_t> (j) * padded;
            if (previousPhase == nullptr)
                nextPhases<false> (draws.data(), phase, phase, padded);
            else
                nextPhases<true> (draws.data(), previousPhase, phase, padded);
            previousPhase = phase;
        }

        const int groupCount = std::max (1, count / groupFrames);
        g.resize (static_cast<size_t> (groupCount));
        head.resize (static_cast<size_t> (groupCount) * headFloats);
        for (int i = 0; i < groupCount; ++i)
        {
            g[(size_t) i].first = first + i * groupFrames;
            g[(size_t) i].count = i + 1 < groupCount ? groupFrames : count - i * groupFrames;
            g[(size_t) i].head = head.data() + static_cast<size_t> (i) * headFloats;
        }
    };

    int c = 0;
    if (frames > 0)
        plan (0, std::min (chunkFrames, frames), chunks[0], groups[0], heads[0]);
    for (int first = 0; first < frames; first += chunkFrames, c ^= 1)
    {
        const Chunk& chunk = chunks[c];
        prefault (output + static_cast<int64_t> (chunk.first) * outputHop,
                  output + static_cast<int64_t> (chunk.first + chunk.count - 1) * outputHop + N);
        workers.start (chunk, groups[c], padded);
        // The next chunk's draws while the helpers work on this one.
        const int next = first + chunkFrames;
        if (next < frames && ! cancelled())
            plan (next, std::min (chunkFrames, frames - next), chunks[c ^ 1], groups[c ^ 1], heads[c ^ 1]);
        workers.finish();
        if (cancelled())
            return false;
        for (int k = chunk.first; k < chunk.first + chunk.count; ++k)
            if (k % 500 == 0 || k == numFrames - 1)
                reportFrame (k);
    }
    if (frames < numFrames)
        reportFrame (numFrames - 1);
    return true;
}

ModuleResult PaulstretchModule::process (const float* input,
                                         int numSamples,
                                         int sampleRate,
                                         ModuleParams& params,
                                         Rng& rng,
                                         const ModuleProgressFn& progress)
{
    std::vector<float> segmentBuffer, extensionBuffer;
    CoreParams core;
    const float* source = input;
    int n = numSamples;
    if (! setupCore (source, n, sampleRate, params, rng, segmentBuffer, extensionBuffer, core))
        return ModuleResult::empty (sampleRate);

    // Drawn after the source selection: the order of draws is part of the sound.
    FastMt19937 phaseRng (seedFromFloat (getParamValue ("phase_seed", params, 0.0f, 999999.0f, rng)));

    MmapVector out (core.outputLength);
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.05f, kStageText);
    if (! paulstretchCore (source, n, core.windowSize, core.inputHop, core.outputHop, core.numFrames,
                           core.outputLength, core.window, phaseRng, out.data, progress, params.threads, params.cancel))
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
        core.numFrames = static_cast<int> (framesThatFit);  // one window, re-voiced frame after frame
    core.outputLength = static_cast<int> (static_cast<int64_t> (core.numFrames) * hop + window);
}

int PaulstretchModule::processInto (float* out,
                                    int capacity,
                                    const float* in,
                                    int n,
                                    int sampleRate,
                                    ModuleParams& params,
                                    Rng& rng,
                                    const ModuleProgressFn& progress)
{
    // The caller's buffer decides how long the output may be: a target beyond the usual
    // 30 minutes is filled with sound rather than followed by silence.
    const float maxOutputSec = sampleRate > 0 ? std::max (1800.0f, static_cast<float> (static_cast<double> (capacity) / sampleRate))
                                              : 1800.0f;
    std::vector<float> segmentBuffer, extensionBuffer;
    CoreParams core;
    const float* source = in;
    if (! setupCore (source, n, sampleRate, params, rng, segmentBuffer, extensionBuffer, core, maxOutputSec))
        return 0;
    fillCapacity (core, n, capacity);

    FastMt19937 phaseRng (seedFromFloat (getParamValue ("phase_seed", params, 0.0f, 999999.0f, rng)));
    const int limit = out != nullptr ? std::clamp (core.outputLength, 0, std::max (0, capacity)) : 0;

    report (progress, 0.05f, kStageText);
    if (! paulstretchCore (source, n, core.windowSize, core.inputHop, core.outputHop, core.numFrames, limit,
                           core.window, phaseRng, out, progress, params.threads, params.cancel))
        return 0;
    limitPeak (out, limit);
    report (progress, 1.0f, "Dizizezid: complete");
    return limit;
}
} // namespace vantelo
