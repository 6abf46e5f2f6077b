// Speed and memory of the mono road. Makes a 3-minute 44.1 kHz input with sox (or takes
// a file given as the first argument), then prints:
//  - the whole mono road through the C interface to a 10-minute target (a Paulstretch
//    step over its chosen segments, duration correction, micro-drift finaliser, fades,
//    soft limit): real-time factor and peak resident memory;
//  - the same road with micro drift inside the chain, so that no finaliser runs over the
//    finished output: shows what the finaliser costs;
//  - Paulstretch alone at window 0.35 s and stretch 10 over the whole input: ns per
//    output sample.
// Each road runs in a child process of its own so that its peak memory is its own.
// With --road, only the first road runs, in this process, to be timed from outside.
// Run by hand: build/bench/bench_mono_road [--road] [input]

#include "sox_input.h"
#include "core/module_registry.h"
#include "vantelo_engine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

void quiet (float, const char*, void*)
{}

/** Loads the input and generates one 10-minute road; prints its figures. */
void runRoad (const std::string& input, const char* label, std::vector<const char*> chain)
{
    VanteloEngine* engine = vantelo_engine_create();
    if (vantelo_load_audio (engine, input.c_str()) != 0)
    {
        std::fprintf (stderr, "could not load %s\n", input.c_str());
        return;
    }
    const int rate = vantelo_get_sample_rate (engine);
    const double inputMb = static_cast<double> (vantelo_get_num_samples (engine)) * 4.0 / 1048576.0;
    const long loadedKb = peakResidentKb();

    const char* modules[] = { "paulstretch", "paulstretch" };
    const char* names[] = { "stretch_factor", "window_size_sec" };
    const float values[] = { 2.0f, 0.35f };
    const auto start = std::chrono::steady_clock::now();
    const int result = vantelo_generate_pro_with_params (engine,
                                                         chain.data(),
                                                         static_cast<int> (chain.size()),
                                                         modules,
                                                         names,
                                                         values,
                                                         2,
                                                         50,
                                                         0,
                                                         10.0f,
                                                         vantelo_encode_seed (50, 0, 0, 12345u),
                                                         quiet,
                                                         nullptr);
    const double took = seconds (start);
    const double outputSeconds = static_cast<double> (vantelo_get_output_num_samples (engine)) / rate;
    const double outputMb = static_cast<double> (vantelo_get_output_num_samples (engine)) * 4.0 / 1048576.0;
    std::printf (
        "%s (result %d): %.1f s of output in %.2f s: %.1fx real time\n", label, result, outputSeconds, took, outputSeconds / took);
    std::printf (
        "  peak resident memory %.1f MB (%.1f MB once loaded); input %.1f MB + output %.1f MB = %.1f MB, +25%% = %.1f MB\n",
        peakResidentKb() / 1024.0,
        loadedKb / 1024.0,
        inputMb,
        outputMb,
        inputMb + outputMb,
        1.25 * (inputMb + outputMb));
    std::fflush (stdout);
    vantelo_engine_destroy (engine);
}

void runRoadInChild (const std::string& input, const char* label, std::vector<const char*> chain)
{
    std::fflush (stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        runRoad (input, label, chain);
        _exit (0);
    }
    int status = 0;
    waitpid (child, &status, 0);
}

std::vector<float> firstChannel (const std::string& path, int& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
        return {};
    const int n = static_cast<int> (reader->lengthInSamples);
    rate = static_cast<int> (reader->sampleRate);
    juce::AudioBuffer<float> buffer (1, n);
    reader->read (&buffer, 0, n, 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}
} // namespace

int main (int argc, char** argv)
{
    if (vantelo::ModuleRegistry::create ("paulstretch") == nullptr)
    {
        std::fprintf (stderr, "this build has no paulstretch module\n");
        return 1;
    }
    const bool roadOnly = argc > 1 && std::strcmp (argv[1], "--road") == 0;
    if (roadOnly)
    {
        --argc;
        ++argv;
    }
    const std::string input = argc > 1 ? argv[1] : "/tmp/vantelo_bench_input_" + std::to_string (getpid()) + ".wav";
    if (argc <= 1 && ! bench::makeNoiseInput (input, "44100", false))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }
    // The engine's chain log goes to standard error; the figures go to standard output.
    std::printf ("input: %s\n", input.c_str());
    if (roadOnly)
    {
        runRoad (input, "mono road", { "paulstretch" });
        if (argc <= 1)
            unlink (input.c_str());
        return 0;
    }
    runRoadInChild (input, "mono road", { "paulstretch" });
    runRoadInChild (input, "mono road, micro drift in the chain (no finaliser)", { "paulstretch", "micro_drift" });

    int rate = 0;
    const auto source = firstChannel (input, rate);
    auto stretch = vantelo::ModuleRegistry::create ("paulstretch");
    vantelo::ModuleParams params;
    params.stretchFactor = 10.0f;
    params.windowSizeSec = 0.35f;
    params.wholeInput = true;
    params.values["phase_seed"] = 4242.0f;
    vantelo::Rng rng (7u);
    const auto start = std::chrono::steady_clock::now();
    auto stretched = stretch->process (source.data(), static_cast<int> (source.size()), rate, params, rng, {});
    const double took = seconds (start);
    std::printf ("paulstretch alone (window 0.35 s, stretch 10): %d output samples in %.2f s: %.1f ns per output sample\n",
                 stretched.numSamples,
                 took,
                 took * 1e9 / std::max (1, stretched.numSamples));
    stretched.release();

    if (argc <= 1)
        unlink (input.c_str());
    return 0;
}
