// Speed and memory of the stereo road. Makes a 3-minute 48 kHz stereo input with sox (or
// takes a file given as the first argument) and renders it to a 10-minute target with a
// Paulstretch step and a few more modules, once in sequential and once in parallel mode,
// each in a child process of its own so that peak resident memory is measured per mode.
// Prints per mode: real-time factor, the mastering time alone and its share, and peak
// resident memory against input + output; then the parallel speed-up. On a busy machine
// a count of rounds after the input (or "-" for the made-up one) runs both modes that
// many times, in turn, and keeps each mode's fastest round. A path prefix after the rounds
// writes each mode's result as raw 32-bit floats, left then right, to PREFIX.sequential and
// PREFIX.parallel, for a byte-by-byte comparison of two builds.
// With --road, only the parallel mode runs, once, in this process, to be timed from outside.
// Run by hand: build/bench/bench_stereo_road [--road] [input|-] [rounds] [prefix]

#include "core/module_registry.h"
#include "sox_input.h"
#include "vantelo_engine.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

double seconds (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double> (to - from).count();
}

long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Notes when the mastering starts (its first report) and the peak memory until then. */
struct Timing
{
    Clock::time_point masteringStart {};
    long peakBeforeMasteringKb = 0;
    bool mastering = false;

    static void progress (float fraction, const char* stage, void* user)
    {
        auto* t = static_cast<Timing*> (user);
        if (! t->mastering && fraction > 0.9299f && fraction < 0.9301f && std::strcmp (stage, "Taming resonances...") == 0)
        {
            t->mastering = true;
            t->peakBeforeMasteringKb = peakResidentKb();
            t->masteringStart = Clock::now();
        }
    }
};

struct Figures
{
    int result = 0;
    double renderSeconds = 0.0, masteringSeconds = 0.0, outputSeconds = 0.0;
    double inputMb = 0.0, outputMb = 0.0, baselineMb = 0.0, peakMb = 0.0, peakBeforeMasteringMb = 0.0;
};

/** Writes both output channels as raw floats, left then right; false when it could not. */
bool saveOutput (VanteloEngine* engine, const std::string& path)
{
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const auto n = static_cast<size_t> (vantelo_get_output_num_samples (engine));
    bool ok = true;
    for (int c = 0; c < vantelo_get_output_num_channels (engine); ++c)
        ok = ok && std::fwrite (vantelo_get_output_channel_data (engine, c), sizeof (float), n, file) == n;
    return std::fclose (file) == 0 && ok;
}

/** One generation in this process; returns its figures. With a save path, also writes the
    result there (after the figures are taken). */
Figures renderOnce (const std::string& input, bool sequential, const std::string& savePath)
{
    Figures f;
    VanteloEngine* engine = vantelo_engine_create();
    if (vantelo_load_audio (engine, input.c_str()) != 0)
    {
        std::fprintf (stderr, "could not load %s\n", input.c_str());
        f.result = -1;
        return f;
    }
    const int rate = vantelo_get_sample_rate (engine);
    const int channels = vantelo_get_num_channels (engine);
    f.inputMb = static_cast<double> (vantelo_get_num_samples (engine)) * channels * 4.0 / 1048576.0;
    f.baselineMb = peakResidentKb() / 1024.0;
    vantelo_set_sequential_stereo (engine, sequential);

    const char* chain[] = { "paulstretch", "lowpass", "chorus", "reverb" };
    const char* modules[] = { "paulstretch", "paulstretch" };
    const char* names[] = { "stretch_factor", "window_size_sec" };
    const float values[] = { 2.0f, 0.35f };
    Timing timing;
    const auto start = Clock::now();
    f.result = vantelo_generate_pro_with_params (
        engine, chain, 4, modules, names, values, 2, 50, 0, 10.0f, vantelo_encode_seed (50, 0, 0, 12345u), Timing::progress, &timing);
    const auto end = Clock::now();
    f.renderSeconds = seconds (start, end);
    f.masteringSeconds = timing.mastering ? seconds (timing.masteringStart, end) : 0.0;
    const int64_t outputSamples = vantelo_get_output_num_samples (engine);
    f.outputSeconds = static_cast<double> (outputSamples) / rate;
    f.outputMb = static_cast<double> (outputSamples) * vantelo_get_output_num_channels (engine) * 4.0 / 1048576.0;
    f.peakMb = peakResidentKb() / 1024.0;
    f.peakBeforeMasteringMb = timing.peakBeforeMasteringKb / 1024.0;
    if (! savePath.empty() && ! saveOutput (engine, savePath))
    {
        std::fprintf (stderr, "could not write %s\n", savePath.c_str());
        f.result = -1;
    }
    vantelo_engine_destroy (engine);
    return f;
}

