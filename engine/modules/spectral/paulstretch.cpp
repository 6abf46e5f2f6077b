#include "modules/spectral/paulstretch.h"

#include "core/fast_mt19937.h"
#include "dsp/fft_real.h"
#include "dsp/sound_presence.h"
#include "vantelo/saturate.h"
#include "dsp/sse_math.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

    /** A frame's drawn phases, uniform floats in [0, 2 pi), from one raw draw per bin
        (count a multiple of four); raw may be the phases' own memory. */
    void drawnPhases (const uint32_t* raw, float* phase, size_t count) noexcept
    {
        const __m128 twoPi = _mm_set1_ps (kTwoPi);
        for (size_t b = 0; b < count; b += 4)
            _mm_storeu_ps (phase + b, _mm_mul_ps (twoPi, ssemath::unitFloats (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (raw + b)))));
    }

    /** From the second frame on, each bin moves 70 % of the way from its previous phase
        towards the drawn one along the shorter arc; phase holds the drawn phases and
        receives the new ones (count a multiple of four). Phases are kept reduced to
        [0, 2 pi): the same angles, and a bounded argument for the sine. */
    void smoothPhases (const float* previous, float* phase, size_t count) noexcept
    {
        const __m128 twoPi = _mm_set1_ps (kTwoPi);
        const __m128 pi = _mm_set1_ps (3.1415927f);
        for (size_t b = 0; b < count; b += 4)
        {
            const __m128 prev = _mm_loadu_ps (previous + b);
            __m128 d = _mm_sub_ps (_mm_loadu_ps (phase + b), prev);
            d = _mm_sub_ps (d, _mm_and_ps (_mm_cmpgt_ps (d, pi), twoPi));
            d = _mm_add_ps (d, _mm_and_ps (_mm_cmplt_ps (d, _mm_sub_ps (_mm_setzero_ps(), pi)), twoPi));
            __m128 phi = _mm_add_ps (prev, _mm_mul_ps (_mm_set1_ps (0.7f), d));
            phi = _mm_add_ps (phi, _mm_and_ps (_mm_cmplt_ps (phi, _mm_setzero_ps()), twoPi));
            phi = _mm_sub_ps (phi, _mm_and_ps (_mm_cmpge_ps (phi, twoPi), twoPi));
            _mm_storeu_ps (phase + b, phi);
        }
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

    // Large (2 MB) pages take one fault and one page-table entry where small pages take
    // 512. That matters most on virtual machines, where the first store into each fresh
    // small page also costs the host a fault: for a long stretch the faults took longer
    // than the FFTs.
    constexpr uintptr_t kLargePage = uintptr_t { 2 } << 20;

    /** Asks for large pages over the whole large pages inside [from, to). Pages already
        resident stay as they are; a refusal changes nothing but the speed. */
    void adviseLargePages (float* from, float* to) noexcept
    {
        const uintptr_t begin = (reinterpret_cast<uintptr_t> (from) + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t> (to) & ~(kLargePage - 1);
        if (end > begin)
            madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
    }

    /** Zeroed floats in a page mapping of their own that starts on a large-page boundary
        and spans whole large pages, all of them advised; data is null when mapping failed. */
    class LargePageFloats
    {
    public:
        explicit LargePageFloats (size_t count) noexcept
        {
            bytes = (std::max<size_t> (count, 1) * sizeof (float) + kLargePage - 1) & ~(kLargePage - 1);
            void* region = mmap (nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (region == MAP_FAILED)
                return;
            const auto start = reinterpret_cast<uintptr_t> (region);
            const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
            if (aligned > start)
                munmap (region, aligned - start);
            if (const uintptr_t tail = start + kLargePage - aligned; tail > 0)
                munmap (reinterpret_cast<void*> (aligned + bytes), tail);
            data = reinterpret_cast<float*> (aligned);
            madvise (data, bytes, MADV_HUGEPAGE);
        }

        ~LargePageFloats()
        {
            if (data != nullptr)
                munmap (data, bytes);
        }

        LargePageFloats (const LargePageFloats&) = delete;
        LargePageFloats& operator= (const LargePageFloats&) = delete;

        /** Hands the mapping over as a process result. */
        ModuleResult release (int numSamples, int sampleRate) noexcept
        {
            const ModuleResult result { data, numSamples, bytes, sampleRate };
            data = nullptr;
            return result;
        }

        float* data = nullptr;
        size_t bytes = 0;
    };

    // ---------------------------------------------------------------------------------
    // Frames on several threads
    //
    // The random draws (jitter and one phase per bin) form a serial chain: the caller's
    // thread takes them frame by frame, in their order, two chunks of frames ahead. The
    // rest runs as tasks on any thread, one round per chunk: making the next chunk's
    // output pages resident, the next chunk's phase smoothing (serial from frame to frame
    // but independent from bin to bin, so it goes in slices of bins), and the FFTs and
    // overlap-add of this chunk's frames in groups of consecutive frames. Output samples
    // receive their frames' windows in frame order, as on one thread: a group adds
    // straight into the output from the point where no earlier group reaches (three hops
    // in), keeps its first frames' parts before that point aside, and those are added once
    // the group before it has finished. So the sound is the same on any number of threads.

    constexpr int kHeadHops = 3; // a frame spans four hops: it reaches three into the next group

    struct Group
    {
        int first = 0, count = 0;
        float* head = nullptr; // kHeadHops x (kHeadHops + 1) / 2 hops: the first frames' parts before the group's own region
        std::atomic<int> finished { 0 }; // of this group and the one before: the second to finish adds the head
    };

    /** Runs rounds of numbered tasks on the caller's thread and up to threads - 1 helpers.
        A round ends when its last task is done: a helper that wakes late (on a busy
        machine) holds nobody up, it just finds the tasks taken. */
    class RoundWorkers
    {
    public:
        using Task = std::function<void (int task, int thread)>;

        explicit RoundWorkers (int threads)
        {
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

        ~RoundWorkers()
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

        /** Hands tasks 0 .. count - 1 (at most 65535) to the helpers, lowest first; the
            caller joins in with finish. task must stay alive until then. */
        void start (int count, const Task& task)
        {
            current = &task;
            pending.store (count, std::memory_order_relaxed);
            {
                std::lock_guard<std::mutex> lock (mutex);
                ++round;
                claims.store ((static_cast<uint64_t> (round) << 32) | (static_cast<uint64_t> (count) << 16),
                              std::memory_order_release);
            }
            wake.notify_all();
        }

        /** Works on the round's tasks until none is left to take, then waits until the
            last one is done. */
        void finish()
        {
            work (0);
            std::unique_lock<std::mutex> lock (mutex);
            done.wait (lock, [this] { return pending.load (std::memory_order_acquire) == 0; });
        }

    private:
        void helperLoop (int t)
        {
            uint32_t seen = 0;
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [&] { return quit || round != seen; });
                    if (quit)
                        return;
                    seen = round;
                }
                work (t);
            }
        }

        // A task is taken by advancing the claim word, which names its round: a helper
        // still looking at a finished round cannot take a task of the next one by mistake.
        // The round cannot end while a taken task runs, so current is still its task.
        void work (int t)
        {
            uint64_t c = claims.load (std::memory_order_acquire);
            for (;;)
            {
                const int next = static_cast<int> (c & 0xffffu);
                if (next >= static_cast<int> ((c >> 16) & 0xffffu))
                    return;
                if (! claims.compare_exchange_weak (c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                    continue;
                (*current) (next, t);
                if (pending.fetch_sub (1, std::memory_order_acq_rel) == 1)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    done.notify_all();
                }
                c = claims.load (std::memory_order_acquire);
            }
        }

        std::vector<std::thread> helpers;
        std::mutex mutex;
        std::condition_variable wake, done;
        bool quit = false;
        uint32_t round = 0;
        std::atomic<uint64_t> claims { 0 }; // round (32 bits), task count (16), next task (16)
        std::atomic<int> pending { 0 };     // tasks of the round not yet done
        const Task* current = nullptr;
    };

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
    void runGroup (const FrameContext& f, const Group& g, const float* phases, size_t rowSize, int firstOfChunk,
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
            windowInto (frame, f.input + f.positions[k], f.window, N);
            fft.forwardInPlace();
            rephaseSpectrum (frame, phases + static_cast<size_t> (k - firstOfChunk) * rowSize, f.numBins);
            fft.inverseInPlaceUnscaled();

            float* out = f.output + static_cast<int64_t> (k) * hop;
            int from = 0;
            if (j < kHeadHops)
            {
                from = (kHeadHops - j) * hop;
                std::fill (head, head + from, 0.0f);
                overlapAddScaled (head, frame, f.window, scale, from);
                head += from;
            }
            // The frame's last hop lies beyond every earlier frame.
            const int fresh = std::max (from, N - hop);
            overlapAddScaled (out + from, frame + from, f.window + from, scale, fresh - from);
            overlapStoreScaled (out + fresh, frame + fresh, f.window + fresh, scale, N - fresh);
        }
    }

    /** The parts of a group's first frames that share output with the group before. */
    void addHead (const FrameContext& f, const Group& g) noexcept
    {
        const float* head = g.head;
        for (int j = 0; j < std::min (g.count, kHeadHops); ++j)
        {
            const int len = (kHeadHops - j) * f.hop;
            float* out = f.output + (static_cast<int64_t> (g.first) + j) * f.hop;
            for (int i = 0; i < len; ++i)
                out[i] += head[i];
            head += len;
        }
    }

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
              p1 (uniformFloat (rng, 0.0f, kTwoPi)),
              p2 (uniformFloat (rng, 0.0f, kTwoPi)),
              p3 (uniformFloat (rng, 0.0f, kTwoPi))
        {
        }

        /** -1 .. 1 at t in 0 .. 1 of the frames. */
        float at (float t) const noexcept
        {
            return 0.6f * std::sin (kTwoPi * f1 * t + p1) + 0.3f * std::sin (kTwoPi * f2 * t + p2)
                   + 0.1f * std::sin (kTwoPi * f3 * t + p3);
        }

        const float f1, f2, f3, p1, p2, p3;
    };

    /** Where every frame reads and the phases it gets, chunk by chunk: the serial draws
        (draw), then the smoothing in slices that tasks can share (smooth). About 1 MB of
        phases per chunk (a few hundred short frames or a few dozen long ones); chunk i's
        phases live in slot i % 3, so that the caller draws chunk i + 2 while tasks smooth
        chunk i + 1 and make chunk i's frames. Rows are padded to a multiple of four. */
    class FramePlan
    {
    public:
        FramePlan (const float* input, int n, int sampleRate, int N, int hop, int numFrames, int frameCount, FastMt19937& phaseRng)
            : rng (phaseRng),
              wander (phaseRng),
              numBins (N / 2 + 1),
              padded (static_cast<size_t> ((numBins + 3) / 4 * 4)),
              maxStart (n - N),
              amplitude (0.3f * static_cast<float> (maxStart)),
              // A frame that would read a pause, a fade-in or a decayed tail reads the nearest
              // sound instead: stretched, it would become seconds of near-silence. Heard
              // frames keep their place, and no draw depends on the move.
              heard (input, n, sampleRate, N),
              inputHop (hop),
              jitterBound (hop > 39 ? hop / 20 : 1),
              frameSpan (static_cast<float> (std::max (1, numFrames - 1))),
              frames (frameCount),
              chunkFrames (static_cast<int> (std::clamp<size_t> ((size_t { 1 } << 18) / padded, 16, 512))),
              chunkCount ((frames + chunkFrames - 1) / chunkFrames),
              // The phase smoothing in slices of about 512 bins (a multiple of four each).
              sliceCount (static_cast<int> (std::clamp<size_t> (padded / 512, 1, 16))),
              positions (static_cast<size_t> (frames))
        {
        }

        /** The three slots and extraFloats more after them; the extra floats. */
        float* allocate (size_t extraFloats)
        {
            slotFloats = static_cast<size_t> (chunkFrames) * padded;
            scratch = std::make_unique<LargePageFloats> (3 * slotFloats + extraFloats);
            if (scratch->data == nullptr)
                throw std::bad_alloc();
            return scratch->data + 3 * slotFloats;
        }

        int framesPerChunk() const noexcept { return chunkFrames; }
        int chunks() const noexcept { return chunkCount; }
        int slices() const noexcept { return sliceCount; }
        size_t rowFloats() const noexcept { return padded; }
        int chunkSize (int i) const noexcept { return std::min (chunkFrames, frames - i * chunkFrames); }
        float* slot (int i) const noexcept { return scratch->data + static_cast<size_t> (i % 3) * slotFloats; }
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
                positions[(size_t) k] = heard.nearest (std::clamp<int64_t> (static_cast<int64_t> (wander.at (t) * amplitude)
                                                                                + static_cast<int64_t> (k) * inputHop + jitter,
                                                                            0, maxStart));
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
            for (int j = 0; j < chunkSize (i); ++j, phase += padded)
            {
                drawnPhases (reinterpret_cast<const uint32_t*> (phase), phase, count);
                if (previous != nullptr)
                    smoothPhases (previous, phase, count);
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
        std::unique_ptr<LargePageFloats> scratch;
    };

    /** Cuts count frames from first into groups of groupFrames (the last takes the rest),
        each with its head space; returns how many. */
    int planGroups (Group* groups, int first, int count, int groupFrames, float* heads, size_t headFloats) noexcept
    {
        const int groupCount = std::max (1, count / groupFrames);
        for (int i = 0; i < groupCount; ++i)
        {
            Group& g = groups[(size_t) i];
            g.first = first + i * groupFrames;
            g.count = i + 1 < groupCount ? groupFrames : count - i * groupFrames;
            g.head = heads + static_cast<size_t> (i) * headFloats;
            g.finished.store (0, std::memory_order_relaxed);
        }
        return groupCount;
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
    FramePlan plan (input, n, sampleRate, N, inputHop, numFrames, frames, phaseRng);
    const int chunkFrames = plan.framesPerChunk(), chunkCount = plan.chunks();

    auto reportFrame = [&] (int k) {
        report (progress, static_cast<float> (k + 1) * 0.9f / static_cast<float> (numFrames) + 0.05f, kStageText);
    };
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load (std::memory_order_relaxed); };

    const int workerCount = std::clamp (threads, 1, std::max (1, frames / 16));
    RoundWorkers workers (workerCount);
    std::vector<std::unique_ptr<simd::FftReal>> ffts;
    for (int t = 0; t < workers.threads(); ++t)
        ffts.push_back (std::make_unique<simd::FftReal> (N));
    // Several groups per thread and chunk, so that no thread waits long at a chunk's end;
    // every group but the last of all spans at least kHeadHops frames.
    const int groupFrames = std::max (kHeadHops + 1, chunkFrames / (4 * workers.threads()));
    const int maxGroups = std::max (1, chunkFrames / groupFrames);
    const size_t headFloats = static_cast<size_t> (kHeadHops * (kHeadHops + 1) / 2) * static_cast<size_t> (outputHop);
    float* const heads = plan.allocate (static_cast<size_t> (maxGroups) * headFloats);
    std::unique_ptr<Group[]> groups (new Group[(size_t) maxGroups]);
    int groupCount = 0;

    const FrameContext context { input, plan.readPositions(), N, outputHop, numBins, window.data(), output, cancel };
    if (frames > 0)
    {
        adviseLargePages (output, output + static_cast<int64_t> (frames - 1) * outputHop + N);
        plan.draw (0);
    }
    // Round r makes chunk r's frames and prepares chunk r + 1: its output pages and phases.
    for (int r = -1; r < chunkCount; ++r)
    {
        const int next = r + 1;
        const int pageTasks = next < chunkCount ? 1 : 0;
        const int phaseTasks = next < chunkCount ? plan.slices() : 0;
        groupCount = r >= 0 ? planGroups (groups.get(), r * chunkFrames, plan.chunkSize (r), groupFrames, heads, headFloats) : 0;

        const RoundWorkers::Task task = [&] (int t, int thread) {
            if (t < pageTasks)
            {
                const int64_t first = static_cast<int64_t> (next) * chunkFrames;
                prefault (output + first * outputHop, output + (first + plan.chunkSize (next) - 1) * outputHop + N);
                return;
            }
            t -= pageTasks;
            // The long tasks first, the short smoothing slices last: they fill the round's
            // end, where threads would otherwise wait for the last group.
            if (t >= groupCount)
            {
                plan.smooth (next, t - groupCount);
                return;
            }
            runGroup (context, groups[(size_t) t], plan.slot (r), plan.rowFloats(), r * chunkFrames, *ffts[(size_t) thread]);
            // A head goes in once its group and the one before have finished; the first
            // group's predecessor finished in an earlier round.
            if (t == 0 || groups[(size_t) t].finished.fetch_add (1, std::memory_order_acq_rel) == 1)
                addHead (context, groups[(size_t) t]);
            if (t + 1 < groupCount && groups[(size_t) t + 1].finished.fetch_add (1, std::memory_order_acq_rel) == 1)
                addHead (context, groups[(size_t) t + 1]);
        };
        workers.start (pageTasks + phaseTasks + groupCount, task);
        // Chunk r + 2's draws while the helpers work.
        if (r + 2 < chunkCount && ! cancelled())
            plan.draw (r + 2);
        workers.finish();
        if (cancelled())
            return false;
        if (r < 0)
            continue;
        for (int k = r * chunkFrames; k < r * chunkFrames + plan.chunkSize (r); ++k)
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

    LargePageFloats out (static_cast<size_t> (core.outputLength));
    if (out.data == nullptr)
        return ModuleResult::empty (sampleRate);

    report (progress, 0.05f, kStageText);
    if (! paulstretchCore (core, { source, n, sampleRate, core.outputLength, out.data, progress, params.threads, params.cancel },
                           phaseRng))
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
    if (! paulstretchCore (core, { source, n, sampleRate, limit, out, progress, params.threads, params.cancel }, phaseRng))
        return 0;
    limitPeak (out, limit);
    report (progress, 1.0f, "Dizizezid: complete");
    return limit;
}
} // namespace vantelo
