// Paulstretch alone on a 3-minute 44.1 kHz input at window 0.35 s and stretch 10:
// prints ns per output sample (whole input, as the duration correction runs it, and as a
// chain step with segment selection), the share of the FFTs, and peak resident memory.
// With --job, one whole-process run to compare with other stretchers: read the file,
// stretch all of it, write a 16-bit WAV file, exit.
//
//   bench_paulstretch [--threads T] [input file]   (without a file a 3-minute input is synthesised)
//   bench_paulstretch [--threads T] --job input.wav output.wav

#include "dsp/fft_real.h"
#include "modules/spectral/paulstretch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantelo;

namespace
{
constexpr int kSampleRate = 44100;

std::vector<float> synthesise (int seconds)
{
    // A voiced tone with slow vibrato over a noise floor: spectrally busy, like a recording.
    std::vector<float> x (static_cast<size_t> (seconds) * kSampleRate);
    Rng rng (1);
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / kSampleRate;
        phase += 2.0 * M_PI * 196.0 * (1.0 + 0.01 * std::sin (2.0 * M_PI * 0.2 * t)) / kSampleRate;
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (h * phase) / h;
        x[i] = static_cast<float> (0.2 * v + 0.02 * (uniformFloat (rng) - 0.5f));
    }
    return x;
}

/** The file's first channel, read straight into a page mapping in large pages, as the
    program's own decoder keeps a long input: fresh small pages are slow to touch. */
MmapVector load (const char* path, int& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (juce::String::fromUTF8 (path))));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return {};
    sampleRate = static_cast<int> (reader->sampleRate);
    MmapVector samples (static_cast<int> (reader->lengthInSamples));
    if (samples.data == nullptr)
        return {};
    madvise (samples.data, samples.mappedBytes, MADV_HUGEPAGE);
    float* channels[] = { samples.data };
    juce::AudioBuffer<float> buffer (channels, 1, samples.size);
    reader->read (&buffer, 0, samples.size, 0, true, false);
    return samples;
}

double seconds (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}

double peakResidentMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

ModuleParams stretchParams (bool wholeInput, int threads)
{
    ModuleParams params;
    params.stretchFactor = 10.0f;
    params.windowSizeSec = 0.35f;
    params.wholeInput = wholeInput;
    params.threads = threads;
    params.values["phase_seed"] = 12345.0f;
    return params;
}

void run (const char* label, const std::vector<float>& input, int sampleRate, bool wholeInput, int threads)
{
    PaulstretchModule module;
    ModuleParams params = stretchParams (wholeInput, threads);
    Rng rng (7);

    const auto start = std::chrono::steady_clock::now();
    ModuleResult result = module.process (input.data(), static_cast<int> (input.size()), sampleRate, params, rng, {});
    const double elapsed = seconds (start);
    std::printf ("%-12s %10d output samples (%6.1f s) in %6.3f s: %6.2f ns per output sample\n",
                 label,
                 result.numSamples,
                 result.numSamples / static_cast<double> (sampleRate),
                 elapsed,
                 elapsed * 1e9 / std::max (1, result.numSamples));
    result.release();
}

/** Time of the forward and inverse FFTs alone, per output sample of a frame (N / 4). */
void fftShare (int N)
{
    simd::FftReal fft (N);
    const int frames = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; ++k)
    {
        fft.forwardInPlace();
        fft.inverseInPlace();
    }
    std::printf ("FFT pair at N = %d alone: %6.2f ns per output sample\n", N, seconds (start) * 1e9 / (frames * (N / 4.0)));
}
} // namespace

/** x as JUCE's float-to-16-bit WAV path writes it (its float writer scales by 2^31 - 1,
    rounds half to even and keeps the upper 16 bits), two samples at a time. */
inline void sixteenBit (const float* x, int16_t* out, int n) noexcept
{
    const __m128d lo = _mm_set1_pd (-1.0), hi = _mm_set1_pd (1.0), full = _mm_set1_pd (2147483647.0);
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const __m128d v = _mm_min_pd (
            _mm_max_pd (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x + i)))), lo), hi);
        const __m128i whole = _mm_srai_epi32 (_mm_cvtpd_epi32 (_mm_mul_pd (v, full)), 16);
        out[i] = static_cast<int16_t> (_mm_cvtsi128_si32 (whole));
        out[i + 1] = static_cast<int16_t> (_mm_cvtsi128_si32 (_mm_srli_si128 (whole, 4)));
    }
    for (; i < n; ++i)
        out[i] = static_cast<int16_t> (_mm_cvtsi128_si32 (
            _mm_srai_epi32 (_mm_cvtpd_epi32 (_mm_mul_pd (_mm_min_pd (_mm_max_pd (_mm_set_sd (x[i]), lo), hi), full)), 16)));
}

/** Writes all of count bytes at the file's current offset; false on an error. */
bool writeAll (int fd, const unsigned char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t wrote = ::write (fd, bytes, count);
        if (wrote <= 0)
            return false;
        bytes += wrote;
        count -= static_cast<size_t> (wrote);
    }
    return true;
}

/** Writes x as a 16-bit mono WAV file laid out as JUCE's writer lays one out (a JUNK chunk
    kept for a 64-bit header, then fmt and data). The samples are converted in blocks by up
    to threads threads, each block in place into the front of its own floats (x holds no
    floats afterwards), and every block is written as soon as it and those before it are
    converted: writers of one file queue for its lock, so the writing is one thread's work,
    done while the others convert. An earlier file of that name is emptied first, as any
    program writing a new result would: written over in place it would cost the kernel less
    when the same job runs again and again, which times the benchmark, not the job. */