/** Runs renderOnce in a child and reads its figures back through a pipe. */
bool renderInChild (const std::string& input, bool sequential, const std::string& savePath, Figures& f)
{
    int fds[2];
    if (pipe (fds) != 0)
        return false;
    std::fflush (nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        close (fds[0]);
        const Figures mine = renderOnce (input, sequential, savePath);
        const bool written = write (fds[1], &mine, sizeof (mine)) == static_cast<ssize_t> (sizeof (mine));
        _exit (written ? 0 : 1);
    }
    close (fds[1]);
    const bool read = ::read (fds[0], &f, sizeof (f)) == static_cast<ssize_t> (sizeof (f));
    close (fds[0]);
    int status = 0;
    waitpid (child, &status, 0);
    return read && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void print (const char* mode, const Figures& f)
{
    const double data = f.inputMb + f.outputMb;
    std::printf ("%s (result %d): %.1f s of output in %.2f s: %.1fx real time\n",
                 mode,
                 f.result,
                 f.outputSeconds,
                 f.renderSeconds,
                 f.outputSeconds / f.renderSeconds);
    std::printf (
        "  mastering alone: %.2f s (%.1f %% of the total)\n", f.masteringSeconds, 100.0 * f.masteringSeconds / f.renderSeconds);
    std::printf (
        "  peak resident memory: %.1f MB, %.1f MB of it reached before the mastering (after loading %.1f MB; input %.1f MB + "
        "output %.1f MB = %.1f MB, +30%% = %.1f MB)\n",
        f.peakMb,
        f.peakBeforeMasteringMb,
        f.baselineMb,
        f.inputMb,
        f.outputMb,
        data,
        1.3 * data);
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
    const bool made = argc <= 1 || std::strcmp (argv[1], "-") == 0;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 1;
    const std::string prefix = argc > 3 ? argv[3] : "";
    const auto savePath = [&prefix] (const char* mode) { return prefix.empty() ? prefix : prefix + "." + mode; };
    const std::string input = ! made ? argv[1] : "/tmp/vantelo_bench_stereo_" + std::to_string (getpid()) + ".wav";
    if (made && ! bench::makeStereoInput (input))
    {
        std::fprintf (stderr, "could not make the input with sox\n");
        return 1;
    }
    std::printf ("input: %s; %ld processors online\n", input.c_str(), sysconf (_SC_NPROCESSORS_ONLN));

    Figures sequential, parallel;
    bool ok = true;
    if (roadOnly)
    {
        parallel = renderOnce (input, false, savePath ("parallel"));
        print ("parallel", parallel);
        if (made)
            unlink (input.c_str());
        return parallel.result == 0 ? 0 : 1;
    }
    for (int round = 0; round < rounds && ok; ++round)
    {
        Figures s, p;
        ok = renderInChild (input, true, savePath ("sequential"), s) && renderInChild (input, false, savePath ("parallel"), p);
        if (round == 0 || s.renderSeconds < sequential.renderSeconds)
            sequential = s;
        if (round == 0 || p.renderSeconds < parallel.renderSeconds)
            parallel = p;
    }
    if (ok)
    {
        print ("sequential", sequential);
        print ("parallel", parallel);
        std::printf ("parallel speed-up over sequential: %.2fx (the channels alone, without the mastering: %.2fx)\n",
                     sequential.renderSeconds / parallel.renderSeconds,
                     (sequential.renderSeconds - sequential.masteringSeconds)
                         / (parallel.renderSeconds - parallel.masteringSeconds));
    }
    else
        std::fprintf (stderr, "a render failed\n");
    if (made)
        unlink (input.c_str());
    return ok ? 0 : 1;
}
