#pragma once
// Writing an audio file without ever harming the file already at its destination: the
// writer fills a temporary file beside the destination, and only a finished file whose
// every byte reached the disk is renamed over it. Shared by saving and conversion.

#include "core/fast_mt19937.h"
#include "vantelo/random_draws.h"
#include "vantelo/write_path.h"
#include "dsp/sse_math.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantelo
{
/** Triangular dither: the sum of two uniform values in [-0.5, 0.5), drawn in that order
    from a generator with a fixed seed, so that the same audio always gives the same file.
    Every sample of a saved result takes two draws, so they are taken in blocks. */
class TriangularDither
{
public:
    /** out[i] = in[i] + scale * (d1 + d2), each sample taking the next two draws of the
        sequence, for n samples in order (in may be out). */
    void add (const float* in, float* out, int n, float scale) noexcept
    {
        uint32_t draws[2 * kBlock];
        for (int done = 0; done < n;)
        {
            const int count = std::min (kBlock, n - done);
            rng.fill (draws, 2 * count);
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= count; i += 4)
            {
                const __m128 a = _mm_castsi128_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws + 2 * i)));
                const __m128 b = _mm_castsi128_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws + 2 * i + 4)));
                const __m128 d1 = _mm_sub_ps (
                    ssemath::unitFloats (_mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)))), _mm_set1_ps (0.5f));
                const __m128 d2 = _mm_sub_ps (
                    ssemath::unitFloats (_mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)))), _mm_set1_ps (0.5f));
                const __m128 x = _mm_loadu_ps (in + done + i);
                _mm_storeu_ps (out + done + i, _mm_add_ps (x, _mm_mul_ps (_mm_set1_ps (scale), _mm_add_ps (d1, d2))));
            }
#endif
            for (; i < count; ++i)
            {
                const float d1 = unitFloat (draws[2 * i]) - 0.5f;
                const float d2 = unitFloat (draws[2 * i + 1]) - 0.5f;
                out[done + i] = in[done + i] + scale * (d1 + d2);
            }
            done += count;
        }
    }

private:
    static constexpr int kBlock = 512;
    FastMt19937 rng { 42u };
};

/** Hands n samples of every channel of block to an integer writer of 16 or 24 bit, each
    rounded to the nearest step of that depth and saturated, left-justified as the writer
    takes them. JUCE's own float path scales to 32 bit by 2^31 - 1 and shifts down to the
    depth, which floors: a mean error of half a step, and an exact 24-bit value above one
    half comes back one step lower. scratch is reused from block to block. */
bool writeRoundedToDepth (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& block, int n, int bits,
                          std::vector<int>& scratch);

/** A temporary file created exclusively in the destination's folder, with a 16 KB-buffered
    stream on it. The file is removed again unless commit() moves it over the destination.
    The folder is the one the destination's walk opened and judged: the file is made, checked
    and renamed there, whatever is put under the folder's name meanwhile. */
class StagedAudioFile
{
public:
    /** A relative path is taken from the current folder. */
    explicit StagedAudioFile (const char* destinationPath);
    ~StagedAudioFile();

    StagedAudioFile (const StagedAudioFile&) = delete;
    StagedAudioFile& operator= (const StagedAudioFile&) = delete;

    /** False when nothing can be written beside the destination, when something other
        than a regular file (a folder, a device) sits at the destination, or when the
        destination is refused (refused()). */
    bool ok() const noexcept { return opened; }

    /** True when the destination must not be written at all: a link on its way is another
        user's in a shared folder, the link at its name leads nowhere, or the file there has
        another name or is another user's. lastRefusal() says which. */
    bool refused() const noexcept { return ! opened && ! lastRefusal().empty(); }

    /** A writer of the format on the staged file; it takes the stream. Null when the format
        refuses the rate, channel count or depth (the stream stays for another try). */
    std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, double rate, int channels, int bits,
                                                         int quality);

    /** The staged file, to re-read it before committing (a name that reaches it through
        the folder held open, not by the folder's path). */
    juce::File file() const;

    /** Call once the writer is destroyed (which finishes and closes the file): true when no
        write failed, the file holds every byte the writer produced and at least minimumBytes,
        and it now sits at the destination. Otherwise the staged file is removed and the
        destination is left as it was. */
    bool commit (int64_t minimumBytes = 0);

    /** True once abandonAll() has ended this file: the writer stops at its next block. */
    bool abandoned() const noexcept { return gaveUp.load (std::memory_order_relaxed); }

    /** Ends every staged file that exists now: each is marked abandoned and its temporary
        file removed at once, so no later commit can move it. Any thread; the number ended. */
    static int abandonAll();

    /** Told each temporary file's path before it is made (begin 1) and once it is gone
        (begin 0), so that a program can note writes a kill would cut short. */
    using StagingHook = void (*) (const char* stagedPath, int begin, void* userData);
    static void setStagingHook (StagingHook hook, void* userData);
    /** The hook and its user data set now (null for none). */
    static std::pair<StagingHook, void*> currentStagingHook() noexcept;

    /** The system error (errno) that ended the last staged file of the calling thread
        that failed: nothing could be made beside the destination, a write, sync or close
        failed, or the rename did. 0 when the last one has not failed, or failed for no
        system error. */
    static int lastError() noexcept;

    /** Why the last staged file of the calling thread refused its destination, in words
        that follow the destination's name; empty when it did not. */
    static const std::string& lastRefusal() noexcept;

private:
    class TrackedStream;
    struct WriteRecord
    {
        bool failed = false;
        int error = 0; // the errno of the first failure
        int64_t end = 0; // one past the furthest byte the writer produced
        void fail() noexcept
        {
            if (! failed && error == 0)
                error = errno;
            failed = true;
        }
    };

    std::string destination; // the destination's text, for the staging hook
    WalkHandle folder; // the destination's folder, as walked
    std::string name; // the destination's name in folder
    std::string path; // the temporary file's name in folder, while it is there
    std::string noted; // the temporary path the staging hook was told of
    WriteRecord record;
    std::unique_ptr<juce::OutputStream> stream; // until a writer takes it
    bool opened = false;
    std::atomic<bool> gaveUp { false };
};
} // namespace vantelo
