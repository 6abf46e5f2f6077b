// The final ceiling's meters: what each reads and what each costs.
// With files: per file, the sample peak, the cubic estimate, the four-times interpolator
// of loudness meters and the long-filter reconstruction at 192 kHz that the ceiling holds,
// in dBFS, beside which ffmpeg's ebur128=peak=true can be put.
// Without files: a 10-minute 48 kHz stereo render (as bench_stereo_road makes it) mastered,
// then each meter timed over it: the four-times interpolator over every sample (what the
// ceiling ran before), and both meters as the ceiling runs them now (only near blocks
// whose sample peak could pass the ceiling, and an exact reading everywhere).
// Run by hand: build/bench/bench_true_peak [file ...]

#include "core/float_mode.h"
#include "object/engine_impl.h"
#include "render/mastering.h"
#include "render/true_peak.h"
#include "sox_input.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
double db (float v)
{
    return 20.0 * std::log10 (std::max (1e-10, static_cast<double> (v)));
}

/** The fastest of rounds runs: wall seconds, and the processor seconds of all threads. */
struct Timing
{
    double wall = 1e30, cpu = 1e30;
};

Timing timed (const std::function<void()>& f, int rounds = 3)
{
    Timing best;
    for (int r = 0; r < rounds; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        f();
        best.cpu = std::min (best.cpu, static_cast<double> (std::clock() - cpuStart) / CLOCKS_PER_SEC);
        best.wall = std::min (best.wall, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void print (const char* what, const Timing& t, float reading)
{
    std::printf ("  %-52s %6.3f s (%6.3f s of processor time), %.3f dBFS\n", what, t.wall, t.cpu, db (reading));
}

int readFiles (int argc, char** argv)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::printf ("%-40s %6s %8s %8s %8s %8s   (dBFS)\n", "file", "rate", "samples", "cubic", "4x", "192k");
    for (int i = 1; i < argc; ++i)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (juce::String::fromUTF8 (argv[i]))));
        if (reader == nullptr || reader->numChannels < 1)
        {
            std::printf ("%-40s unreadable\n", argv[i]);
            continue;
        }
        const int n = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> buffer (static_cast<int> (std::min (2u, reader->numChannels)), n);
        reader->read (&buffer, 0, n, 0, true, true);
        const StereoSignal s { buffer.getWritePointer (0),
                               buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr,
                               n,
                               static_cast<int> (reader->sampleRate) };
        std::printf ("%-40s %6d %8.3f %8.3f %8.3f %8.3f\n",
                     juce::File (argv[i]).getFileName().toRawUTF8(),
                     s.sampleRate,
                     db (stereo::samplePeak (s)),
                     db (linkedTruePeak (s)),
                     db (linkedOversampledTruePeak (s)),
                     db (reconstructedTruePeak (s)));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The stages are timed as the engine runs them: in its floating-point mode.
    const vantelo::EngineFloatMode floatMode;
    if (argc > 1)
        return readFiles (argc, argv);

    const std::string input = "/tmp/vantelo_bench_true_peak_" + std::to_string (getpid()) + ".wav";
    if (! bench::makeNoiseInput (input, "48000", true))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }
    VanteloEngineImpl engine;
    const std::vector<std::string> chain { "paulstretch", "lowpass", "chorus", "reverb" };
    ParamRangeMap ranges;
    ranges["paulstretch"]["stretch_factor"] = { 2.0f, 2.0f };
    const bool rendered = engine.loadAudio (input.c_str()) == 0
        && engine.renderStereoChannels (chain, 50, 0, ranges, 10.0f, 12345u, nullptr, nullptr) == 0;
    std::remove (input.c_str());
    if (! rendered)
    {
        std::fprintf (stderr, "the render failed\n");
        return 1;
    }
    const MmapAudioBuffer& b = engine.output();
    std::vector<float> left (b.channel (0), b.channel (0) + b.numSamples), right (b.channel (1), b.channel (1) + b.numSamples);
    const StereoSignal s { left.data(), right.data(), static_cast<int> (left.size()), engine.getSampleRate() };
    MasteringHooks hooks;
    masterStereo (s, SpectralProfile {}, 0, hooks);

    const double minutes = s.numSamples / (60.0 * s.sampleRate);
    std::printf ("%.1f minutes of mastered stereo at %d Hz, both channels at once; the fastest of 3 runs per figure\n",
                 minutes,
                 s.sampleRate);
    float reading = 0.0f;
    const auto measure = [&] (const char* what, const std::function<float()>& meter) {
        const Timing t = timed ([&] { reading = meter(); });
        print (what, t, reading);
    };
    constexpr float fileCeiling = kCeiling - 5.0f / 8388608.0f;
    measure ("4x interpolator, every sample:", [&] { return linkedOversampledTruePeak (s); });
    measure ("192 kHz reconstruction, near the ceiling only:", [&] { return reconstructedTruePeak (s, fileCeiling * 0.9999f); });
    measure ("192 kHz reconstruction, exact everywhere:", [&] { return reconstructedTruePeak (s); });
    measure ("cubic estimate, every sample:", [&] { return linkedTruePeak (s); });
    return 0;
}