bool writeWav16 (const char* path, float* x, int n, int sampleRate, int threads)
{
    const uint32_t dataBytes = 2u * static_cast<uint32_t> (n);
    unsigned char header[104] = {};
    const auto put32 = [&header] (int at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            header[at + b] = static_cast<unsigned char> (v >> (8 * b));
    };
    std::memcpy (header, "RIFF", 4);
    put32 (4, static_cast<uint32_t> (sizeof (header)) - 8 + dataBytes);
    std::memcpy (header + 8, "WAVEJUNK", 8);
    put32 (16, 52);
    std::memcpy (header + 72, "fmt ", 4);
    put32 (76, 16);
    put32 (80, 0x00010001u); // PCM, one channel
    put32 (84, static_cast<uint32_t> (sampleRate));
    put32 (88, 2u * static_cast<uint32_t> (sampleRate));
    put32 (92, 0x00100002u); // two bytes a frame, 16 bits
    std::memcpy (header + 96, "data", 4);
    put32 (100, dataBytes);

    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    constexpr int kBlock = 1 << 18;
    const int blocks = (n + kBlock - 1) / kBlock;
    auto* place = reinterpret_cast<unsigned char*> (x);
    std::unique_ptr<std::atomic<int>[]> converted (new std::atomic<int>[(size_t) std::max (1, blocks)]);
    for (int b = 0; b < blocks; ++b)
        converted[(size_t) b].store (0, std::memory_order_relaxed);
    std::atomic<int> claimed { 0 };
    const auto convert = [&] (int b) {
        constexpr int kStep = 65536;
        int16_t pcm[kStep];
        const int64_t from = static_cast<int64_t> (b) * kBlock, to = std::min<int64_t> (from + kBlock, n);
        for (int64_t i = from; i < to; i += kStep)
        {
            const int count = static_cast<int> (std::min<int64_t> (kStep, to - i));
            sixteenBit (x + i, pcm, count);
            std::memcpy (place + 4 * from + 2 * (i - from), pcm, static_cast<size_t> (2 * count));
        }
        converted[(size_t) b].store (1, std::memory_order_release);
        converted[(size_t) b].notify_one();
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min (threads, blocks); ++t)
        helpers.emplace_back ([&] {
            for (int b; (b = claimed.fetch_add (1)) < blocks;)
                convert (b);
        });
    bool ok = writeAll (fd, header, sizeof (header));
    for (int b = 0; b < blocks; ++b)
    {
        // Converts blocks of its own while the next one to write is not ready.
        while (converted[(size_t) b].load (std::memory_order_acquire) == 0)
        {
            int mine = claimed.load();
            if (mine >= blocks)
                converted[(size_t) b].wait (0, std::memory_order_acquire);
            else if (claimed.compare_exchange_strong (mine, mine + 1))
                convert (mine);
        }
        const int64_t from = static_cast<int64_t> (b) * kBlock, to = std::min<int64_t> (from + kBlock, n);
        ok = ok && writeAll (fd, place + 4 * from, static_cast<size_t> (2 * (to - from)));
    }
    for (auto& h : helpers)
        h.join();
    return ::close (fd) == 0 && ok;
}

/** The whole job as a user would run it: read, stretch, write 16-bit. */
int job (const char* inputPath, const char* outputPath, int threads)
{
    int sampleRate = kSampleRate;
    const MmapVector input = load (inputPath, sampleRate);
    if (input.data == nullptr)
    {
        std::fprintf (stderr, "[Vantelo] Could not read the input file\n");
        return 1;
    }
    PaulstretchModule module;
    ModuleParams params = stretchParams (true, threads);
    Rng rng (7);
    ModuleResult result = module.process (input.data, input.size, sampleRate, params, rng, {});
    const bool written = writeWav16 (outputPath, result.data, result.numSamples, sampleRate, threads);
    result.release();
    if (! written)
    {
        std::fprintf (stderr, "[Vantelo] Could not write the output file\n");
        return 1;
    }
    return 0;
}

int main (int argc, char** argv)
{
    int threads = 1;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else
            args.push_back (argv[i]);
    }
    if (! args.empty() && std::strcmp (args[0], "--job") == 0)
    {
        if (args.size() != 3)
        {
            std::fprintf (stderr, "usage: bench_paulstretch [--threads T] --job input.wav output.wav\n");
            return 2;
        }
        return job (args[1], args[2], threads);
    }

    int sampleRate = kSampleRate;
    std::vector<float> input;
    if (! args.empty())
    {
        const MmapVector file = load (args[0], sampleRate);
        input.assign (file.data, file.data + file.size);
    }
    else
        input = synthesise (180);
    if (input.empty())
    {
        std::fprintf (stderr, "[Vantelo] Could not read the input file\n");
        return 1;
    }
    const double inputMb = input.size() * sizeof (float) / 1048576.0;
    std::printf ("input: %zu samples at %d Hz (%.1f s, %.1f MB), %d thread%s\n",
                 input.size(),
                 sampleRate,
                 input.size() / static_cast<double> (sampleRate),
                 inputMb,
                 threads,
                 threads == 1 ? "" : "s");

    run ("chain step", input, sampleRate, false, threads);
    run ("whole input", input, sampleRate, true, threads);
    fftShare (16384);

    const double outputMb = 10.0 * input.size() * sizeof (float) / 1048576.0;
    std::printf ("peak resident memory: %.1f MB (input %.1f MB + output %.1f MB)\n", peakResidentMb(), inputMb, outputMb);
    return 0;
}
