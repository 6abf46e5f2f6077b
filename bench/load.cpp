// Loading an input through the C interface: decode, trailing-silence trim, peak ceiling,
// tone measurement and waveform peaks, with the peak memory it took.
//   bench_load --make FOLDER   writes ten minutes of 48 kHz stereo noise as load.wav,
//                              load.aiff, load.flac, load.ogg, load.mp3 and load.m4a
//                              (sox, lame, ffmpeg's AAC encoder)
//   bench_load FILE [SECONDS]  loads FILE once and prints time and memory; with SECONDS, as
//                              the window loads an input: refused past that length
// For the comparison with a plain decode, time whole runs of this program against
// `sox FILE -t f32 /dev/null` (for M4A: `ffmpeg -i FILE -f f32le -y /dev/null`) on the
// same file, pairing the runs.

#include "sox_input.h"
#include "vantelo_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
long statusKb (const char* field)
{
    long kb = -1;
    if (std::FILE* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        const size_t n = std::strlen (field);
        while (std::fgets (line, sizeof (line), f) != nullptr)
            if (std::strncmp (line, field, n) == 0)
                kb = std::strtol (line + n, nullptr, 10);
        std::fclose (f);
    }
    return kb;
}

bool make (const std::string& folder)
{
    const std::string wav = folder + "/load.wav";
    if (! bench::runTool (
            { "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "600", "pinknoise", "brownnoise", "tremolo", "0.3", "60", "vol", "0.5" }))
        return false;
    for (const char* ext : { "aiff", "flac", "ogg" })
        if (! bench::runTool ({ "sox", wav, folder + "/load." + ext }))
            return false;
    return bench::runTool ({ "lame", "--quiet", "-b", "192", wav, folder + "/load.mp3" })
        && bench::runTool (
               { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "192k", folder + "/load.m4a" });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--make") == 0)
        return make (argv[2]) ? 0 : 1;
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: %s FILE [SECONDS] | --make FOLDER\n", argv[0]);
        return 2;
    }
    const double limit = argc == 3 ? std::strtod (argv[2], nullptr) : 0.0;
    VanteloEngine* engine = vantelo_engine_create();
    const long startKb = statusKb ("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    double refusedLength = 0.0;
    const int rc = vantelo_load_audio_limited (engine, argv[1], limit, &refusedLength);
    float peaks[800];
    vantelo_get_waveform_peaks (engine, peaks, 800);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double inputMb = static_cast<double> (vantelo_get_num_samples (engine)) * vantelo_get_num_channels (engine) * 4.0
        / 1048576.0;
    const double peakMb = static_cast<double> (statusKb ("VmHWM:") - startKb) / 1024.0;
    std::printf ("%s: result %d, load %.3f s, input %.1f MB, peak memory above start %.1f MB (%.3f x the input)\n",
                 argv[1],
                 rc,
                 seconds,
                 inputMb,
                 peakMb,
                 inputMb > 0.0 ? peakMb / inputMb : 0.0);
    if (rc == VANTELO_ERROR_TOO_LONG)
        std::printf ("refused as too long: %.1f s; memory in use after the refusal %.1f MB above start\n",
                     refusedLength,
                     static_cast<double> (statusKb ("VmRSS:") - startKb) / 1024.0);
    vantelo_engine_destroy (engine);
    return rc == 0 ? 0 : 1;
}
