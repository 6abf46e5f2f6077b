// Speed and memory of the mono road. Makes a 3-minute 44.1 kHz input with sox (or takes
// a file given as the first argument), then prints:
//  - the whole mono road (load, one Paulstretch step, duration correction, chain end) to
//    a 10-minute target through the C interface: real-time factor and peak memory;
//  - Paulstretch alone at window 0.35 s and stretch 10: ns per output sample.
// Run by hand: build/bench/bench_mono_road [input]

#include "module_registry.h"
#include "vantelo_engine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace
{
double seconds (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}

long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool makeInput (const std::string& path)
{
    const char* argv[] = { "sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path.c_str(), "synth", "180", "pinknoise",
                           "tremolo", "0.3", "60", "vol", "0.5", nullptr };
    pid_t pid = 0;
    if (posix_spawnp (&pid, "sox", nullptr, nullptr, const_cast<char* const*> (argv), environ) != 0)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void quiet (float, const char*, void*) {}
} // namespace

int main (int argc, char** argv)
{
    if (vantelo::ModuleRegistry::create ("paulstretch") == nullptr)
    {
        std::fprintf (stderr, "this build has no paulstretch module\n");
        return 1;
    }
    std::string input = argc > 1 ? argv[1] : "/tmp/vantelo_bench_input_" + std::to_string (getpid()) + ".wav";
    if (argc <= 1 && ! makeInput (input))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }

    VanteloEngine* engine = vantelo_engine_create();
    if (vantelo_load_audio (engine, input.c_str()) != 0)
    {
        std::fprintf (stderr, "could not load %s\n", input.c_str());
        return 1;
    }
    const int rate = vantelo_get_sample_rate (engine);
    const int64_t inputSamples = vantelo_get_num_samples (engine);
    const long baselineKb = peakResidentKb();

    // The mono road: one Paulstretch step at stretch 2 (6 minutes), then the duration
    // correction to 10 minutes, micro drift if present, fades and soft limit.
    const char* chain[] = { "paulstretch" };
    const char* modules[] = { "paulstretch", "paulstretch" };
    const char* names[] = { "stretch_factor", "window_size_sec" };
    const float values[] = { 2.0f, 0.35f };
    const float minutes = 10.0f;
    auto start = std::chrono::steady_clock::now();
    const int result = vantelo_generate_pro_with_params (engine, chain, 1, modules, names, values, 2, 50, 0, minutes,
                                                         vantelo_encode_seed (50, 0, 0, 12345u), quiet, nullptr);
    const double roadSeconds = seconds (start);
    const int64_t outputSamples = vantelo_get_output_num_samples (engine);
    const long roadPeakKb = peakResidentKb();
    vantelo_clear_output_buffer (engine);

    // Paulstretch alone, stretching the whole input 10 times.
    auto stretch = vantelo::ModuleRegistry::create ("paulstretch");
    vantelo::ModuleParams params;
    params.stretchFactor = 10.0f;
    params.windowSizeSec = 0.35f;
    params.wholeInput = true;
    params.values["phase_seed"] = 4242.0f;
    vantelo::Rng rng (7u);
    // The file's first channel, read as the engine reads it.
    std::vector<float> source (static_cast<size_t> (inputSamples), 0.0f);
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (input)));
        juce::AudioBuffer<float> buffer (1, static_cast<int> (inputSamples));
        reader->read (&buffer, 0, static_cast<int> (inputSamples), 0, true, false);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + inputSamples, source.begin());
    }
    start = std::chrono::steady_clock::now();
    auto stretched = stretch->process (source.data(), static_cast<int> (inputSamples), rate, params, rng, {});
    const double stretchSeconds = seconds (start);
    const int stretchedSamples = stretched.numSamples;
    stretched.release();

    const double inputMb = static_cast<double> (inputSamples) * 4.0 / 1048576.0;
    const double outputMb = static_cast<double> (outputSamples) * 4.0 / 1048576.0;
    std::printf ("input: %s, %.1f s at %d Hz\n", input.c_str(), static_cast<double> (inputSamples) / rate, rate);
    std::printf ("mono road (result %d): %.1f s of output in %.2f s: %.1fx real time\n", result,
                 static_cast<double> (outputSamples) / rate, roadSeconds, static_cast<double> (outputSamples) / rate / roadSeconds);
    std::printf ("peak resident memory during the road: %.1f MB (before the road %.1f MB; input %.1f MB + output %.1f MB = %.1f MB, +25%% = %.1f MB)\n",
                 roadPeakKb / 1024.0, baselineKb / 1024.0, inputMb, outputMb, inputMb + outputMb, 1.25 * (inputMb + outputMb));
    std::printf ("paulstretch alone (window 0.35 s, stretch 10): %d output samples in %.2f s: %.1f ns per output sample\n",
                 stretchedSamples, stretchSeconds, stretchSeconds * 1e9 / std::max (1, stretchedSamples));

    vantelo_engine_destroy (engine);
    if (argc <= 1)
        unlink (input.c_str());
    return 0;
}
